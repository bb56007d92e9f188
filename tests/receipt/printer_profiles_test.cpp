/*
 * Checks PrinterProfiles: the built-in set, with each profile's paper width, columns, encoding,
 * code pages, language, handling of unprintable lines, logo, QR, drawer and buzzer, and the
 * reading of a user JSON file whose profiles are appended after the built-in ones. The file tests
 * share a fixture that writes text to a temporary path named after the process, calls withUserFile
 * and turns a PrinterProfileError into its message. Each case compares the exact wording, which
 * names the file, the profile and the key at fault. Further tests bound what is read: regular
 * files of at most 4 MiB, and a file of 50,000 profiles whose order must survive.
 */
#include "receipt/printer_profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace printchannel {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StrEq;
using testing::ThrowsMessage;

TEST(PrinterProfiles, BuiltIn) {
    const PrinterProfiles& profiles = PrinterProfiles::builtIn();
    using enum PrinterLanguage;
    // The trailing members have defaults, so a row spells out language, unprintable handling, QR
    // or its CP866 number only where they differ: ESC/POS, spell, no QR and 17. Only
    // star-line-80mm overrides the number, with 10.
    const struct {
        const char* name;
        int paperDots, columns;
        TextEncoding encoding;
        const char* startCodePage;
        ReceiptLayout layout;
        PrinterLanguage language = escPos;
        UnprintableLines unprintable = UnprintableLines::spell;
        QrPrinting qr = QrPrinting::off;
        int cp866 = 17;
    } expected[] = {
        {"default", 576, 48, TextEncoding::single, "CP866", ReceiptLayout::receipt},
        {"80mm-auto", 576, 48, TextEncoding::automatic, "CP866", ReceiptLayout::receipt},
        {"58mm", 384, 32, TextEncoding::single, "CP866", ReceiptLayout::receipt},
        {"58mm-auto", 384, 32, TextEncoding::automatic, "CP866", ReceiptLayout::receipt},
        {"kitchen-80mm", 576, 48, TextEncoding::automatic, "CP866", ReceiptLayout::kitchen},
        {"kitchen-58mm", 384, 32, TextEncoding::automatic, "CP866", ReceiptLayout::kitchen},
        {"80mm-picture", 576, 48, TextEncoding::automatic, "CP866", ReceiptLayout::receipt, escPos,
         UnprintableLines::picture},
        {"58mm-picture", 384, 32, TextEncoding::automatic, "CP866", ReceiptLayout::receipt, escPos,
         UnprintableLines::picture},
        {"star-tsp100", 576, 48, TextEncoding::automatic, "CP866", ReceiptLayout::receipt,
         starRaster, UnprintableLines::spell, QrPrinting::image},
        // Star's own numbers of ESC GS t.
        {"star-line-80mm", 576, 48, TextEncoding::automatic, "CP866", ReceiptLayout::receipt,
         starLine, UnprintableLines::spell, QrPrinting::native, 10},
    };
    // Comparing the counts makes the table exhaustive: a new built-in profile fails here until it
    // is added to expected.
    ASSERT_EQ(profiles.all().size(), std::size(expected));
    for (const auto& e : expected) {
        const PrinterProfile& profile = profiles.find(e.name);
        EXPECT_EQ(profile.name(), e.name);
        EXPECT_EQ(profile.paperDots(), e.paperDots) << e.name;
        EXPECT_EQ(profile.columns(), e.columns) << e.name;
        EXPECT_EQ(profile.encoding(), e.encoding) << e.name;
        EXPECT_EQ(profile.startCodePage(), e.startCodePage) << e.name;
        EXPECT_EQ(profile.layout(), e.layout) << e.name;
        EXPECT_EQ(profile.language(), e.language) << e.name;
        EXPECT_EQ(profile.unprintable(), e.unprintable) << e.name;
        // A printer of pictures only draws the lines that code pages cannot print, whatever
        // its profile says.
        EXPECT_EQ(profile.drawsUnprintableLines(),
                  e.unprintable == UnprintableLines::picture || e.language == starRaster)
            << e.name;
        // codePageNumber gives the number the profile sends for a table name; the same name can
        // carry different numbers on different profiles.
        EXPECT_EQ(profile.codePageNumber("CP866"), e.cp866) << e.name;
        // No built-in ESC/POS profile prints a logo or a QR code: default receipts keep their
        // bytes.
        EXPECT_FALSE(profile.logo()) << e.name;
        EXPECT_EQ(profile.qr(), e.qr) << e.name;
        // Receipt printers open the drawer with the usual pulse; kitchen printers have none.
        const std::optional<DrawerPulse> pulse =
            e.layout == ReceiptLayout::receipt
                ? std::optional(DrawerPulse{DrawerPin::pin2, 100, 100})
                : std::nullopt;
        EXPECT_EQ(profile.drawer(), pulse) << e.name;
        // No built-in profile has a buzzer command.
        EXPECT_EQ(profile.buzzer(), std::nullopt) << e.name;
    }
    // The numbers of the common ESC/POS table.
    const PrinterProfile& automatic = profiles.find("80mm-auto");
    // Vector equality checks the order of the pairs as well as their contents; CP866 comes first,
    // matching the startCodePage every built-in profile reports.
    const std::vector<CodePage> codePages{{17, "CP866"},  {13, "CP857"},  {0, "CP437"},
                                          {2, "CP850"},   {19, "CP858"},  {18, "CP852"},
                                          {16, "CP1252"}, {46, "CP1251"}, {48, "CP1254"}};
    EXPECT_EQ(automatic.codePages(), codePages);
    // Every other automatic ESC/POS profile shares this table; the two Star profiles are not part
    // of this check.
    for (const char* name :
         {"58mm-auto", "kitchen-80mm", "kitchen-58mm", "80mm-picture", "58mm-picture"})
        EXPECT_EQ(profiles.find(name).codePages(), codePages) << name;
    // Compared by address: loadDefault hands back the very object that find returns, not a copy.
    EXPECT_EQ(&PrinterProfile::loadDefault(), &profiles.find("default"));
    // codePageName maps a number back to its name and returns nullptr for a number the table
    // lacks, as 1 is here.
    EXPECT_EQ(*automatic.codePageName(13), "CP857");
    EXPECT_EQ(automatic.codePageName(1), nullptr);
}

