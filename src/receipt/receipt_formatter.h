#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "receipt/code_page_encoder.h"
#include "receipt/encoded_text.h"
#include "receipt/esc_pos_writer.h"
#include "receipt/text_encoder.h"

namespace printchannel {

// One column of a receipt row as the sections describe it; `text` is UTF-8 from the web page.
struct ColumnSpec {
    ColumnAlign align;
    std::string_view text;
    int width;
};

// The row encoder of one receipt: encodes each text as the printer profile asks (code page 866,
// or each character from a code page that has it) and lays the row out with the receipt's
// writer, which collects the receipt's bytes. Control characters in a text become blanks, so that
// a text from the web page cannot carry printer commands.
class ReceiptFormatter {
public:
    // A formatter with the default printer profile. Profile errors pass to the caller.
    static ReceiptFormatter create();

    // `profile` must outlive the formatter.
    explicit ReceiptFormatter(const PrinterProfile& profile);

    EscPosWriter& writer() { return writer_; }

    void encodeRow(std::span<const ColumnSpec> columns, bool bold = false);
    // (left, 12)
    void encodeSingleColumn(std::string_view text, bool bold = false);
    // (left, 12), bold
    void encodeBoldTitle(std::string_view text);
    // (left, 6), (right, 6)
    void encodeTwoColumnRow(std::string_view left, std::string_view right);
    // (left, 6), (center, 3), (right, 3)
    void encodeThreeColumnRow(std::string_view left, std::string_view center,
                              std::string_view right);

    // One full-width line, not wrapped: `text` encoded like a row's, in `style`, then LF.
    void encodeTextLine(std::string_view text, PrintStyle style);

private:
    void encodeText(std::string_view text, EncodedText& out);

    EscPosWriter writer_;
    std::optional<CodePageEncoder> codePages_;  // for the automatic encoding
    // Reused from row to row, so that a receipt does not allocate for every row.
    std::vector<EncodedText> texts_;
    EncodedText line_;
    std::vector<PrintColumn> row_;
};

}  // namespace printchannel
