// Which terminals get the on-screen keyboard by themselves: the kernel's list of input devices,
// read as a table of real-looking entries.
#include <gtest/gtest.h>

#include <string>

#include "app/input_devices.h"

namespace {

using printchannel::inputDevicesFrom;

// Entries as /proc/bus/input/devices shows them (trimmed to the lines that are read).
const std::string powerButton =
    "I: Bus=0019 Vendor=0000 Product=0001 Version=0000\n"
    "N: Name=\"Power Button\"\n"
    "H: Handlers=kbd event0\n"
    "B: PROP=0\n"
    "B: EV=3\n"
    "B: KEY=10000000000000 0\n";
const std::string usbKeyboard =
    "I: Bus=0003 Vendor=046d Product=c31c Version=0110\n"
    "N: Name=\"Logitech USB Keyboard\"\n"
    "H: Handlers=sysrq kbd leds event3\n"
    "B: PROP=0\n"
    "B: EV=120013\n"
    "B: KEY=1000000000007 ff9f207ac14057ff febeffdfffefffff fffffffffffffffe\n";
const std::string touchscreen =
    "I: Bus=0003 Vendor=0eef Product=c002 Version=0111\n"
    "N: Name=\"eGalax Inc. USB TouchController\"\n"
    "H: Handlers=mouse0 event4\n"
    "B: PROP=2\n"
    "B: EV=1b\n"
    "B: KEY=400 0 0 0 0 0\n"
    "B: ABS=260800000000003\n";
const std::string touchpad =  // absolute axes too, but it does not point at the screen
    "I: Bus=0018 Vendor=06cb Product=7e7e Version=0100\n"
    "N: Name=\"SYNA7DB5:01 06CB:7E7E Touchpad\"\n"
    "H: Handlers=mouse1 event5\n"
    "B: PROP=5\n"
    "B: EV=1b\n"
    "B: KEY=e520 10000 0 0 0 0\n"
    "B: ABS=2e0800000000003\n";

TEST(InputDevicesTest, TellsTouchscreensAndKeyboardsFromLookalikes) {
    struct Case {
        const char* what;
        std::string text;
        bool touchscreen;
        bool keyboard;
    };
    const Case cases[] = {
        {"nothing listed", "", false, false},
        {"a power button is no keyboard", powerButton, false, false},
        {"a keyboard", powerButton + "\n" + usbKeyboard, false, true},
        {"a touchpad is no touchscreen", touchpad, false, false},
        {"a touch-only terminal", powerButton + "\n" + touchscreen + "\n", true, false},
        {"touch and keyboard", touchscreen + "\n" + usbKeyboard, true, true},
        {"a bitmap that is not hex", "B: PROP=zz\nB: EV=1b\n", false, false},
    };
    for (const Case& c : cases) {
        const printchannel::InputDevices found = inputDevicesFrom(c.text);
        EXPECT_EQ(found.touchscreen, c.touchscreen) << c.what;
        EXPECT_EQ(found.keyboard, c.keyboard) << c.what;
    }
}

}  // namespace