TEST(PrinterProfiles, LanguageAndUnprintableAreReadOrRefused) {
    // Wraps extra members in a document holding one profile, p, with a minimal codePages; an empty
    // string shows the defaults, escPos and spell.
    const auto profile = [](const std::string& members) {
        return PrinterProfile::fromJson(
            R"({"profiles": {"p": {"codePages": {"0": "CP437"})" + members + "}}}", "p");
    };
    EXPECT_EQ(profile("").language(), PrinterLanguage::escPos);
    EXPECT_EQ(profile("").unprintable(), UnprintableLines::spell);
    EXPECT_EQ(profile(R"(, "language": "esc-pos")").language(), PrinterLanguage::escPos);
    EXPECT_EQ(profile(R"(, "language": "star-line")").language(), PrinterLanguage::starLine);
    EXPECT_EQ(profile(R"(, "language": "star-raster")").language(), PrinterLanguage::starRaster);
    EXPECT_EQ(profile(R"(, "unprintable": "picture")").unprintable(), UnprintableLines::picture);
    // Values that are not recognised throw instead of falling back to a default: "star" is not one
    // of the three language spellings, and a boolean is not accepted for unprintable.
    EXPECT_THAT([&] { profile(R"(, "language": "star")"); },
                ThrowsMessage<PrinterProfileError>(HasSubstr("\"language\" other than")));
    EXPECT_THAT([&] { profile(R"(, "unprintable": true)"); },
                ThrowsMessage<PrinterProfileError>(HasSubstr("\"unprintable\" other than")));
}

TEST(PrinterProfiles, UnknownNameIsNamed) {
    // The message lists every built-in name in built-in order, so adding or reordering a profile
    // changes this expected text.
    EXPECT_THAT([] { PrinterProfiles::builtIn().find("nosuch"); },
                ThrowsMessage<PrinterProfileError>(
                    StrEq("There is no printer profile 'nosuch'; the profiles are: default, "
                          "80mm-auto, 58mm, 58mm-auto, kitchen-80mm, kitchen-58mm, "
                          "80mm-picture, 58mm-picture, star-tsp100, star-line-80mm")));
}

