#pragma once

#include <string_view>

namespace printchannel {

// What the terminal has to type and point with, as the Linux kernel lists it.
struct InputDevices {
    bool touchscreen = false;  // a device that points straight at the screen
    bool keyboard = false;     // a device with the keys of a typing keyboard
};

// Reads the kernel's list of input devices (the text of /proc/bus/input/devices). A touchscreen
// is a device with absolute axes that says it points directly (INPUT_PROP_DIRECT); a keyboard
// one with letter, Enter and space keys (power buttons and remote controls have "kbd" handlers
// too, but none of these keys).
InputDevices inputDevicesFrom(std::string_view devicesText);

// The same for this machine; nothing when the list cannot be read (not Linux).
InputDevices systemInputDevices();

}  // namespace printchannel
