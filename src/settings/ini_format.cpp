/*
 * Reads and writes INI text in the form QSettings uses. readIniText splits the text into lines,
 * and readLine sorts each one into blank, comment, section or entry and undoes the escapes in its
 * key and value. The visitor gets one IniLine per line, with its section, key, value and byte
 * offsets. Reading stops at the first broken line and reports its number and the problem in words.
 * iniSectionName, iniKeyText and iniValueText turn names and values into the escaped forms
 * QSettings writes, or back.
 */
#include "settings/ini_format.h"

#include <algorithm>
#include <cstdint>

#include "receipt/utf8_decoder.h"

namespace printchannel {

namespace {

// Only space and tab count as blanks; readIniText has already cut off the line break.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The value of `c` as a digit of `base` (8 or 16), or -1.
int digitValue(char c, int base) {
    // Example: 'f' is 15 in base 16 but -1 in base 8, and '9' is -1 in base 8.
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

// The second text must already be lower case. Only ASCII letters of the first are folded.
bool equalsIgnoringCase(std::string_view text, std::string_view lowerCase) {
    if (text.size() != lowerCase.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerCase[i])
            return false;
    }
    return true;
}

// Writes 1 to 4 bytes by range. Example: U+00E9 gives 0xC3 0xA9. Callers pass no surrogate and
// nothing above U+10FFFF.
void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

bool isSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

constexpr char hexDigits[] = "0123456789ABCDEF";

// Fixed-width upper-case hex, filled from the last digit; higher digits are dropped. Example:
// hexText(9, 2) is "09".
std::string hexText(unsigned value, int digits) {
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = hexDigits[value & 0xF];
    return text;
}

// A number in lower-case hex without leading zeros, as QSettings writes \x escapes.
std::string lowerHex(unsigned value) {
    // Example: 0 gives "0", and 0x1B gives "1b".
    std::string text;
    do {
        text.insert(text.begin(), "0123456789abcdef"[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return text;
}

// A key or section name with QSettings' escapes undone: '\' is '/', %XX and %UXXXX are the
// characters of those numbers (two %UXXXX of a surrogate pair one character); a '%' that starts
// no such escape is itself.
std::string unescapedKey(std::string_view key) {
    // Example: a\b%20c reads as "a/b c", %U00E9 reads as é, and %zz keeps its '%' and goes on with
    // "zz".
    std::string result;
    result.reserve(key.size());
    std::size_t i = 0;
    // Reads exactly `digits` hex digits starting at `at`. It gives nullopt when the key ends first
    // or any of them is not hex.
    const auto hexUnit = [&](std::size_t at, std::size_t digits) -> std::optional<char32_t> {
        if (at + digits > key.size())
            return std::nullopt;
        char32_t unit = 0;
        for (std::size_t j = at; j < at + digits; ++j) {
            const int digit = digitValue(key[j], 16);
            if (digit < 0)
                return std::nullopt;
            unit = unit * 16 + static_cast<char32_t>(digit);
        }
        return unit;
    };
    while (i < key.size()) {
        const char c = key[i];
        if (c == '\\') {
            result += '/';
            ++i;
            continue;
        }
        // A '%' in the last byte has nothing after it to escape, so it stays as it is.
        if (c != '%' || i + 1 == key.size()) {
            result += c;
            ++i;
            continue;
        }
        // %U takes four digits after the U, and a plain % takes two; %41 is 'A'.
        const bool wide = key[i + 1] == 'U';
        const std::size_t digits = wide ? 4 : 2;
        const std::optional<char32_t> unit = hexUnit(i + (wide ? 2 : 1), digits);
        if (!unit) {
            result += '%';
            ++i;
            continue;
        }
        i += (wide ? 2 : 1) + digits;
        char32_t codePoint = *unit;
        if (isSurrogate(codePoint)) {
            // QSettings writes a character beyond U+FFFF as the %U escapes of its two halves.
            const std::optional<char32_t> low =
                i + 1 < key.size() && key[i] == '%' && key[i + 1] == 'U' ? hexUnit(i + 2, 4)
                                                                         : std::nullopt;
            // Only a high half followed by a %U low half joins into one character. Example:
            // %UD83D%UDE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. Any other surrogate
            // becomes U+FFFD.
            if (codePoint < 0xDC00 && low && *low >= 0xDC00 && *low <= 0xDFFF) {
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (*low - 0xDC00);
                // Skips the second escape: the '%', the 'U' and four digits.
                i += 6;
            } else {
                codePoint = 0xFFFD;
            }
        }
        appendUtf8(result, codePoint);
    }
    return result;
}

// Reads the escape at value[i] (a '\') into `out` and moves i past it; the problem in words when
// it is none of the escapes that values take.
std::optional<std::string> readEscape(std::string_view value, std::size_t& i, std::string& out) {
    // A '\' as the last byte is an error. Otherwise i moves past the backslash and its letter.
    if (i + 1 >= value.size())
        return "ends in a \\ that escapes nothing";
    const char c = value[i + 1];
    i += 2;
    switch (c) {
        case 'a':
            out += '\a';
            return std::nullopt;
        case 'b':
            out += '\b';
            return std::nullopt;
        case 'f':
            out += '\f';
            return std::nullopt;
        case 'n':
            out += '\n';
            return std::nullopt;
        case 'r':
            out += '\r';
            return std::nullopt;
        case 't':
            out += '\t';
            return std::nullopt;
        case 'v':
            out += '\v';
            return std::nullopt;
        case '"':
        case '\'':
        case '?':
        case '\\':
            out += c;
            return std::nullopt;
        default:
            break;
    }
    // Anything other than x or an octal digit is refused, and a printable one is named in the
    // message.
    const int base = c == 'x' ? 16 : 8;
    if (c != 'x' && digitValue(c, 8) < 0) {
        if (c > ' ' && c < 0x7F)
            return std::string("has an unknown escape \\") + c + " (a backslash is written \\\\)";
        return "has an unknown escape (a backslash is written \\\\)";
    }
    // QSettings writes \x with as few digits as the number needs, and escapes a digit that
    // follows one, so the digits run on as far as they go.
    std::uint32_t number = c == 'x' ? 0 : static_cast<std::uint32_t>(c - '0');
    std::size_t digits = c == 'x' ? 0 : 1;
    // Octal counts its first digit from the letter, while hex starts from nothing, so \x41 and
    // \101 both give 65. The value is checked after each digit, so a long run stops as soon as it
    // passes 0xFFFF.
    for (int digit; i < value.size() && (digit = digitValue(value[i], base)) >= 0; ++i, ++digits) {
        number = number * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
        if (number > 0xFFFF)
            return "has an escape beyond \\xFFFF";
    }
    // Only \x can end with no digits, since octal has already counted one.
    if (digits == 0)
        return "has an escape \\x without hex digits";
    // A lone surrogate half has no UTF-8 form, so it is refused.
    if (isSurrogate(number))
        return "has an escape of half a character (\\x" + hexText(number, 4) + ")";
    appendUtf8(out, number);
    return std::nullopt;
}

// Reads a value (without the blanks around it) into `out`; the problem in words when it breaks
// the rules.
std::optional<std::string> readValue(std::string_view text, std::string& out) {
    out.reserve(text.size());
    // A quoted value runs to the first unescaped quote, which must be its last byte. Inside the
    // quotes, ';', ',' and '=' are plain text.
    if (!text.empty() && text.front() == '"') {
        std::size_t i = 1;
        for (;;) {
            if (i >= text.size())
                return "has a quote that does not close";
            const char c = text[i];
            if (c == '"')
                break;
            if (c == '\\') {
                if (std::optional<std::string> problem = readEscape(text, i, out))
                    return problem;
                continue;
            }
            out += c;
            ++i;
        }
        if (i + 1 != text.size())
            return "has text after the closing quote of its value";
    } else {
        // Without quotes a value may not hold '"' or ';', so a comment after a value is an error
        // rather than being dropped.
        for (std::size_t i = 0; i < text.size();) {
            const char c = text[i];
            if (c == '\\') {
                if (std::optional<std::string> problem = readEscape(text, i, out))
                    return problem;
                continue;
            }
            if (c == '"')
                return "has a \" inside a value (a value in quotes starts with one; a quote in "
                       "it is written \\\")";
            if (c == ';')
                return "has a ; in a value without quotes (quote the value; a comment goes on a "
                       "line of its own)";
            out += c;
            ++i;
        }
    }
    // QSettings marks a text that starts with '@' with a second one, and writes a text with a NUL
    // character as @String(...).
    if (out.starts_with("@String(") && out.ends_with(')'))
        out = out.substr(8, out.size() - 9);
    else if (out.starts_with("@@"))
        out.erase(0, 1);
    return std::nullopt;
}

// Reads one line (without its line break) into `line`; the problem in words when it breaks the
// rules. `section` is the section that the line lies in, and becomes the one it opens.
std::optional<std::string> readLine(std::string_view text, std::string& section, IniLine& line) {
    // The UTF-8 check comes before every other rule, so its problem is the one reported.
    if (!isUtf8(text))
        return "is not UTF-8 text";
    const std::string_view content = trimmed(text);
    // Every line, blank and comment lines included, carries the section it lies in.
    line.section = section;
    if (content.empty()) {
        line.kind = IniLine::Kind::blank;
        return std::nullopt;
    }
    if (content.front() == ';' || content.front() == '#') {
        line.kind = IniLine::Kind::comment;
        return std::nullopt;
    }
    static const std::string neither = "is neither a [section] nor a key=value line";
    // After trimming, a section line is '[', a name and ']'. The name may not be empty or contain
    // another ']'. Example: "[ Printer ]" opens Printer.
    if (content.front() == '[') {
        if (content.back() != ']')
            return neither;
        const std::string_view name = trimmed(content.substr(1, content.size() - 2));
        if (name.empty() || name.find(']') != std::string_view::npos)
            return neither;
        section = iniSectionName(name);
        line.kind = IniLine::Kind::section;
        line.section = section;
        return std::nullopt;
    }
    // The key ends at the first '='. Later ones belong to the value, so a=b=c gives key a and
    // value b=c.
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos)
        return neither;
    const std::string_view key = trimmed(content.substr(0, equals));
    if (key.empty())
        return neither;
    line.kind = IniLine::Kind::entry;
    // key and value are set only for entries; readIniText clears them before each line.
    line.key = unescapedKey(key);
    return readValue(trimmed(content.substr(equals + 1)), line.value);
}

}  // namespace

// ASCII bytes skip the decoder. Anything decodeUtf8 rejects (overlong, surrogate, cut off) makes
// the text not UTF-8. Empty text counts as UTF-8.
bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const DecodedCodePoint decoded = decodeUtf8(text, i);
        if (decoded.codePoint == invalidCodePoint)
            return false;
        i += decoded.length;
    }
    return true;
}

// Example: GENERAL and %General both give "General". Any other name is unescaped like a key.
std::string iniSectionName(std::string_view written) {
    // QSettings writes the keys without a section under [General], and a section of its own
    // that is named General as [%General]; both are the same keys here.
    if (equalsIgnoringCase(written, "general") || equalsIgnoringCase(written, "%general"))
        return "General";
    return unescapedKey(written);
}

std::optional<std::string> readIniText(std::string_view text,
                                       const std::function<void(const IniLine&)>& visit) {
    // Lines before the first section line belong to General.
    std::string section = "General";
    IniLine line;
    // A UTF-8 byte order mark is skipped, but offsets still count from the start of the text, so
    // the first line then begins at 3.
    line.end = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    // Every line counts toward the line number. Text ending in a line break has no empty last
    // line, and empty text visits nothing.
    for (line.number = 1; line.end < text.size(); ++line.number) {
        line.begin = line.end;
        // CRLF is one break, and a lone CR or LF is one each. Example: "a\r\n\rb" gives the lines
        // a, an empty line, and b.
        line.contentEnd = std::min(text.find_first_of("\r\n", line.begin), text.size());
        line.end = line.contentEnd;
        if (line.end < text.size()) {
            const bool crlf =
                text[line.end] == '\r' && line.end + 1 < text.size() && text[line.end + 1] == '\n';
            line.end += crlf ? 2 : 1;
        }
        line.key.clear();
        line.value.clear();
        // The visitor sees only the lines before the first problem.
        if (std::optional<std::string> problem =
                readLine(text.substr(line.begin, line.contentEnd - line.begin), section, line))
            return "line " + std::to_string(line.number) + " " + *problem;
        visit(line);
    }
    return std::nullopt;
}

// The first line break in the text decides; text with none gets "\n".
std::string lineBreakOf(std::string_view text) {
    const std::size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos || text[at] == '\n')
        return "\n";
    return text.substr(at, 2) == "\r\n" ? "\r\n" : "\r";
}