class UserProfilesFile : public testing::Test {
protected:
    // Runs even when a test fails midway; fs::remove on a path that no longer exists just returns
    // false.
    void TearDown() override { fs::remove(file); }
    // The temporary stream truncates the file and is closed at the end of the statement, so the
    // next read sees exactly this text.
    void write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    // Returns the error's message, or "no failure" when the file is accepted, so every case
    // compares a single string.
    std::string failure() {
        try {
            PrinterProfiles::withUserFile(file);
        } catch (const PrinterProfileError& error) {
            return error.what();
        }
        return "no failure";
    }

    // The process id in the name keeps test processes that run at the same time from sharing one
    // file.
    const fs::path file =
        fs::temp_directory_path() / ("printchannel_profiles_" + std::to_string(::getpid()));
};

TEST_F(UserProfilesFile, ItsProfilesJoinTheBuiltInOnes) {
    write(R"({"profiles": {"kitchen": {"paperDots": 384, "columns": 32, "encoding": "auto",
             "codePages": {"13": "CP857", "17": "CP866"}}}})");
    // The user profile comes after all built-in ones; its startCodePage is CP857 because 13 is
    // listed first in its codePages.
    const PrinterProfiles profiles = PrinterProfiles::withUserFile(file);
    EXPECT_EQ(profiles.all().size(), PrinterProfiles::builtIn().all().size() + 1);
    const PrinterProfile& kitchen = profiles.find("kitchen");
    EXPECT_EQ(kitchen.paperDots(), 384);
    EXPECT_EQ(kitchen.startCodePage(), "CP857");
    // Built-in profiles stay reachable beside the user's.
    EXPECT_EQ(profiles.find("58mm").columns(), 32);
}

TEST_F(UserProfilesFile, LogoQrAndLayoutSwitches) {
    // Omitted switches take defaults: "native" has no layout and reads as receipt, "off" has no
    // logo and reads as false.
    write(R"({"profiles": {"native": {"logo": true, "qr": "native", "codePages": {"17": "CP866"}},
                           "image": {"logo": false, "qr": "image", "layout": "receipt",
                                     "codePages": {"17": "CP866"}},
                           "off": {"qr": "off", "layout": "kitchen",
                                   "codePages": {"17": "CP866"}}}})");
    const PrinterProfiles profiles = PrinterProfiles::withUserFile(file);
    const struct {
        const char* name;
        bool logo;
        QrPrinting qr;
        ReceiptLayout layout;
    } expected[] = {{"native", true, QrPrinting::native, ReceiptLayout::receipt},
                    {"image", false, QrPrinting::image, ReceiptLayout::receipt},
                    {"off", false, QrPrinting::off, ReceiptLayout::kitchen}};
    for (const auto& e : expected) {
        EXPECT_EQ(profiles.find(e.name).logo(), e.logo) << e.name;
        EXPECT_EQ(profiles.find(e.name).qr(), e.qr) << e.name;
        EXPECT_EQ(profiles.find(e.name).layout(), e.layout) << e.name;
    }
}

