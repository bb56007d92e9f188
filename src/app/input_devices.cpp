/*
 * Decides from the kernel's input device list whether the machine has a touchscreen and a typing
 * keyboard. inputDevicesFrom walks the text line by line and feeds each line to a Device, which
 * keeps the PROP, EV and KEY bitmaps of the current block. A blank line, or the end of the text,
 * closes the block: its verdicts are ORed into the result and the Device is cleared.
 * systemInputDevices reads /proc/bus/input/devices and passes the text on, returning all false
 * when the file cannot be opened.
 */
#include "app/input_devices.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace printchannel {

namespace {

constexpr int evKey = 1;  // EV_KEY
constexpr int evAbs = 3;  // EV_ABS
constexpr int propDirect = 1;  // INPUT_PROP_DIRECT
// KEY_ENTER, KEY_Q, KEY_A, KEY_Z, KEY_SPACE
constexpr int typingKeys[] = {28, 16, 30, 44, 57};

// A "B: KEY=1000 0 ffff..." bitmap: hex words, the last holding bits 0 to 63.
std::vector<std::uint64_t> bitmapWords(std::string_view text) {
    std::vector<std::uint64_t> words;
    std::istringstream in{std::string(text)};
    std::string word;
    while (in >> word) {
        try {
            words.push_back(std::stoull(word, nullptr, 16));
        } catch (const std::exception&) {
            // A single word that is not hex empties the whole bitmap, so hasBit then answers false
            // for every bit of it.
            return {};
        }
    }
    // Words arrive most significant first, so reversing puts bits 0 to 63 at index 0; e.g. "1000 0
    // ffff" gives {0xffff, 0, 0x1000}, and bit 2*64+12 = 140 is set.
    return {words.rbegin(), words.rend()};
}

bool hasBit(const std::vector<std::uint64_t>& words, int bit) {
    const std::size_t word = std::size_t(bit) / 64;
    // A bit past the listed words counts as clear, so a short or missing bitmap never reads out of
    // range.
    return word < words.size() && ((words[word] >> (bit % 64)) & 1U) != 0;
}

struct Device {
    std::vector<std::uint64_t> properties, events, keys;

    void read(std::string_view line) {
        auto take = [&](std::string_view prefix, std::vector<std::uint64_t>& into) {
            // A later line with the same prefix replaces the earlier bitmap instead of merging
            // with it.
            if (line.starts_with(prefix))
                into = bitmapWords(line.substr(prefix.size()));
        };
        take("B: PROP=", properties);
        take("B: EV=", events);
        take("B: KEY=", keys);
    }

    bool touchscreen() const { return hasBit(events, evAbs) && hasBit(properties, propDirect); }
    // Needs EV_KEY and every one of the typing keys; missing any one of them rejects the device.
    bool keyboard() const {
        if (!hasBit(events, evKey))
            return false;
        for (int key : typingKeys) {
            if (!hasBit(keys, key))
                return false;
        }
        return true;
    }
};

}  // namespace

InputDevices inputDevicesFrom(std::string_view devicesText) {
    InputDevices found;
    Device device;
    auto finish = [&] {
        found.touchscreen = found.touchscreen || device.touchscreen();
        found.keyboard = found.keyboard || device.keyboard();
        // Cleared so that the next block starts with empty bitmaps.
        device = {};
    };
    while (!devicesText.empty()) {
        const std::size_t end = devicesText.find('\n');
        const std::string_view line = devicesText.substr(0, end);
        // When no newline remains, the rest is taken as the last line and the text is emptied,
        // which ends the loop.
        devicesText = end == std::string_view::npos ? std::string_view() : devicesText.substr(end + 1);
        if (line.empty())
            finish();  // a blank line ends each device
        else
            device.read(line);
    }
    // Closes a last block that no blank line followed; on an already cleared device it adds
    // nothing, since empty bitmaps answer false.
    finish();
    return found;
}

InputDevices systemInputDevices() {
    std::ifstream file("/proc/bus/input/devices");
    if (!file)
        return {};
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return inputDevicesFrom(text);
}

}  // namespace printchannel
