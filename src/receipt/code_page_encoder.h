#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "receipt/encoded_text.h"
#include "receipt/printer_profile.h"
#include "receipt/text_encoder.h"

namespace printchannel {

// Encodes texts for a printer with several code pages: each character prints from a code page of
// the profile that has it, and the text switches tables (ESC t) only where its next character is
// missing from the table in force. When it must switch, it takes the table that prints the most of
// the characters that follow, in the profile's order where two print as many. A character that no
// table has is spelled out as the single encoding does (ə → e, ₼ → AZN), anything else prints
// "?".
class CodePageEncoder {
public:
    // Uses the profile's code pages in its order; those without a table are passed over.
    explicit CodePageEncoder(const PrinterProfile& profile);

    // Replaces `out` with the encoding of `utf8Text`; control characters are treated as asked.
    void encode(std::string_view utf8Text, EncodedText& out,
                ControlCharacters controls = ControlCharacters::keep);

    // Whether a code page of the profile has `codePoint` (ASCII is in all of them).
    bool hasTableFor(char32_t codePoint) const;

private:
    struct Table {
        std::uint8_t number;     // of ESC t
        std::size_t tableIndex;  // in codePageTables
    };
    std::vector<Table> tables_;
    // Reused from text to text, so that a receipt does not allocate for every text.
    std::vector<char32_t> characters_;
    std::vector<std::uint32_t> holders_;
};

}  // namespace printchannel
