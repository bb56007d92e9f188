# The printer selection sheet: its state in C++ models, its views in QML, its icons.
# Paths are relative to src/ui/; its CMakeLists.txt builds them into the PrintChannel QML module.
list(APPEND PRINTCHANNEL_UI_SOURCES
    widgets/device_list_model.cpp widgets/device_list_model.h
    widgets/usb_tab_model.cpp widgets/usb_tab_model.h
    widgets/bluetooth_tab_model.cpp widgets/bluetooth_tab_model.h
    widgets/network_tab_model.cpp widgets/network_tab_model.h
    widgets/printer_sheet_model.cpp widgets/printer_sheet_model.h
    widgets/printer_sheet.cpp widgets/printer_sheet.h
)
list(APPEND PRINTCHANNEL_UI_QML
    widgets/PrinterSheet.qml
    widgets/UsbTab.qml
    widgets/BluetoothTab.qml
    widgets/NetworkTab.qml
    widgets/SectionHeader.qml
    widgets/DeviceRow.qml
    widgets/Spinner.qml
)
list(APPEND PRINTCHANNEL_UI_RESOURCES
    widgets/icons/close.svg
    widgets/icons/usb.svg
    widgets/icons/printer.svg
    widgets/icons/bluetooth.svg
    widgets/icons/bluetooth_connected.svg
    widgets/icons/network.svg
)