TEST_F(UserProfilesFile, DrawerAndBuzzer) {
    write(R"({"profiles": {"pin5": {"drawer": {"pin": 5, "onMs": 1, "offMs": 510, "openWhen": "low"},
                                    "buzzer": "esc-b", "codePages": {"17": "CP866"}},
                           "times": {"drawer": {}, "codePages": {"17": "CP866"}},
                           "none": {"codePages": {"17": "CP866"}}}})");
    const PrinterProfiles profiles = PrinterProfiles::withUserFile(file);
    // The drawer gives every member: pin 5, onMs and offMs at the ends 1 and 510 of the allowed
    // range, and openWhen "low", which shows up as false in the fourth field.
    EXPECT_EQ(profiles.find("pin5").drawer(), (DrawerPulse{DrawerPin::pin5, 1, 510, false}));
    EXPECT_EQ(profiles.find("pin5").buzzer(), BuzzerCommand::escB);
    // An empty drawer object takes pin 2 with 100 ms on and off, the same pulse as the built-in
    // receipt profiles.
    EXPECT_EQ(profiles.find("times").drawer(), (DrawerPulse{DrawerPin::pin2, 100, 100}));
    // Without a drawer or buzzer key the profile has neither.
    EXPECT_EQ(profiles.find("none").drawer(), std::nullopt);
    EXPECT_EQ(profiles.find("none").buzzer(), std::nullopt);

    // Each message names the file and then profile 'a'; the key and what is wrong with its value
    // follow.
    const std::string prefix =
        "The printer profiles file '" + file.string() + "': The printer profile 'a' has a \"";
    // A pin must be the number 2 or 5, so the string "2" fails. Times must be whole milliseconds
    // from 1 to 510, so 0, 511 and 50.5 fail. The buzzer takes only the exact lowercase "esc-b".
    const struct {
        const char* key;
        std::string message;
    } cases[] = {
        {R"("drawer": true)", prefix + "drawer\" that is not an object"},
        {R"("drawer": {"pin": 3})", prefix + "drawer\" whose \"pin\" is neither 2 nor 5"},
        {R"("drawer": {"pin": "2"})", prefix + "drawer\" whose \"pin\" is neither 2 nor 5"},
        {R"("drawer": {"onMs": 0})",
         prefix + "drawer\" whose \"onMs\" is not a whole number of milliseconds from 1 to 510"},
        {R"("drawer": {"offMs": 511})",
         prefix + "drawer\" whose \"offMs\" is not a whole number of milliseconds from 1 to 510"},
        {R"("drawer": {"onMs": 50.5})",
         prefix + "drawer\" whose \"onMs\" is not a whole number of milliseconds from 1 to 510"},
        {R"("drawer": {"openWhen": "open"})",
         prefix + "drawer\" whose \"openWhen\" is neither \"high\" nor \"low\""},
        {R"("buzzer": "ESC B")", prefix + "buzzer\" other than \"esc-b\""},
        {R"("buzzer": true)", prefix + "buzzer\" other than \"esc-b\""},
    };
    // Each case rewrites the file with one bad key beside a valid codePages, so the failure comes
    // from that key alone.
    for (const auto& c : cases) {
        write(std::string(R"({"profiles": {"a": {)") + c.key +
              R"(, "codePages": {"17": "CP866"}}}})");
        EXPECT_EQ(failure(), c.message) << c.key;
    }
}

TEST_F(UserProfilesFile, FailuresNameTheFileAndWhatIsWrong) {
    const std::string named = "The printer profiles file '" + file.string() + "'";
    // A name is refused if it clashes with a built-in profile or repeats within the file. An empty
    // codePages is refused like a missing one. A value of the wrong JSON type gets the same
    // message as a wrong string, and matching is case-sensitive, so "Native" fails.
    const struct {
        const char* text;
        std::string message;
    } cases[] = {
        {R"({"profiles": {"58mm": {"codePages": {"17": "CP866"}}}})",
         named + ": The printer profile '58mm' is given twice"},
        {R"({"profiles": {"a": {"codePages": {"17": "CP866"}}, "a": {"codePages": {"0": "CP437"}}}})",
         named + ": The printer profile 'a' is given twice"},
        {R"({"profiles": {"a": {"codePages": {}}}})",
         named +
             ": The printer profile 'a' has no code pages: its \"codePages\" is missing or empty"},
        {R"({"profiles": {"a": {"codePages": {"17": 5}}}})",
         named + ": The printer profile 'a' names code page 17 in \"codePages\" with something "
                 "other than a text"},
        {R"({"printers": {}})", named + ": The printer capabilities hold no \"profiles\" object"},
        {R"({"profiles": {"a": {"logo": "yes", "codePages": {"17": "CP866"}}}})",
         named + ": The printer profile 'a' has a \"logo\" other than true or false"},
        {R"({"profiles": {"a": {"qr": true, "codePages": {"17": "CP866"}}}})",
         named + ": The printer profile 'a' has a \"qr\" other than \"native\", \"image\" or \"off\""},
        {R"({"profiles": {"a": {"qr": "Native", "codePages": {"17": "CP866"}}}})",
         named + ": The printer profile 'a' has a \"qr\" other than \"native\", \"image\" or \"off\""},
        {R"({"profiles": {"a": {"layout": "bar", "codePages": {"17": "CP866"}}}})",
         named + ": The printer profile 'a' has a \"layout\" other than \"receipt\" or "
                 "\"kitchen\""},
        {R"({"profiles": {"a": {"layout": null, "codePages": {"17": "CP866"}}}})",
         named + ": The printer profile 'a' has a \"layout\" other than \"receipt\" or "
                 "\"kitchen\""},
    };
    for (const auto& c : cases) {
        write(c.text);
        EXPECT_EQ(failure(), c.message) << c.text;
    }
    // Truncated JSON: only the prefix is fixed, and the parser's own detail follows it.
    write(R"({"profiles": )");
    EXPECT_THAT(failure(), HasSubstr(named + " is not valid JSON: "));
    // With the file gone, the message carries the system's text for a missing file.
    fs::remove(file);
    EXPECT_EQ(failure(), "Cannot read the printer profiles file '" + file.string() +
                             "': No such file or directory");
}

