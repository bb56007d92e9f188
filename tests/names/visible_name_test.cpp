// Names from outside as the user is shown them: what could make one name pose as another is
// written out, everything else stays as it is.
#include <string>

#include <gtest/gtest.h>

#include "names/visible_name.h"

namespace {

// what labels a failing case, name is the raw bytes given, and shown is the text expected back.
struct Case {
    const char* what;
    std::string name;
    std::string shown;
};

// Each written-out character takes the form ⟨U+XXXX⟩ with at least four hex digits (U+E0041 gets
// five); the ⟨ bracket itself is written out so a name cannot fake that form; each byte that is
// not valid UTF-8, overlong ones included, becomes one U+FFFD; a plain space is written out only
// at either end.
TEST(VisibleName, WritesOutWhatCouldMakeANamePoseAsAnother) {
    const Case cases[] = {
        {"plain names stay", "Kitchen", "Kitchen"},
        {"letters of any script stay", "Kassa Qəbz Плов 厨房", "Kassa Qəbz Плов 厨房"},
        {"inner spaces stay", "Bar Printer 2", "Bar Printer 2"},
        {"bidi override", "Bar\u202EnehctiK", "Bar⟨U+202E⟩nehctiK"},
        {"zero-width space at the end", "Kitchen\u200B", "Kitchen⟨U+200B⟩"},
        {"isolates and marks", "\u2066A\u2069\u200F", "⟨U+2066⟩A⟨U+2069⟩⟨U+200F⟩"},
        {"joiners and the byte order mark", "K\u200Ditchen\uFEFF", "K⟨U+200D⟩itchen⟨U+FEFF⟩"},
        {"soft hyphen", "Kit\u00ADchen", "Kit⟨U+00AD⟩chen"},
        {"control characters", "Bar\nKitchen\t\x7F", "Bar⟨U+000A⟩Kitchen⟨U+0009⟩⟨U+007F⟩"},
        {"spaces other than the plain one", "Bar\u00A0\u3000", "Bar⟨U+00A0⟩⟨U+3000⟩"},
        {"a plain space at either end", " Kitchen ", "⟨U+0020⟩Kitchen⟨U+0020⟩"},
        {"invisible fillers", "\u3164\u115F", "⟨U+3164⟩⟨U+115F⟩"},
        {"variation selectors and tags", "A\uFE0F\U000E0041", "A⟨U+FE0F⟩⟨U+E0041⟩"},
        {"the form's own bracket", "Bar⟨U+202E⟩", "Bar⟨U+27E8⟩U+202E⟩"},
        {"bytes that are not UTF-8", "Bar\xFF\xC3", "Bar\uFFFD\uFFFD"},
        {"an overlong encoding", "A\xC0\xAF", "A\uFFFD\uFFFD"},
        {"nothing", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(printchannel::visibleName(c.name), c.shown) << c.what;
}

// If these pairs were still shown the same, one printer could be passed off as the other.
TEST(VisibleName, NamesThatLookedAlikeNoLongerDo) {
    EXPECT_NE(printchannel::visibleName("Kitchen\u200B"), printchannel::visibleName("Kitchen"));
    EXPECT_NE(printchannel::visibleName("Bar\u202EnehctiK"), printchannel::visibleName("BarKitchen"));
}

}  // namespace
