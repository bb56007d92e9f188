// The settings file: its format, the reader (one file, and the system-wide file under the user's),
// its bounds, and the writer.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "settings/ini_format.h"
#include "settings/settings_file.h"

namespace printchannel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using Entry = std::tuple<std::string, std::string, std::string>;  // section, key, value

// The key=value lines of `text`, and its problem.
struct Read {
    // Every entry line in file order: a key given twice yields two entries, and lines before any
    // section carry the section General.
    std::vector<Entry> entries;
    // What readIniText returned; nullopt means the whole text was read without a problem.
    std::optional<std::string> problem;
};

// Keeps only entry lines from the callback; section lines and the other kinds that readIniText
// reports are dropped.
Read read(std::string_view text) {
    Read result;
    // The lambda captures result by reference, so entries pile up while readIniText walks the
    // text, and problem is set once the call returns.
    result.problem = readIniText(text, [&](const IniLine& line) {
        if (line.kind == IniLine::Kind::entry)
            result.entries.emplace_back(line.section, line.key, line.value);
    });
    return result;
}

// Binary mode hands back "\r\n" and byte order mark bytes unchanged, so the writer tests can
// compare files byte for byte.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Binary and trunc, so texts with lone "\r" or "\r\n" reach the disk as given, and a loop that
// reuses one name starts each case from exactly that text.
void writeText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// A folder of the test's own, removed afterwards.
class SettingsFileTest : public ::testing::Test {
protected:
    // Builds a fresh folder for each test. The process id and the test name keep parallel runs and
    // separate tests apart, and remove_all first clears anything an earlier run with the same name
    // left behind.
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("printchannel_settings_file_" +
                                           std::to_string(::getpid()) + "_" + test->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // Removes the folder with everything the test wrote, including the FIFO, the subfolders and
    // the link.
    void TearDown() override { fs::remove_all(dir); }

    // Paths go to readSettingsFile and writeSetting as strings, and problem messages quote them in
    // the same form, so tests build the expected messages from this too.
    std::string file(const std::string& name) const { return (dir / name).string(); }

    fs::path dir;
};

// Each case must read with no problem and give exactly its entries, in order, as section, key and
// value.
TEST(IniFormat, ReadsEachKindOfLine) {
    // 100000 characters; the case that uses it shows that the reader puts no bound on one line.
    const std::string longValue(100000, 'x');
    // Among the cases: "\x61" reads as 'a' and "\x20AC" as €, so one \x escape takes several hex
    // digits. "[general]", "[GENERAL]" and "[%General]" all name General, and "a\b" as a key reads
    // as "a/b".
    const struct {
        std::string name;
        std::string text;
        std::vector<Entry> entries;
    } cases[] = {
        {"as QSettings writes",
         "[General]\nurl=https://pos.example.com/\n\n[printers]\nbar=spooler:Counter\n",
         {{"General", "url", "https://pos.example.com/"}, {"printers", "bar", "spooler:Counter"}}},
        {"keys before any section are General, in any case",
         "url=a\n[general]\nb=c\n[%General]\nd=e\n[GENERAL]\nf=g\n",
         {{"General", "url", "a"}, {"General", "b", "c"}, {"General", "d", "e"},
          {"General", "f", "g"}}},
        {"quotes keep a semicolon", "[printers]\nbar=\"spooler:Bar;1\"\n",
         {{"printers", "bar", "spooler:Bar;1"}}},
        {"commas are text, quoted or not", "a=\"a,b\"\nb=a,b\nc=a, b\n",
         {{"General", "a", "a,b"}, {"General", "b", "a,b"}, {"General", "c", "a, b"}}},
        {"hash and equals are text in a value", "url=https://x/?t=a#/till\n",
         {{"General", "url", "https://x/?t=a#/till"}}},
        {"escapes with and without quotes",
         "a=quote\\\"d\nb=back\\\\slash\nc=\"tab\\there\"\nd=new\\nline\ne=\\x1\\x61\\x1f\\x39\n"
         "f=\\101\\a\\b\\f\\r\\v\\'\\?\ng=\\x20AC\n",
         {{"General", "a", "quote\"d"},
          {"General", "b", "back\\slash"},
          {"General", "c", "tab\there"},
          {"General", "d", "new\nline"},
          {"General", "e", "\x01" "a\x1f" "9"},
          {"General", "f", "A\a\b\f\r\v'?"},
          {"General", "g", "€"}}},
        {"QSettings' marks of a text", "a=@@x\nb=@String(\\0\\x37)\nc=@x\n",
         {{"General", "a", "@x"}, {"General", "b", std::string("\0" "7", 2)},
          {"General", "c", "@x"}}},
        {"blanks around keys and values; inside quotes they stay",
         "  [ printers ]  \n \t bar \t=  spooler:X  \nkitchen=\" K \"  \nempty=\n",
         {{"printers", "bar", "spooler:X"}, {"printers", "kitchen", " K "},
          {"printers", "empty", ""}}},
        {"an indented line is a line of its own",
         "[printers]\nreceipt=spooler:A\n    kitchen=spooler:B\n\tbar=spooler:C\n",
         {{"printers", "receipt", "spooler:A"}, {"printers", "kitchen", "spooler:B"},
          {"printers", "bar", "spooler:C"}}},
        {"comments", "; a\n# b\n   ; c=d\n\t# e=f\n[printers]\n;bar=spooler:X\n", {}},
        {"non-ASCII text", "[printers]\nкухня=spooler:Кухня №1 😀\n",
         {{"printers", "кухня", "spooler:Кухня №1 😀"}}},
        {"escaped keys and section names",
         "[my%20section]\nKitchen%20Key=k\na\\b=c\n%U00E9t%E9=d\n%UD83D%UDE00=e\n%zz=f\n",
         {{"my section", "Kitchen Key", "k"},
          {"my section", "a/b", "c"},
          {"my section", "été", "d"},
          {"my section", "😀", "e"},
          {"my section", "%zz", "f"}}},
        {"a byte order mark, CRLF and CR",
         "\xEF\xBB\xBF[printers]\r\nbar=x\r\nkitchen = y \r\rreceipt=z",
         {{"printers", "bar", "x"}, {"printers", "kitchen", "y"}, {"printers", "receipt", "z"}}},
        {"no limit on a line's length", "[printers]\nbar=spooler:" + longValue + "\n",
         {{"printers", "bar", "spooler:" + longValue}}},
        {"every line of a key given twice", "[printers]\nbar=a\n[other]\n[printers]\nbar=b\n",
         {{"printers", "bar", "a"}, {"printers", "bar", "b"}}},
    };
    // The case name goes with each failure so that a broken case can be found among the others.
    for (const auto& c : cases) {
        const Read ini = read(c.text);
        EXPECT_EQ(ini.problem, std::nullopt) << c.name;
        EXPECT_EQ(ini.entries, c.entries) << c.name;
    }
}

TEST(IniFormat, RefusesALineThatCannotBeReadOneWay) {
    // Only the problem is compared; whatever entries were reported before the bad line are not
    // checked.
    const struct {
        std::string text;
        std::string problem;
    } cases[] = {
        {"[printers]\nthis line has no equals sign\n",
         "line 2 is neither a [section] nor a key=value line"},
        {"[printers\n", "line 1 is neither a [section] nor a key=value line"},
        {"[]\n", "line 1 is neither a [section] nor a key=value line"},
        {"[printers] kitchen\n", "line 1 is neither a [section] nor a key=value line"},
        {"[a]b]\n", "line 1 is neither a [section] nor a key=value line"},
        {"=spooler:X\n", "line 1 is neither a [section] nor a key=value line"},
        {"a=1\r\n\r\nb\r\nc=2\r\n", "line 3 is neither a [section] nor a key=value line"},
        {"a=1\r\rb\r", "line 3 is neither a [section] nor a key=value line"},
        {"bar=\"spooler:Bar\n", "line 1 has a quote that does not close"},
        {"bar=\"spooler:Bar\\\"\n", "line 1 has a quote that does not close"},
        {"bar=\"spooler:Bar\";1\n", "line 1 has text after the closing quote of its value"},
        {"bar=spooler:\"Bar\"\n",
         "line 1 has a \" inside a value (a value in quotes starts with one; a quote in it is "
         "written \\\")"},
        {"bar=spooler:Bar;1\n",
         "line 1 has a ; in a value without quotes (quote the value; a comment goes on a line of "
         "its own)"},
        {"profiles=C:\\Users\\till\\p.json\n",
         "line 1 has an unknown escape \\U (a backslash is written \\\\)"},
        {"bar=spooler:Bar\\\n", "line 1 ends in a \\ that escapes nothing"},
        {"bar=\\xZ\n", "line 1 has an escape \\x without hex digits"},
        {"bar=\\x10000\n", "line 1 has an escape beyond \\xFFFF"},
        {"bar=\\xd800\n", "line 1 has an escape of half a character (\\xD800)"},
        {"[printers]\nbar=spooler:\xC0\xAF\n", "line 2 is not UTF-8 text"},
    };
    // The text itself is printed on failure, since these cases have no names.
    for (const auto& c : cases)
        EXPECT_EQ(read(c.text).problem, c.problem) << c.text;
}

TEST(IniFormat, WritesAValueAsQSettingsDoesAndReadsItBack) {
    // Quoted exactly where a reader needs it; the texts are those QSettings writes (the Qt test
    // of this folder compares them with QSettings itself).
    const struct {
        // The value to store. The cases show where the writer quotes: around ; , # and blanks at
        // either end. Control characters, quote and backslash are escaped, and a leading @ is
        // doubled. Text with a NUL is written in the @String(...) form.
        std::string value;
        // The exact line body that iniValueText must produce for that value.
        std::string written;
    } cases[] = {
        {"spooler:Counter", "spooler:Counter"},
        {"spooler:Bar;1", "\"spooler:Bar;1\""},
        {"a,b", "\"a,b\""},
        {"https://pos.example.com/?t=Front%20Desk", "\"https://pos.example.com/?t=Front%20Desk\""},
        {"https://pos.example.com/#/till", "\"https://pos.example.com/#/till\""},
        {" lead", "\" lead\""},
        {"trail ", "\"trail \""},
        {"\tlead", "\\tlead"},
        {"quote\"d", "quote\\\"d"},
        {"back\\slash", "back\\\\slash"},
        {"new\nline\r", "new\\nline\\r"},
        {"\x01" "a\x1f" "9", "\\x1\\x61\\x1f\\x39"},
        {"del\x7f", "del\\x7f"},
        {std::string("\0" "7", 2), "@String(\\0\\x37)"},
        {"@x", "@@x"},
        {"spooler:Кухня №1", "spooler:Кухня №1"},
        {"", ""},
    };
    // Each value is checked twice: its written form, then a round trip under key k with no section
    // line, which the reader files under General.
    for (const auto& c : cases) {
        EXPECT_EQ(iniValueText(c.value), c.written) << c.value;
        const Read ini = read("k=" + iniValueText(c.value) + "\n");
        EXPECT_EQ(ini.problem, std::nullopt) << c.value;
        EXPECT_EQ(ini.entries, (std::vector<Entry>{{"General", "k", c.value}})) << c.value;
    }
    // Every control character, alone and before a hex digit.
    for (int c = 0; c < 0x20; ++c) {
        // "a" and "7" are hex digits and "g" is not. The reader takes consecutive hex digits after
        // \x, so 0x01 followed by 'a' written naively as "\x1a" would read back as the single
        // character 0x1a; this loop shows the writer keeps them apart.
        for (const std::string after : {"", "a", "7", "g"}) {
            const std::string value = std::string(1, static_cast<char>(c)) + after;
            // No line break after the value, so each of these texts also ends on an unterminated
            // last line.
            EXPECT_EQ(read("k=" + iniValueText(value)).entries,
                      (std::vector<Entry>{{"General", "k", value}}))
                << c << after;
        }
    }
    // Keys with a blank, a slash, non-ASCII text, an emoji and a bare % must survive iniKeyText
    // both as a section name and as a key. The reader turns %20 into a blank and a backslash into
    // "/".
    for (const std::string key : {"receipt", "Kitchen Key", "a/b", "été", "😀", "%"}) {
        // The same escaped text serves as section and key, so the single expected entry has key in
        // both places.
        const std::string text = '[' + iniKeyText(key) + "]\n" + iniKeyText(key) + "=v\n";
        EXPECT_EQ(read(text).entries,
                  (std::vector<Entry>{{key, key, "v"}}))
            << key;
    }
}

// Covers a comment line, a quoted URL, a quoted value with ;, a network printer, Cyrillic text and
// an indented key.
TEST_F(SettingsFileTest, ReadsTheSettingsOfAFile) {
    writeText(dir / "till.conf",
              "; terminal 4\n[General]\nurl=\"https://pos.example.com/?t=Front%20Desk\"\n\n"
              "[printers]\nbar=\"spooler:Bar;1\"\nkitchen=network:10.0.0.5:9100\n"
              "ru=spooler:Кухня\n  terrace=spooler:Terrace\n");
    // readSettingsFile reads the [General] url and the [printers] keys into one Settings value.
    const Settings settings = readSettingsFile(file("till.conf"));
    EXPECT_THAT(settings.problems, IsEmpty());
    // file keeps the path as given, which the problem messages quote.
    EXPECT_EQ(settings.file, file("till.conf"));
    EXPECT_EQ(settings.url, "https://pos.example.com/?t=Front%20Desk");
    // target is the text after the printer kind; the quotes around it are gone and the ; stays.
    EXPECT_EQ(settings.printers.at("bar").target, "Bar;1");
    // text() gives back the whole reference, kind included, as it was written.
    EXPECT_EQ(settings.printers.at("kitchen").text(), "network:10.0.0.5:9100");
    EXPECT_EQ(settings.printers.at("ru").target, "Кухня");
    // The line was indented in the file; the reader still takes it as a key of [printers].
    EXPECT_EQ(settings.printers.at("terrace").target, "Terrace");

    // A file that is not there is no error: the application writes it later.
    const Settings missing = readSettingsFile(file("missing.conf"));
    // A missing file yields neither problems nor printers, yet file still names the path.
    EXPECT_THAT(missing.problems, IsEmpty());
    EXPECT_THAT(missing.printers, IsEmpty());
    EXPECT_EQ(missing.file, file("missing.conf"));
}

// The last line of a key counts, as for QSettings, also when an earlier one was broken.
TEST_F(SettingsFileTest, TheLastLineOfAKeyCounts) {
    // url and both printers appear twice, in two pairs of sections. bar goes from the unknown kind
    // fax to spooler, and kitchen goes the other way.
    writeText(dir / "till.conf",
              "[printers]\nbar=fax:1\nkitchen=spooler:Kitchen\n[General]\nurl=https://a/\n"
              "[printers]\nbar=spooler:Bar\nkitchen=fax:2\n[General]\nurl=https://b/\n");
    const Settings settings = readSettingsFile(file("till.conf"));
    EXPECT_EQ(settings.url, "https://b/");
    EXPECT_EQ(settings.printers.at("bar").target, "Bar");
    // The earlier broken bar line leaves no trace once a later line replaces it.
    EXPECT_EQ(settings.problemFor("bar"), std::nullopt);
    // The last kitchen line has an unknown kind, so kitchen gets no printer, and the earlier
    // spooler line does not stand in for it.
    EXPECT_EQ(settings.printers.count("kitchen"), 0u);
    // The problem is tied to the key and names it as section/key.
    EXPECT_THAT(settings.problemFor("kitchen").value_or(""),
                HasSubstr("printers/kitchen: unknown printer kind \"fax\""));
}

// A line that breaks the format makes the whole file count for nothing, so that no print goes to
// a printer that the file did not mean; every print says so.
TEST_F(SettingsFileTest, ABadLineTouchesEveryPrint) {
    writeText(dir / "till.conf",
              "[General]\nurl=https://pos.example.com/\n[printers]\nreceipt=spooler:Counter\n"
              "bar=spooler:Bar;1\n");
    const Settings settings = readSettingsFile(file("till.conf"));
    // url is absent too, not only the printers.
    EXPECT_EQ(settings.url, std::nullopt);
    EXPECT_THAT(settings.printers, IsEmpty());
    // kitchen is not in the file at all, yet gets the same message as the two roles that are,
    // because the file's error touches every print.
    for (const char* role : {"receipt", "bar", "kitchen"}) {
        EXPECT_EQ(settings.problemFor(role),
                  "The settings file \"" + file("till.conf") +
                      "\" has an error: line 5 has a ; in a value without quotes (quote the "
                      "value; a comment goes on a line of its own).")
            << role;
    }
}

// Only regular files up to maxSettingsFileSize are read; folders, FIFOs, devices, larger files and
// unreachable paths each give their own reason.
TEST_F(SettingsFileTest, ReadsOnlyRegularFilesUpToTheBound) {
    fs::create_directories(dir / "folder.conf");
    // The test expects the FIFO to be refused by its kind, with a message naming it a FIFO.
    ASSERT_EQ(::mkfifo((dir / "fifo.conf").c_str(), 0600), 0);
    // A file of exactly the bound is read, in one long line and in many short ones; a byte more
    // is refused unread.
    const std::string longLine = "url=" + std::string(maxSettingsFileSize - 5, 'x') + "\n";
    writeText(dir / "long_line.conf", longLine);
    // Built from 4-byte "a=1\n" lines as long as one more still fits.
    std::string manyLines;
    while (manyLines.size() + 4 <= maxSettingsFileSize)
        manyLines += "a=1\n";
    // Pads with empty lines up to the bound. If the bound were 10, the lines would stop at 8 bytes
    // (8 + 4 = 12 > 10) and 2 newlines would be added.
    manyLines += std::string(maxSettingsFileSize - manyLines.size(), '\n');
    writeText(dir / "many_lines.conf", manyLines);
    // One newline more than the bound.
    writeText(dir / "too_large.conf", manyLines + "\n");

    // url is dereferenced directly, since the read must succeed for this file of exactly the
    // bound.
    EXPECT_EQ(readSettingsFile(file("long_line.conf")).url->size(), maxSettingsFileSize - 5);
    EXPECT_THAT(readSettingsFile(file("many_lines.conf")).problems, IsEmpty());
    // Each path must give the settings-file message with this reason.
    const struct {
        std::string path;
        std::string problem;
    } cases[] = {
        {file("folder.conf"), "it is a folder"},
        {file("fifo.conf"), "it is a FIFO, not a regular file"},
        {"/dev/zero", "it is a device, not a regular file"},
        {file("too_large.conf"), "it is larger than 4 MiB"},
        {file("long_line.conf") + "/below", "it cannot be read (Not a directory)"},
    };
    // problemFor("receipt") stands for any role, since a refused file touches every print.
    for (const auto& c : cases) {
        EXPECT_EQ(readSettingsFile(c.path).problemFor("receipt"),
                  "The settings file \"" + c.path + "\" has an error: " + c.problem + ".")
            << c.path;
    }
}

// The system-wide file lies under the user's, key by key; each problem names its file, and a
// profiles file is found next to the settings file that names it.
TEST_F(SettingsFileTest, TheUsersFileLiesOverTheSystemFile) {
    // etc stands for the system folder and home for the user's.
    fs::create_directories(dir / "etc");
    fs::create_directories(dir / "home");
    // A profile file placed only next to the system settings file, which names it by a relative
    // path.
    writeText(dir / "etc" / "narrow.json",
              R"({"profiles": {"narrow": {"paperDots": 384, "columns": 32,
                  "codePages": {"17": "CP866"}}}})");
    // bar and terrace have the unknown kind fax. kitchen is bound to profile narrow in [profiles].
    writeText(dir / "etc" / "printchannel.conf",
              "[General]\nurl=https://system.example.com/\nprofiles=narrow.json\n"
              "[printers]\nreceipt=spooler:System\nkitchen=spooler:Kitchen\nbar=fax:1\n"
              "terrace=fax:2\n[profiles]\nkitchen=narrow\n");
    // Overrides receipt, fixes bar, and adds office with an unknown kind.
    writeText(dir / "home" / "printchannel.conf",
              "[printers]\nreceipt=spooler:Mine\nbar=spooler:Bar\noffice=fax:3\n");
    const std::string system = file("etc/printchannel.conf");
    const std::string user = file("home/printchannel.conf");

    // The user's path comes first, the system path second.
    const Settings settings = readLayeredSettings(user, system);
    // file is the user's path even though some values come from the system file.
    EXPECT_EQ(settings.file, user);
    // The user's file has no url, so the system one shows through.
    EXPECT_EQ(settings.url, "https://system.example.com/");
    EXPECT_EQ(settings.printers.at("receipt").target, "Mine");
    EXPECT_EQ(settings.printers.at("kitchen").target, "Kitchen");
    EXPECT_EQ(settings.printers.at("bar").target, "Bar");
    EXPECT_EQ(settings.problemFor("bar"), std::nullopt);  // the user's key hides the broken one
    // The profile comes from the system file's [profiles] section, and narrow.json is found in
    // etc, beside that file.
    EXPECT_EQ(settings.profileFor("kitchen").name(), "narrow");
    EXPECT_EQ(settings.problemFor("kitchen"), std::nullopt);
    // terrace exists only in the system file, so its problem names the system file.
    EXPECT_THAT(settings.problemFor("terrace").value_or(""),
                HasSubstr("\"" + system + "\" has an error: printers/terrace:"));
    // office exists only in the user's file, so its problem names that file.
    EXPECT_THAT(settings.problemFor("office").value_or(""),
                HasSubstr("\"" + user + "\" has an error: printers/office:"));

    // The user's file alone, when it holds every key.
    EXPECT_EQ(readLayeredSettings(user, {}).printers.count("kitchen"), 0u);
    // No user's file: the system file's settings.
    const Settings systemOnly = readLayeredSettings(file("home/none.conf"), system);
    // The user's path is missing, so the system file's receipt applies.
    EXPECT_EQ(systemOnly.printers.at("receipt").target, "System");
    // file still names the missing user's path.
    EXPECT_EQ(systemOnly.file, file("home/none.conf"));

    // A broken file touches every print and names itself; the other file's keys still count.
    writeText(dir / "etc" / "printchannel.conf", "[printers]\nreceipt=spooler:System\nbad\n");
    const Settings brokenSystem = readLayeredSettings(user, system);
    // The user's file is still read, so its bar stays.
    EXPECT_EQ(brokenSystem.printers.at("bar").target, "Bar");
    // bar itself is fine, yet it carries the system file's error, naming that file.
    EXPECT_EQ(brokenSystem.problemFor("bar"),
              "The settings file \"" + system +
                  "\" has an error: line 3 is neither a [section] nor a key=value line.");
    // The user's file is now broken and the system path is missing; the problem must name the
    // user's file.
    writeText(dir / "home" / "printchannel.conf", "[printers\n");
    EXPECT_THAT(readLayeredSettings(user, file("etc/none.conf")).problemFor("bar").value_or(""),
                HasSubstr("\"" + user + "\" has an error: line 1 is neither"));
}

