# The screens of the application: the window (one per user), the home screen with the print
# handler, and the embedded web view with its print bridge and offline page.
list(APPEND PRINTCHANNEL_UI_SOURCES
    screens/home_screen.cpp screens/home_screen.h
    screens/platform_webview.cpp screens/platform_webview.h
    screens/settings_pin.cpp screens/settings_pin.h
    screens/settings_screen.cpp screens/settings_screen.h
    screens/single_instance.cpp screens/single_instance.h
    screens/web_message_handler.h
)
list(APPEND PRINTCHANNEL_UI_QML
    screens/AppWindow.qml
    screens/HomeScreen.qml
    screens/PlatformWebView.qml
    screens/PrinterStateNotes.qml
    screens/ScreenKeyboard.qml
    screens/SettingsScreen.qml
    screens/SetupPage.qml
)
list(APPEND PRINTCHANNEL_UI_RESOURCES
    screens/web_message_entry.js
    screens/web_message_shim.js
    screens/offline_page.html
)
