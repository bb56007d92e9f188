# The screens of the application: the home screen and the embedded web view with its print bridge.
list(APPEND PRINTCHANNEL_UI_SOURCES
    screens/platform_webview.cpp screens/platform_webview.h
)
list(APPEND PRINTCHANNEL_UI_QML
    screens/PlatformWebView.qml
)
list(APPEND PRINTCHANNEL_UI_RESOURCES
    screens/web_message_shim.js
)
# The generated QML type registration includes each header by its bare name.
include_directories(${CMAKE_CURRENT_LIST_DIR})