// Each case writes one key into a file and compares the whole file byte for byte. The replaced
// line loses its indentation and blanks around "=" and is quoted as needed. A new key goes after
// the section's last key, before blank and comment lines, and a new section is added after one
// empty line.
TEST_F(SettingsFileTest, WritesOneKeyAndKeepsEveryOtherLine) {
    const struct {
        std::string name;
        std::string before;
        std::string section, key, value;
        std::string after;
    } cases[] = {
        {"replaces the key's line",
         "; terminal 4\n[General]\nurl=https://a/\n\n[printers]\n# the bar\n  bar = spooler:Old\n"
         "kitchen=spooler:K\n",
         "printers", "bar", "spooler:Bar;1",
         "; terminal 4\n[General]\nurl=https://a/\n\n[printers]\n# the bar\nbar=\"spooler:Bar;1\"\n"
         "kitchen=spooler:K\n"},
        {"adds it after the section's last key",
         "[printers]\nreceipt=spooler:A\n\n; profiles\n[profiles]\nkitchen=58mm\n", "printers",
         "kitchen", "spooler:K",
         "[printers]\nreceipt=spooler:A\nkitchen=spooler:K\n\n; profiles\n[profiles]\n"
         "kitchen=58mm\n"},
        {"adds it under a section without keys", "[printers]\n[profiles]\n", "printers", "bar",
         "spooler:B", "[printers]\nbar=spooler:B\n[profiles]\n"},
        {"adds the section at the end", "[General]\nurl=https://a/\n", "printers", "bar",
         "spooler:B", "[General]\nurl=https://a/\n\n[printers]\nbar=spooler:B\n"},
        {"writes General keys as the application did", "", "General", "url",
         "https://pos.example.com/?t=Front%20Desk",
         "[General]\nurl=\"https://pos.example.com/?t=Front%20Desk\"\n"},
        {"takes the keys before any section for General", "url=https://a/\n[printers]\n",
         "General", "url", "https://b/", "url=https://b/\n[printers]\n"},
        {"replaces the last line of a key given twice", "[printers]\nbar=a\n[printers]\nbar=b\n",
         "printers", "bar", "c", "[printers]\nbar=a\n[printers]\nbar=c\n"},
        {"keeps the byte order mark and CRLF",
         "\xEF\xBB\xBF[printers]\r\nbar=a\r\n", "printers", "kitchen", "b",
         "\xEF\xBB\xBF[printers]\r\nbar=a\r\nkitchen=b\r\n"},
        {"a last line without a line break", "[printers]\nbar=a", "printers", "kitchen", "b",
         "[printers]\nbar=a\nkitchen=b"},
        {"a new section after a last line without a line break", "[printers]\nbar=a", "profiles",
         "bar", "58mm", "[printers]\nbar=a\n\n[profiles]\nbar=58mm\n"},
    };
    // The same file is reused; writeText truncates it to each case's starting text.
    for (const auto& c : cases) {
        writeText(dir / "till.conf", c.before);
        // nullopt means the write succeeded.
        EXPECT_EQ(writeSetting(file("till.conf"), c.section, c.key, c.value), std::nullopt)
            << c.name;
        EXPECT_EQ(readText(dir / "till.conf"), c.after) << c.name;
    }
}

