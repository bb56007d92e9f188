#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "receipt/receipt_bytes.h"

namespace printchannel {

struct PrintTarget;
class PrinterProfile;

// The two drawer connectors of a receipt printer's drawer kick-out socket.
enum class DrawerPin { pin2, pin5 };

// The pulse that opens a cash drawer hung on the printer: which pin, how long it is driven and
// how long the printer waits after it. A profile's "drawer": {"pin": 2, "onMs": 100,
// "offMs": 100}.
struct DrawerPulse {
    static constexpr int minMs = 1;
    static constexpr int maxMs = 510;  // 255 steps of 2 ms, the most ESC p takes

    DrawerPin pin = DrawerPin::pin2;
    int onMs = 100;
    int offMs = 100;
    // The level of the drawer's switch (pin 3) that means open, as printers report it: high for
    // most drawers, low for some ("openWhen": "high" or "low").
    bool openWhenHigh = true;

    bool operator==(const DrawerPulse&) const = default;
};

// The buzzer command a printer has, named by a profile's "buzzer".
enum class BuzzerCommand {
    escB,  // "esc-b": ESC B n t, n beeps of t x 50 ms (many 80 mm kitchen printers)
};

// The profile's name of a buzzer command ("esc-b"), or std::nullopt for a name we do not know.
std::optional<BuzzerCommand> buzzerCommandNamed(std::string_view name);

// Most beeps one message may ask for.
inline constexpr int maxBeeps = 9;

namespace escpos {

// ESC p m t1 t2: the drawer pulse. The times go in steps of 2 ms, rounded to the nearest step
// (an odd number of milliseconds rounds up), so that 1..510 ms is 1..255 steps.
ReceiptBytes drawerPulse(const DrawerPulse& pulse);

// `times` (1..maxBeeps) beeps of the buzzer with `command`.
ReceiptBytes beep(BuzzerCommand command, int times);

}  // namespace escpos

namespace starline {

// ESC BEL n1 n2 then BEL: Star Line Mode sets the pulse of peripheral device 1 (the drawer) in
// steps of 10 ms, rounded to the nearest step and at least one, then drives it. Line Mode's BEL
// has no pin choice: the pulse goes to device 1 whatever the pin.
ReceiptBytes drawerPulse(const DrawerPulse& pulse);

}  // namespace starline

// What a message asks of the printer after its receipt: the drawer pulse (when the target asks
// for it) and the buzzer's beeps, in the profile's printer language. A request that the profile
// cannot serve (no drawer, no buzzer) is left out with a note in `notes`; the receipt prints all
// the same.
ReceiptBytes printerSignals(const PrintTarget& target, const PrinterProfile& profile,
                            std::vector<std::string>& notes);

// The profile's drawer pulse alone, for opening the drawer without a receipt. Throws
// PrinterProfileError when the profile names no drawer.
ReceiptBytes drawerPulseOnly(const PrinterProfile& profile);

}  // namespace printchannel