// Read as the tools read a print message: a regular file of at most 4 MiB. A FIFO that nobody
// writes into once held the program for good, and /dev/zero grew until memory ran out.
TEST_F(UserProfilesFile, OnlyRegularFilesOfAtMostFourMebibytes) {
    const std::string valid = R"({"profiles": {"a": {"codePages": {"17": "CP866"}}}})";
    // Padded to exactly 4 * 1024 * 1024 = 4194304 bytes, the file is accepted; one more space
    // makes 4194305 and is refused, so the limit includes its end.
    write(valid + std::string(4 * 1024 * 1024 - valid.size(), ' '));
    EXPECT_EQ(failure(), "no failure");
    write(valid + std::string(4 * 1024 * 1024 - valid.size() + 1, ' '));
    EXPECT_EQ(failure(), "Cannot read the printer profiles file '" + file.string() +
                             "': it is longer than 4194304 bytes");
    fs::remove(file);

    const fs::path fifo = file.string() + ".fifo";
    // mkfifo returns 0 once the FIFO exists; it is removed at the end of this test, since TearDown
    // only removes file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A folder gets its own reason; the FIFO and the character device /dev/zero share the message
    // for paths that are not regular files.
    const struct {
        fs::path path;
        std::string why;
    } cases[] = {
        {fs::temp_directory_path(), "it is a folder"},
        {fifo, "it is not a regular file (a device, a FIFO or a socket)"},
        {"/dev/zero", "it is not a regular file (a device, a FIFO or a socket)"},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(
            [&] { PrinterProfiles::withUserFile(c.path); },
            ThrowsMessage<PrinterProfileError>(StrEq("Cannot read the printer profiles file '" +
                                                     c.path.string() + "': " + c.why)));
    }
    fs::remove(fifo);
}

// A file of many profiles keeps the order of its text, for its profiles and their code pages.
// (The reader once looked through all earlier profiles for each one: most of a minute for these
// 4 MB; receipt_bench times it now.)
TEST_F(UserProfilesFile, ManyProfilesKeepTheirOrder) {
    std::string text = R"({"profiles": {)";
    // Profiles are written from p50000 down to p1, so the text order is the reverse of the numeric
    // order of the names. Odd profiles list 17 before 13 and even ones the reverse.
    constexpr int count = 50'000;
    for (int i = count; i > 0; --i) {
        text +=
            "\"p" + std::to_string(i) + R"(": {"encoding": "auto", "codePages": )" +
            (i % 2 ? R"({"17": "CP866", "13": "CP857"})" : R"({"13": "CP857", "17": "CP866"})") +
            (i > 1 ? "}, " : "}");
    }
    write(text + "}}");
    const PrinterProfiles profiles = PrinterProfiles::withUserFile(file);
    const std::size_t builtIn = PrinterProfiles::builtIn().all().size();
    ASSERT_EQ(profiles.all().size(), builtIn + count);
    // The first and last user profiles show that the text order is kept rather than sorted by
    // name.
    EXPECT_EQ(profiles.all()[builtIn].name(), "p50000");
    EXPECT_EQ(profiles.all().back().name(), "p1");
    // p1 is odd and lists CP866 first, p2 is even and lists CP857 first: startCodePage follows
    // each profile's own order of its code pages.
    EXPECT_EQ(profiles.find("p1").startCodePage(), "CP866");
    EXPECT_EQ(profiles.find("p2").startCodePage(), "CP857");
}

}  // namespace
}  // namespace printchannel
