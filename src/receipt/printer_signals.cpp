/*
 * Turns a print target's drawer and beep requests into printer bytes sent after a receipt.
 * printerSignals checks each request against the profile: a drawer pulse goes through pulseFor,
 * which uses ESC p for ESC/POS profiles and Star Line's ESC BEL for both Star languages, and beeps
 * go out only for an ESC/POS profile that names a buzzer. A request the profile cannot serve
 * becomes a note, not an error. drawerPulseOnly throws instead, since the pulse is all it would
 * send.
 */
#include "receipt/printer_signals.h"

#include <algorithm>
#include <cstdint>

#include "receipt/esc_pos_commands.h"
#include "receipt/print_target.h"
#include "receipt/printer_profile.h"

namespace printchannel {

namespace {

// Milliseconds in steps of `step` ms, rounded to the nearest step, within 1..255 steps.
std::uint8_t steps(int ms, int step) {
    // Adding half a step rounds to the nearest step: 100 ms in 2 ms steps is (100+1)/2 = 50, 101
    // ms is 51, and in 10 ms steps 105 ms is 11. 0 ms clamps up to 1 step, and 600 ms in 2 ms
    // steps (300) clamps down to 255.
    return static_cast<std::uint8_t>(std::clamp((ms + step / 2) / step, 1, 255));
}

// Each beep of ESC B lasts t x 50 ms: 100 ms is heard over a kitchen's noise without annoying.
constexpr std::uint8_t beepLength = 2;

}  // namespace

// "esc-b" is the only name known; any other gives std::nullopt and the caller decides what that
// means.
std::optional<BuzzerCommand> buzzerCommandNamed(std::string_view name) {
    if (name == "esc-b")
        return BuzzerCommand::escB;
    return std::nullopt;
}

namespace escpos {

ReceiptBytes drawerPulse(const DrawerPulse& pulse) {
    // The m byte is 0 for pin 2 and 1 for pin 5.
    return {ESC, drawerKickOut, static_cast<std::uint8_t>(pulse.pin == DrawerPin::pin2 ? 0 : 1),
            steps(pulse.onMs, 2), steps(pulse.offMs, 2)};
}

ReceiptBytes beep(BuzzerCommand command, int times) {
    // The switch lists every BuzzerCommand, and each of them goes on to the ESC B bytes below.
    switch (command) {
        case BuzzerCommand::escB:
            break;
    }
    // The count is clamped to 1..maxBeeps: asking for 12 beeps sends 9.
    return {ESC, buzzer, static_cast<std::uint8_t>(std::clamp(times, 1, maxBeeps)), beepLength};
}

}  // namespace escpos

namespace starline {

ReceiptBytes drawerPulse(const DrawerPulse& pulse) {
    constexpr std::uint8_t BEL = 0x07;
    // The pin is not used: 100 ms on and 100 ms off send n1 = n2 = 10.
    return {escpos::ESC, BEL, steps(pulse.onMs, 10), steps(pulse.offMs, 10), BEL};
}

}  // namespace starline

namespace {

// The pulse in the printer's own language: Star printers take their own command.
ReceiptBytes pulseFor(const PrinterProfile& profile, const DrawerPulse& pulse) {
    // Every language other than ESC/POS takes the Star Line pulse, Star raster included.
    return profile.language() == PrinterLanguage::escPos ? escpos::drawerPulse(pulse)
                                                         : starline::drawerPulse(pulse);
}

}  // namespace

ReceiptBytes printerSignals(const PrintTarget& target, const PrinterProfile& profile,
                            std::vector<std::string>& notes) {
    ReceiptBytes bytes;
    // The drawer pulse comes before the beeps in the returned bytes.
    if (target.drawer) {
        if (const auto& pulse = profile.drawer()) {
            const ReceiptBytes kick = pulseFor(profile, *pulse);
            bytes.insert(bytes.end(), kick.begin(), kick.end());
        } else {
            notes.push_back("The drawer stays shut: the printer profile '" + profile.name() +
                            "' has no \"drawer\"");
        }
    }
    if (target.beep > 0) {
        // A Star-language profile takes the else branch even when it names a buzzer, because only
        // ESC B is known.
        if (const auto& command = profile.buzzer();
            command && profile.language() == PrinterLanguage::escPos) {
            const ReceiptBytes beeps = escpos::beep(*command, target.beep);
            bytes.insert(bytes.end(), beeps.begin(), beeps.end());
        } else {
            notes.push_back("The beep is left out: the printer profile '" + profile.name() +
                            "' has no \"buzzer\"");
        }
    }
    // Empty when nothing was asked for or nothing could be served.
    return bytes;
}

ReceiptBytes drawerPulseOnly(const PrinterProfile& profile) {
    if (!profile.drawer())
        throw PrinterProfileError("The printer profile '" + profile.name() +
                                  "' has no \"drawer\": it cannot open a cash drawer");
    return pulseFor(profile, *profile.drawer());
}

}  // namespace printchannel
