#include "receipt/printer_profile.h"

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
    const struct {
        const char* name;
        int paperDots, columns;
        TextEncoding encoding;
        const char* startCodePage;
    } expected[] = {
        {"default", 576, 48, TextEncoding::single, "CP866"},
        {"80mm-auto", 576, 48, TextEncoding::automatic, "CP866"},
        {"58mm", 384, 32, TextEncoding::single, "CP866"},
        {"58mm-auto", 384, 32, TextEncoding::automatic, "CP866"},
    };
    ASSERT_EQ(profiles.all().size(), std::size(expected));
    for (const auto& e : expected) {
        const PrinterProfile& profile = profiles.find(e.name);
        EXPECT_EQ(profile.name(), e.name);
        EXPECT_EQ(profile.paperDots(), e.paperDots) << e.name;
        EXPECT_EQ(profile.columns(), e.columns) << e.name;
        EXPECT_EQ(profile.encoding(), e.encoding) << e.name;
        EXPECT_EQ(profile.startCodePage(), e.startCodePage) << e.name;
        EXPECT_EQ(profile.codePageNumber("CP866"), 17) << e.name;
    }
    // The numbers of the common ESC/POS table.
    const PrinterProfile& automatic = profiles.find("80mm-auto");
    const std::vector<CodePage> codePages{{17, "CP866"},  {13, "CP857"},  {0, "CP437"},
                                          {2, "CP850"},   {19, "CP858"},  {18, "CP852"},
                                          {16, "CP1252"}, {46, "CP1251"}, {48, "CP1254"}};
    EXPECT_EQ(automatic.codePages(), codePages);
    EXPECT_EQ(profiles.find("58mm-auto").codePages(), codePages);
    EXPECT_EQ(&PrinterProfile::loadDefault(), &profiles.find("default"));
    EXPECT_EQ(*automatic.codePageName(13), "CP857");
    EXPECT_EQ(automatic.codePageName(1), nullptr);
}

TEST(PrinterProfiles, UnknownNameIsNamed) {
    EXPECT_THAT([] { PrinterProfiles::builtIn().find("nosuch"); },
                ThrowsMessage<PrinterProfileError>(
                    StrEq("There is no printer profile 'nosuch'; the profiles are: default, "
                          "80mm-auto, 58mm, 58mm-auto")));
}

class UserProfilesFile : public testing::Test {
protected:
    void TearDown() override { fs::remove(file); }
    void write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    std::string failure() {
        try {
            PrinterProfiles::withUserFile(file);
        } catch (const PrinterProfileError& error) {
            return error.what();
        }
        return "no failure";
    }

    const fs::path file =
        fs::temp_directory_path() / ("printchannel_profiles_" + std::to_string(::getpid()));
};

TEST_F(UserProfilesFile, ItsProfilesJoinTheBuiltInOnes) {
    write(R"({"profiles": {"kitchen": {"paperDots": 384, "columns": 32, "encoding": "auto",
             "codePages": {"13": "CP857", "17": "CP866"}}}})");
    const PrinterProfiles profiles = PrinterProfiles::withUserFile(file);
    EXPECT_EQ(profiles.all().size(), PrinterProfiles::builtIn().all().size() + 1);
    const PrinterProfile& kitchen = profiles.find("kitchen");
    EXPECT_EQ(kitchen.paperDots(), 384);
    EXPECT_EQ(kitchen.startCodePage(), "CP857");
    EXPECT_EQ(profiles.find("58mm").columns(), 32);
}

TEST_F(UserProfilesFile, FailuresNameTheFileAndWhatIsWrong) {
    const std::string named = "The printer profiles file '" + file.string() + "'";
    const struct {
        const char* text;
        std::string message;
    } cases[] = {
        {R"({"profiles": {"58mm": {"codePages": {"17": "CP866"}}}})",
         named + ": The printer profile '58mm' is given twice"},
        {R"({"profiles": {"a": {"codePages": {"17": "CP866"}}, "a": {"codePages": {"0": "CP437"}}}})",
         named + ": The printer profile 'a' is given twice"},
        {R"({"profiles": {"a": {"codePages": {}}}})",
         named + ": The printer profile 'a' is not initialised: it has no code pages"},
        {R"({"printers": {}})", named + ": The printer capabilities hold no \"profiles\" object"},
    };
    for (const auto& c : cases) {
        write(c.text);
        EXPECT_EQ(failure(), c.message) << c.text;
    }
    write(R"({"profiles": )");
    EXPECT_THAT(failure(), HasSubstr(named + " is not valid JSON: "));
    fs::remove(file);
    EXPECT_EQ(failure(), "Cannot read the printer profiles file '" + file.string() +
                             "': No such file or directory");
}

}  // namespace
}  // namespace printchannel