// This is the reverse of readValue: a value holding NUL is wrapped in @String(...), and one
// starting with '@' gets a second '@'.
std::string iniValueText(std::string_view value) {
    std::string text;
    if (value.find('\0') != std::string_view::npos)
        text = "@String(" + std::string(value) + ")";
    else if (value.starts_with('@'))
        text = "@" + std::string(value);
    else
        text = value;

    std::string out;
    out.reserve(text.size() + 2);
    bool quoted = false;
    // After \0 and \xN a hex digit would join the number, so it is escaped as well.
    bool escapeHexDigit = false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Any one of these characters makes the whole value quoted, and the characters themselves
        // are written as they are.
        if (c == ';' || c == ',' || c == '=' || c == '#')
            quoted = true;
        // Escaping keeps a digit from joining the escape before it: byte 0x1B followed by '1' is
        // written \x1b\x31, since \x1b1 would read back as 0x1B1. The flag stays set through a run
        // of such digits.
        if (escapeHexDigit && digitValue(c, 16) >= 0) {
            out += "\\x" + lowerHex(byte);
            continue;
        }
        escapeHexDigit = false;
        switch (c) {
            case '\0':
                out += "\\0";
                escapeHexDigit = true;
                break;
            case '\a':
                out += "\\a";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\v':
                out += "\\v";
                break;
            case '"':
            case '\\':
                out += '\\';
                out += c;
                break;
            default:
                // Other control bytes become \x escapes. Bytes from 0x80 up, UTF-8 included, pass
                // through unchanged.
                if (byte <= 0x1F || byte == 0x7F) {
                    out += "\\x" + lowerHex(byte);
                    escapeHexDigit = true;
                } else {
                    out += c;  // UTF-8 as it is
                }
        }
    }
    // Quoting keeps leading and trailing spaces, which reading would otherwise trim away.
    if (quoted || (!out.empty() && (out.front() == ' ' || out.back() == ' ')))
        return "\"" + out + "\"";
    return out;
}