// What the writer writes, the reader reads back the same, whatever the text.
TEST_F(SettingsFileTest, WrittenValuesReadBackTheSame) {
    // Both keys are rewritten for every text in turn, so each write replaces the line the previous
    // one left.
    const std::string path = file("till.conf");
    // The comment and receipt lines must survive every rewrite.
    writeText(path, "; kept\n[printers]\nreceipt=spooler:Counter\n");
    for (const std::string& text : std::vector<std::string>{
             "Bar;1", "a,b", "Кухня №1", " lead", "trail ", "quote\"d", "back\\slash", "#hash",
          "x=y", "@x", "@String(x)", "tab\tand\nline", "\x01" "7", std::string(300, 'q')}) {
        // ASSERT, so a failed write stops the test before the read-back checks run.
        ASSERT_EQ(writeSetting(path, "printers", "bar", "spooler:" + text), std::nullopt);
        ASSERT_EQ(writeSetting(path, "General", "url", text), std::nullopt);
        const Settings settings = readSettingsFile(path);
        EXPECT_THAT(settings.problems, IsEmpty()) << text;
        // target drops the "spooler:" that was added on writing, leaving the text as it was.
        EXPECT_EQ(settings.printers.at("bar").target, text);
        EXPECT_EQ(settings.url, text);
        // The key that was never written stays as it was.
        EXPECT_EQ(settings.printers.at("receipt").target, "Counter");
    }
    // After all the rewrites the file still begins with its original lines, unchanged.
    EXPECT_TRUE(readText(path).starts_with("; kept\n[printers]\nreceipt=spooler:Counter\n"));
}

