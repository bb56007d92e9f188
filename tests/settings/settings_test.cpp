// The settings as values: printer references and the rules of the file's keys.
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "settings/printer_reference.h"
#include "settings/settings.h"

namespace printchannel {
namespace {

using Kind = PrinterReference::Kind;

// The table pins three parsing rules: a known kind prefix is split off only at the first colon, so
// "spooler:HP:LaserJet 2" keeps "HP:LaserJet 2" as its target; text without a known prefix is a
// spooler queue name, including "Bar_2:upstairs"; and text() always writes the kind prefix back,
// so "Kitchen" round-trips as "spooler:Kitchen".
TEST(PrinterReference, ReadsEveryKindAndQueueNamesAlone) {
    // Each case gives the input, the expected kind and target, and the expected written form.
    const struct {
        const char* text;
        Kind kind;
        const char* target;
        const char* written;
    } cases[] = {
        {"spooler:Kitchen", Kind::spooler, "Kitchen", "spooler:Kitchen"},
        {"spooler:HP:LaserJet 2", Kind::spooler, "HP:LaserJet 2", "spooler:HP:LaserJet 2"},
        {"Kitchen", Kind::spooler, "Kitchen", "spooler:Kitchen"},
        {"Bar_2:upstairs", Kind::spooler, "Bar_2:upstairs", "spooler:Bar_2:upstairs"},
        {"bluetooth:66:22:01:02:03:04", Kind::bluetooth, "66:22:01:02:03:04",
         "bluetooth:66:22:01:02:03:04"},
        {"network:10.0.0.5", Kind::network, "10.0.0.5", "network:10.0.0.5"},
        {"serial:/dev/ttyUSB0?baud=19200&flow=rtscts", Kind::serial,
         "/dev/ttyUSB0?baud=19200&flow=rtscts", "serial:/dev/ttyUSB0?baud=19200&flow=rtscts"},
        {"usb:04b8:0202:J7XE012345", Kind::usb, "04b8:0202:J7XE012345",
         "usb:04b8:0202:J7XE012345"},
        {"network:kitchen.local:9100", Kind::network, "kitchen.local:9100",
         "network:kitchen.local:9100"},
    };
    // Every expectation streams the input text, so a failure names the case it came from.
    for (const auto& c : cases) {
        const PrinterReference reference = parsePrinterReference(c.text);
        EXPECT_EQ(reference.kind, c.kind) << c.text;
        EXPECT_EQ(reference.target, c.target) << c.text;
        EXPECT_EQ(reference.text(), c.written) << c.text;
    }
}

// The messages are compared whole with StrEq, so any change to their wording, quoting or list of
// kinds fails here; "fax" and "lpt" are lower-case words that are still refused as kinds, unlike
// the bare queue names above.
TEST(PrinterReference, RefusesUnknownKindsAndEmptyTargets) {
    const struct {
        const char* text;
        const char* problem;
    } cases[] = {
        {"", "no printer given"},
        {"fax:1", "unknown printer kind \"fax\" (use spooler:, bluetooth:, network:, serial: or usb:)"},
        {"lpt:1", "unknown printer kind \"lpt\" (use spooler:, bluetooth:, network:, serial: or usb:)"},
        {"spooler:", "nothing after \"spooler:\""},
        {"bluetooth:", "nothing after \"bluetooth:\""},
        {"serial:", "nothing after \"serial:\""},
        {"usb:", "nothing after \"usb:\""},
    };
    for (const auto& c : cases) {
        // ThrowsMessage needs a callable, so the parse sits in a lambda and its result is dropped.
        EXPECT_THAT([&] { parsePrinterReference(c.text); },
                    ::testing::ThrowsMessage<std::invalid_argument>(::testing::StrEq(c.problem)))
            << c.text;
    }
}

TEST(Settings, ProblemsTouchTheirRoleOrEveryPrint) {
    // settingsFromValues takes the file path, used only in messages here, and (group, key, value)
    // triples; the unknown General key "later" and the group "other" raise no problem for
    // "receipt".
    const Settings settings = settingsFromValues(
        "/etc/till.conf", {{"General", "url", "https://pos.example.com/"},
                           {"General", "later", "kept"},
                           {"printers", "receipt", "spooler:Counter"},
                           {"printers", "kitchen", "fax:1"},
                           {"other", "kitchen", "spooler:Nowhere"}});
    EXPECT_EQ(settings.url, "https://pos.example.com/");
    // Only the valid entry of the printers group lands in the map: the refused "fax:1" is left
    // out, and other/kitchen is never read as a printer.
    ASSERT_EQ(settings.printers.size(), 1u);
    EXPECT_EQ(settings.printers.at("receipt").text(), "spooler:Counter");
    EXPECT_EQ(settings.problemFor("receipt"), std::nullopt);
    // The problem text wraps the parser's message with the quoted file name and "group/key: ", and
    // ends it with a period.
    EXPECT_EQ(settings.problemFor("kitchen"),
              "The settings file \"/etc/till.conf\" has an error: printers/kitchen: unknown "
              "printer kind \"fax\" (use spooler:, bluetooth:, network:, serial: or usb:).");

    // A key that is not a role name cannot be tied to one role, so it becomes the problem of every
    // role, even the valid "receipt".
    const Settings badRole =
        settingsFromValues("f.conf", {{"printers", "Kitchen", "spooler:K"},
                                      {"printers", "receipt", "spooler:Counter"}});
    EXPECT_EQ(badRole.problemFor("receipt"),
              "The settings file \"f.conf\" has an error: printers/Kitchen: \"Kitchen\" is not a "
              "role name (lower-case letters, digits, - and _).");

    // An unreadable file gives the same kind of message, carrying the given reason in parentheses.
    EXPECT_EQ(unreadableSettings("f.conf", "Permission denied").problemFor("receipt"),
              "The settings file \"f.conf\" has an error: it cannot be read (Permission denied).");
}

TEST(Settings, EachRoleHasItsPrinterProfile) {
    const auto dir = std::filesystem::temp_directory_path() / "printchannel_settings_profiles";
    std::filesystem::create_directories(dir);
    // Named relative to the settings file, so that the two can move together.
    std::ofstream(dir / "mine.json") << R"({"profiles": {"narrow": {"paperDots": 384,
        "columns": 32, "codePages": {"17": "CP866"}}}})";
    const std::string file = (dir / "till.conf").string();

    // General/profiles comes after the profiles entries, yet "kitchen" still resolves to "narrow",
    // so the order of the values does not matter.
    const Settings settings = settingsFromValues(
        file, {{"profiles", "kitchen", "narrow"},
               {"profiles", "bar", "58mm-auto"},
               {"profiles", "terrace", "nosuch"},
               {"General", "profiles", "mine.json"}});
    EXPECT_EQ(settings.profileFor("kitchen").name(), "narrow");
    EXPECT_EQ(settings.profileFor("kitchen").columns(), 32);
    // Built-in profiles such as "58mm-auto" stay available next to those from the file.
    EXPECT_EQ(settings.profileFor("bar").name(), "58mm-auto");
    // A role with no profiles entry gets "default".
    EXPECT_EQ(settings.profileFor("receipt").name(), "default");
    EXPECT_EQ(settings.problemFor("kitchen"), std::nullopt);
    // An unknown profile touches only its role.
    EXPECT_EQ(settings.problemFor("receipt"), std::nullopt);
    // value_or("") turns a missing problem into a failed match instead of a thrown
    // bad_optional_access; the listed names show the file's profiles appended after the built-in
    // ones.
    EXPECT_THAT(settings.problemFor("terrace").value_or(""),
                ::testing::HasSubstr("has an error: profiles/terrace: There is no printer "
                                     "profile 'nosuch'; the profiles are: default, 80mm-auto, "
                                     "58mm, 58mm-auto, kitchen-80mm, kitchen-58mm, "
                                     "80mm-picture, 58mm-picture, star-tsp100, "
                                     "star-line-80mm, narrow."));

    // A profiles file that does not serve touches every print: which profiles exist is unknown.
    const Settings missing = settingsFromValues(file, {{"General", "profiles", "gone.json"}});
    EXPECT_THAT(missing.problemFor("receipt").value_or(""),
                ::testing::AllOf(::testing::HasSubstr("General/profiles: Cannot read the printer "
                                                      "profiles file"),
                                 ::testing::HasSubstr("gone.json")));

    // As with printers, a bad role key in the profiles group touches every role, here "kitchen".
    const Settings badRole = settingsFromValues(file, {{"profiles", "Bar", "58mm"}});
    EXPECT_THAT(badRole.problemFor("kitchen").value_or(""),
                ::testing::HasSubstr("profiles/Bar: \"Bar\" is not a role name"));
    // EXPECT_* checks do not abort the test, so the folder is removed unless something throws
    // first.
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace printchannel
