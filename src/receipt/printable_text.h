#pragma once

#include <string>
#include <string_view>

namespace printchannel {

// A text from a web page made ready for a printer's code pages: composed to Unicode NFC (an "e"
// followed by U+0301 becomes the one "é" that code pages hold), with the characters that print
// nothing dropped: the soft hyphen (U+00AD), the zero-width space, non-joiner and joiner
// (U+200B-U+200D) and the variation selectors (U+FE00-U+FE0F, U+E0100-U+E01EF). Malformed UTF-8
// is kept as it is, for the encoders to print as "?". A text without any of these comes back
// unchanged; pure ASCII is returned at once.
std::string makePrintable(std::string_view utf8Text);

// The same into `out`, whose room is reused.
void makePrintable(std::string_view utf8Text, std::string& out);

// Whether `codePoint` is one of the spaces that number formats put between digits and signs
// (U+00A0, U+2007, U+2009, U+202F): the encoders print a plain space for it where the code page
// in force lacks it.
constexpr bool isNumberSpace(char32_t codePoint) {
    return codePoint == U'\u00A0' || codePoint == U'\u2007' || codePoint == U'\u2009' ||
           codePoint == U'\u202F';
}

// Whether this build composes texts to NFC (a build without a Unicode library prints an "e" and
// a combining accent as they come).
bool composesUnicode();

}  // namespace printchannel
