#pragma once

#include <stdexcept>

namespace printchannel {

// A failure of a Bluetooth platform layer; what() is a text a user can read.
class BluetoothError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The BLE central was asked about a device handle that it does not (or no longer) know.
class UnknownBleDeviceError : public BluetoothError {
public:
    using BluetoothError::BluetoothError;
};

// A write found the device's link gone before it sent anything.
class BleLinkDownError : public BluetoothError {
public:
    using BluetoothError::BluetoothError;
};

}  // namespace printchannel