// The writer makes missing folders, keeps the file's permission bits, puts a new file in the old
// one's place, leaves no other file behind, and writes through a symbolic link.
TEST_F(SettingsFileTest, ReplacesTheFileAtOnceWithItsPermissions) {
    // A missing folder is made.
    const std::string path = file("a/b/till.conf");
    ASSERT_EQ(writeSetting(path, "printers", "bar", "spooler:Bar"), std::nullopt);
    // A new file gets only the section and the key.
    EXPECT_EQ(readText(path), "[printers]\nbar=spooler:Bar\n");

    // A mode unlikely to be a new file's default, so keeping it is shown.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_EQ(writeSetting(path, "printers", "kitchen", "spooler:K"), std::nullopt);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // A new inode means a new file was put in the old one's place rather than the old one being
    // rewritten.
    EXPECT_NE(info.st_ino, before.st_ino);  // a new file took the old one's place
    // Nothing is left beside it.
    std::vector<std::string> names;
    // Only till.conf may be found, so no other file is left beside it after the write.
    for (const auto& entry : fs::directory_iterator(dir / "a" / "b"))
        names.push_back(entry.path().filename().string());
    EXPECT_THAT(names, ElementsAre("till.conf"));

    // A link stays a link, and the file it points to gets the key.
    fs::create_symlink(path, dir / "link.conf");
    // The key is written through the link's path.
    ASSERT_EQ(writeSetting(file("link.conf"), "printers", "bar", "spooler:New"), std::nullopt);
    // The link was not replaced by a regular file.
    EXPECT_TRUE(fs::is_symlink(dir / "link.conf"));
    // bar is replaced on its own line in the file the link points to, and kitchen stays after it.
    EXPECT_EQ(readText(path), "[printers]\nbar=spooler:New\nkitchen=spooler:K\n");
}

// Each failed write returns a message with the path and the reason, and the file is left as it
// was.
TEST_F(SettingsFileTest, SaysWhyItCannotWrite) {
    writeText(dir / "broken.conf", "[printers]\nbar=spooler:Bar;1\n");
    fs::create_directories(dir / "folder.conf");
    // A regular file used below as if it were a folder.
    writeText(dir / "plain", "");
    const struct {
        std::string path;
        std::string problem;
    } cases[] = {
        {file("broken.conf"),
         "line 2 has a ; in a value without quotes (quote the value; a comment goes on a line of "
         "its own)"},
        {file("folder.conf"), "it is a folder"},
        {file("plain/till.conf"), "it cannot be read (Not a directory)"},
    };
    // StartsWith, because the message may go on after the reason.
    for (const auto& c : cases) {
        EXPECT_THAT(writeSetting(c.path, "printers", "kitchen", "spooler:K").value_or(""),
                    ::testing::StartsWith("cannot write \"" + c.path + "\": " + c.problem))
            << c.path;
    }
    // A file that could not be read as its writer meant stays as it is.
    EXPECT_EQ(readText(dir / "broken.conf"), "[printers]\nbar=spooler:Bar;1\n");
}

}  // namespace
}  // namespace printchannel
