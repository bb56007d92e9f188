/*
 * Checks the drawer-pulse and buzzer bytes for the two printer languages, then how printerSignals
 * joins them for a print target against a printer profile. Pulse times go in as milliseconds and
 * come out as step counts: two-millisecond steps for ESC/POS and ten-millisecond steps for Star
 * Line Mode. Beeps come out as ESC B with the count. printerSignals appends the pulse, then the
 * beeps. Where the profile lacks a drawer or a buzzer, it leaves that part out and adds a note,
 * while drawerPulseOnly throws instead.
 */
#include "receipt/printer_signals.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "receipt/print_target.h"
#include "receipt/printer_profile.h"

namespace printchannel {
namespace {

using testing::ElementsAre;
using testing::StrEq;
using testing::ThrowsMessage;

// Each time is halved with halves rounded up, so 101 ms gives 51 and 99 ms gives 50, and 1 ms
// still gives one step. pin2 is sent as 0 and pin5 as 1, and 510 ms reaches 255, the most one byte
// holds.
TEST(DrawerPulseBytes, EscPosTakesTheTimesInStepsOfTwoMilliseconds) {
    const struct {
        DrawerPulse pulse;
        ReceiptBytes bytes;
    } cases[] = {
        {{DrawerPin::pin2, 100, 100}, {0x1B, 'p', 0, 50, 50}},
        {{DrawerPin::pin5, 100, 200}, {0x1B, 'p', 1, 50, 100}},
        {{DrawerPin::pin2, 1, 2}, {0x1B, 'p', 0, 1, 1}},       // never a pulse of nothing
        {{DrawerPin::pin2, 101, 99}, {0x1B, 'p', 0, 51, 50}},  // odd times round up
        {{DrawerPin::pin5, 510, 509}, {0x1B, 'p', 1, 255, 255}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escpos::drawerPulse(c.pulse), c.bytes) << c.pulse.onMs << "/" << c.pulse.offMs;
}

// Times are divided by ten and rounded to the nearest step, but never below 1: 14 ms gives 1, 15
// ms gives 2, and 1 ms gives 1 rather than 0. The pin changes none of these bytes, since pin2 and
// pin5 cases share the same leading bytes.
TEST(DrawerPulseBytes, StarLineModeSetsDeviceOneInStepsOfTenMillisecondsThenDrivesIt) {
    const struct {
        DrawerPulse pulse;
        ReceiptBytes bytes;
    } cases[] = {
        {{DrawerPin::pin2, 200, 200}, {0x1B, 0x07, 20, 20, 0x07}},
        {{DrawerPin::pin5, 100, 50}, {0x1B, 0x07, 10, 5, 0x07}},
        {{DrawerPin::pin2, 1, 14}, {0x1B, 0x07, 1, 1, 0x07}},
        {{DrawerPin::pin2, 15, 510}, {0x1B, 0x07, 2, 51, 0x07}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(starline::drawerPulse(c.pulse), c.bytes) << c.pulse.onMs << "/" << c.pulse.offMs;
}

// The count is the third byte; the fourth stays 2 for every count shown.
TEST(BuzzerBytes, EscBSoundsNTimes) {
    EXPECT_THAT(escpos::beep(BuzzerCommand::escB, 1), ElementsAre(0x1B, 'B', 1, 2));
    EXPECT_THAT(escpos::beep(BuzzerCommand::escB, 9), ElementsAre(0x1B, 'B', 9, 2));
    // Names match only as spelled here: 'ESC B' is not a name, and an unknown name gives no value
    // rather than a default command.
    EXPECT_EQ(buzzerCommandNamed("esc-b"), BuzzerCommand::escB);
    EXPECT_EQ(buzzerCommandNamed("ESC B"), std::nullopt);
}

// What a message asks after its receipt: the pulse, then the beeps, or a note for what the
// profile lacks.
TEST(PrinterSignals, PulseThenBeepsOrANoteForWhatTheProfileLacks) {
    const PrinterProfile full("full", {{17, "CP866"}}, 576, 48, TextEncoding::single, false,
                              QrPrinting::off, ReceiptLayout::receipt,
                              DrawerPulse{DrawerPin::pin5, 60, 120}, BuzzerCommand::escB);
    // Built from a name and code pages alone, so it has neither drawer nor buzzer.
    const PrinterProfile bare("bare", {{17, "CP866"}});
    // No drawer and no beeps give no bytes and no note, even on the bare profile. With both asked
    // of bare, each lack gets its own note, drawer before buzzer, and no bytes at all. The full
    // profile's 60/120 ms pulse becomes 30/60 steps.
    const struct {
        const PrinterProfile* profile;
        bool drawer;
        int beep;
        ReceiptBytes bytes;
        std::vector<std::string> notes;
    } cases[] = {
        {&full, false, 0, {}, {}},
        {&full, true, 0, {0x1B, 'p', 1, 30, 60}, {}},
        {&full, false, 3, {0x1B, 'B', 3, 2}, {}},
        {&full, true, 2, {0x1B, 'p', 1, 30, 60, 0x1B, 'B', 2, 2}, {}},
        {&bare, false, 0, {}, {}},
        {&bare,
         true,
         4,
         {},
         {"The drawer stays shut: the printer profile 'bare' has no \"drawer\"",
          "The beep is left out: the printer profile 'bare' has no \"buzzer\""}},
    };
    for (const auto& c : cases) {
        // A fresh target and notes list for each case, so no field or note carries over from the
        // case before.
        PrintTarget target;
        target.drawer = c.drawer;
        target.beep = c.beep;
        std::vector<std::string> notes;
        EXPECT_EQ(printerSignals(target, *c.profile, notes), c.bytes)
            << c.profile->name() << " " << c.drawer << " " << c.beep;
        EXPECT_EQ(notes, c.notes) << c.profile->name() << " " << c.drawer << " " << c.beep;
    }
    EXPECT_EQ(drawerPulseOnly(full), (ReceiptBytes{0x1B, 'p', 1, 30, 60}));
    // Where printerSignals notes the missing drawer, drawerPulseOnly refuses with
    // PrinterProfileError.
    EXPECT_THAT([&] { drawerPulseOnly(bare); },
                ThrowsMessage<PrinterProfileError>(
                    StrEq("The printer profile 'bare' has no \"drawer\": it cannot open a cash "
                          "drawer")));
}

// Star printers get Star's own pulse: ESC p is no drawer command in Star Line Mode.
TEST(PrinterSignals, StarProfilesPulseInTheirOwnLanguage) {
    const PrinterProfiles& builtIn = PrinterProfiles::builtIn();
    PrintTarget target;
    target.drawer = true;
    for (const char* name : {"star-line-80mm", "star-tsp100"}) {
        std::vector<std::string> notes;
        // Both Star profiles give the same pulse of ten steps each way through either function.
        EXPECT_EQ(printerSignals(target, builtIn.find(name), notes),
                  (ReceiptBytes{0x1B, 0x07, 10, 10, 0x07}))
            << name;
        EXPECT_EQ(drawerPulseOnly(builtIn.find(name)), (ReceiptBytes{0x1B, 0x07, 10, 10, 0x07}))
            << name;
    }
}

}  // namespace
}  // namespace printchannel
