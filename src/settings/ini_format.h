#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace printchannel {

// The one format of the settings file, for the application and the command-line tool alike. It
// reads every file that QSettings (IniFormat, Qt 6) writes with text values, as QSettings reads it,
// and is stricter than QSettings where a hand-written line could be taken two ways:
// - UTF-8 text, a UTF-8 byte order mark at the start skipped; lines end in LF, CRLF or CR; no limit
//   on a line's length. An indented line is a line of its own, never the continuation of one.
// - Blank lines, and comment lines whose first non-blank character is ';' or '#'.
// - `[name]`: a section; the lines before the first one are in "General", as is `[General]` (any
//   case) and `[%General]`. Blanks around the name are dropped, nothing may follow the ']'.
// - `key=value`: blanks (space, tab) around the key and the value are dropped. Keys and section
//   names undo QSettings' escapes: %XX and %UXXXX are characters, '\' is '/'.
// - A value that starts with '"' is quoted: it ends at the next '"' that no '\' escapes, and
//   nothing may follow that quote. Quoted or not, a value takes the escapes \a \b \f \n \r \t \v
//   \" \' \? \\, \xH... (hex) and \O... (octal, \0 among them) up to U+FFFF; any other escape is
//   an error. A value without quotes is plain text besides its escapes: ',' '#' '=' are
//   characters (QSettings makes a list of a value with commas, which the application used to join
//   with ',' again), but a '"' or a ';' in it is an error: QSettings ends the value at an unquoted
//   ';' and other readers keep it, so only quotes can say which is meant.
// - The value marks of QSettings are undone: `@@x` is "@x", `@String(x)` is "x".
// - A key given twice in a section (the section may be given twice too): the last line wins.
// - Any other line is an error of the whole file, so that no value is taken from a file that
//   cannot be read as its writer meant.

// One line of a settings file.
struct IniLine {
    enum class Kind { blank, comment, section, entry };

    Kind kind = Kind::blank;
    std::size_t number = 0;      // counted from 1
    std::size_t begin = 0;       // offset of its first byte in the text
    std::size_t contentEnd = 0;  // offset of its line break (or of the text's end)
    std::size_t end = 0;         // offset past its line break
    std::string section;         // the section it opens or lies in ("General" before any)
    std::string key;             // an entry's key, unescaped
    std::string value;           // an entry's value, unquoted and unescaped
};

// Reads `text` in one pass, handing each line to `visit` as it goes (nothing is kept, so a large
// file costs no more than its text). The first error in words, such as "line 3 is neither a
// [section] nor a key=value line", when there is one: the lines before it have been handed over.
std::optional<std::string> readIniText(std::string_view text,
                                       const std::function<void(const IniLine&)>& visit);

// The line break of the text's first line ("\n" when it has none): the one for added lines.
std::string lineBreakOf(std::string_view text);

// The section name that a [name] line gives, as readIniText names sections: "General" for
// "General" in any case and for "%General".
std::string iniSectionName(std::string_view written);

// The text after "key=" that reads back as `value` (UTF-8), written as QSettings writes a text:
// quoted when it holds ';', ',', '=' or '#' or starts or ends with a space; '"', '\' and control
// characters escaped; one that starts with '@' gets a second one; one with a NUL character is
// written @String(...).
std::string iniValueText(std::string_view value);

// A key or section name (UTF-8) as QSettings writes it: letters, digits, '_', '-' and '.' as they
// are, '/' as '\', any other character as %XX or %UXXXX.
std::string iniKeyText(std::string_view key);

// Whether `text` is well-formed UTF-8.
bool isUtf8(std::string_view text);

}  // namespace printchannel