// Letters, digits, '_', '-' and '.' stay as they are, and '/' becomes '\'. Any other character
// becomes %XX up to U+00FF and %UXXXX above it, in upper-case hex: a space gives %20 and é gives
// %E9.
std::string iniKeyText(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    const auto escapeUnit = [&](char32_t unit) {
        out += unit <= 0xFF ? "%" : "%U";
        out += hexText(unit, unit <= 0xFF ? 2 : 4);
    };
    for (std::size_t i = 0; i < key.size();) {
        const char c = key[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '_' || c == '-' || c == '.') {
            out += c;
            ++i;
            continue;
        }
        if (c == '/') {
            out += '\\';
            ++i;
            continue;
        }
        const DecodedCodePoint decoded = decodeUtf8(key, i);
        // Malformed bytes become U+FFFD, one byte at a time.
        const char32_t codePoint =
            decoded.codePoint == invalidCodePoint ? char32_t{0xFFFD} : decoded.codePoint;
        i += decoded.length;
        // A character beyond U+FFFF becomes the two %U escapes of its surrogate halves, which
        // unescapedKey joins again. Example: U+1F600 gives %UD83D%UDE00.
        if (codePoint >= 0x10000) {
            escapeUnit(0xD800 + ((codePoint - 0x10000) >> 10));
            escapeUnit(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        } else {
            escapeUnit(codePoint);
        }
    }
    return out;
}

}  // namespace printchannel
