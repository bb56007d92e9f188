#include "preview/esc_pos_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "receipt/code_page_tables.h"
#include "receipt/esc_pos_commands.h"
#include "receipt/printer_profile.h"

namespace printchannel {

namespace {

using namespace escpos;

// What a byte the preview cannot decode is drawn as.
constexpr char32_t undecodable = U'\uFFFD';

std::string hex(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        if (!text.empty())
            text += ' ';
        text += digits;
    }
    return text;
}

class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, const PrinterProfile& profile)
        : bytes_(bytes), profile_(profile), printableDots_(profile.paperDots()) {
        receipt_.paperDots = printableDots_;
    }

    PrintedReceipt read() {
        while (at_ < bytes_.size())
            step();
        if (!line_.empty()) {
            problem(lineStart_, "text without a line feed after it: a printer holds it back");
            endLine();
        }
        return std::move(receipt_);
    }

private:
    void step() {
        const std::size_t start = at_;
        const std::uint8_t byte = bytes_[at_++];
        switch (byte) {
            case LF:
                endLine();
                return;
            case ESC:
                escape(start);
                return;
            case FS:
                if (parameters(start, 1)) {
                    if (bytes_[start + 1] != cancelKanjiMode)
                        unknownCommand(start, 2);
                    // FS . (Kanji off): every byte stays one character, as it already is here.
                }
                return;
            case GS:
                if (parameters(start, 1)) {
                    if (bytes_[start + 1] == cutPaper)
                        cut(start);
                    else
                        unknownCommand(start, 2);
                }
                return;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    problem(start, "unknown byte " + hex(bytes_.subspan(start, 1)));
                    return;
                }
                print(start, byte);
        }
    }

    void escape(std::size_t start) {
        if (!parameters(start, 1))
            return;
        switch (bytes_[start + 1]) {
            case selectCodeTable:
                if (parameters(start, 2))
                    selectTable(bytes_[start + 2]);
                return;
            case absolutePosition:
                if (parameters(start, 3)) {
                    const int position = bytes_[start + 2] + 256 * bytes_[start + 3];
                    // A printer ignores a position beyond the printable line.
                    if (position < printableDots_)
                        x_ = position;
                }
                return;
            case justification:
                if (parameters(start, 2)) {
                    const std::uint8_t n = bytes_[start + 2];
                    if (n <= 2 || (n >= justifyLeft && n <= justifyRight))
                        align_ = static_cast<ColumnAlign>(n >= justifyLeft ? n - justifyLeft : n);
                    else
                        unknownCommand(start, 3);
                }
                return;
            case emphasis:
                if (parameters(start, 2))
                    bold_ = (bytes_[start + 2] & 1) != 0;  // the printer reads the lowest bit
                return;
            case feedLines:
                if (parameters(start, 2))
                    feed(bytes_[start + 2]);
                return;
            default:
                unknownCommand(start, 2);
        }
    }

    // Whether the `count` bytes after the command's first one are there; consumes them if so.
    bool parameters(std::size_t start, std::size_t count) {
        if (bytes_.size() - start - 1 < count) {
            problem(start, "command " + hex(bytes_.subspan(start)) + " cut short by the end");
            at_ = bytes_.size();
            return false;
        }
        at_ = start + 1 + count;
        return true;
    }

    void unknownCommand(std::size_t start, std::size_t length) {
        problem(start, "unknown command " + hex(bytes_.subspan(start, length)));
    }

    void problem(std::size_t offset, std::string message) {
        receipt_.problems.push_back({offset, std::move(message)});
    }

    // ESC t n: the table of the profile's code page number n, if the preview has it.
    void selectTable(std::uint8_t number) {
        codeTable_ = number;
        const std::string* name = profile_.codePageName(number);
        table_ = name ? findCodePageTable(*name) : nullptr;
    }

    void print(std::size_t offset, std::uint8_t byte) {
        char32_t character = byte;
        if (byte >= 0x80) {
            character = table_ ? table_->upperHalf[byte - 0x80] : 0;
            if (character == 0) {
                problem(offset, "byte " + hex(bytes_.subspan(offset, 1)) + " " + tableProblem());
                character = undecodable;
            }
        }
        // A character that does not fit any more makes the printer print the line and go on at
        // the left margin of the next.
        if (x_ + glyphDots > printableDots_)
            endLine();
        if (line_.empty()) {
            lineStart_ = offset;
            lineAlign_ = align_;
        }
        line_.push_back({x_, character, bold_});
        x_ += glyphDots;
    }

    std::string tableProblem() const {
        if (!codeTable_)
            return "with no code table selected (ESC t not sent)";
        const std::string* name = profile_.codePageName(*codeTable_);
        if (!name)
            return "in code table " + std::to_string(*codeTable_) + ", which the profile '" +
                   profile_.name() + "' does not have";
        if (!table_)
            return "in code page " + *name + ", which the preview cannot show";
        return "undefined in code page " + *name;
    }

    // LF: prints the line and starts the next one at the left margin. A line keeps the
    // justification it had when its first character came: later ESC a act from the next line.
    void endLine() {
        if (!line_.empty() && lineAlign_ != ColumnAlign::left) {
            int extent = 0;
            for (const PrintedGlyph& glyph : line_)
                extent = std::max(extent, glyph.x + glyphDots);
            const int shift = lineAlign_ == ColumnAlign::right ? printableDots_ - extent
                                                               : (printableDots_ - extent) / 2;
            for (PrintedGlyph& glyph : line_)
                glyph.x += shift;
        }
        receipt_.lines.push_back({std::move(line_), false});
        line_.clear();
        x_ = 0;
    }

    // ESC d n: prints what the line holds and feeds n lines in all.
    void feed(int lines) {
        if (!line_.empty()) {
            endLine();
            --lines;
        }
        for (; lines > 0; --lines)
            endLine();
    }

    void cut(std::size_t start) {
        if (!parameters(start, 2))
            return;
        const std::uint8_t m = bytes_[start + 2];
        // Full and partial cut; the variants with a feed before the cut are not ours.
        if (m != 0 && m != 1 && m != fullCut && m != partialCut) {
            unknownCommand(start, 3);
            return;
        }
        if (!line_.empty()) {
            problem(lineStart_, "text without a line feed before the cut");
            endLine();
        }
        receipt_.lines.push_back({{}, true});
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    const PrinterProfile& profile_;
    const int printableDots_;
    std::optional<std::uint8_t> codeTable_;
    const CodePageTable* table_ = nullptr;
    ColumnAlign align_ = ColumnAlign::left;
    bool bold_ = false;
    int x_ = 0;
    std::vector<PrintedGlyph> line_;
    std::size_t lineStart_ = 0;
    ColumnAlign lineAlign_ = ColumnAlign::left;
    PrintedReceipt receipt_;
};

}  // namespace

PrintedReceipt readEscPos(std::span<const std::uint8_t> bytes, const PrinterProfile& profile) {
    return Reader(bytes, profile).read();
}

std::string describe(const ReadProblem& problem) {
    return "offset " + std::to_string(problem.offset) + ": " + problem.message;
}

}  // namespace printchannel
