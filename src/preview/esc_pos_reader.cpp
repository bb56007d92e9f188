/*
 * Reads a stream of ESC/POS or Star Line Mode receipt bytes and builds a PrintedReceipt: lines of
 * placed glyphs, pictures and cuts, plus a list of problems, each with the offset of its bytes.
 * readEscPos makes one Reader per call, and read() calls step() until at_ reaches the end. step
 * dispatches on the first byte of a command to the ESC, GS, FS or Star handlers, which check their
 * length with parameters(); parameters also moves at_ past the command. Text gathers in line_ at
 * x_ with the current font and justification until endLine moves it into receipt_.lines. Line
 * feeds, cuts, picture rows and QR sides all charge takePaper, which stops the reading once
 * maxPaperLength would be passed.
 */
#include "preview/esc_pos_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "receipt/code_page_tables.h"
#include "receipt/esc_pos_commands.h"
#include "receipt/printer_profile.h"
#include "receipt/qr_code.h"
#include "receipt/star_commands.h"

namespace printchannel {

namespace {

using namespace escpos;

// What a byte the preview cannot decode is drawn as.
constexpr char32_t undecodable = U'\uFFFD';

// Writes the bytes as upper-case two-digit hex separated by spaces, so {0x1B, 0x70} gives "1B 70"
// and an empty span gives an empty string; the four-char buffer holds two digits and the
// terminator.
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

// Holds the state of one read: the printer's settings, the line being built and the receipt so
// far. It is used once, because read() moves receipt_ out.
class Reader {
public:
    // Whether the bytes are Star Line Mode is decided here from the profile and holds for the
    // whole stream; the receipt gets the profile's printable width.
    Reader(std::span<const std::uint8_t> bytes, const PrinterProfile& profile)
        : bytes_(bytes),
          profile_(profile),
          printableDots_(profile.paperDots()),
          star_(profile.language() == PrinterLanguage::starLine) {
        receipt_.paperDots = printableDots_;
    }

    // The loop ends because each step moves at_ forward by at least one byte or jumps it to the
    // end.
    PrintedReceipt read() {
        while (at_ < bytes_.size())
            step();
        // Leftover text is still printed, but it is reported at the offset of its first glyph;
        // once the paper has run out it is neither reported nor printed.
        if (!line_.empty() && !receipt_.tooLong) {
            problem(lineStart_, "text without a line feed after it: a printer holds it back");
            endLine();
        }
        // A Star picture that the bytes began but gave no row leaves no line.
        dropEmptyPicture();
        // After this move the receipt is gone from the Reader, so read() must not be called twice.
        return std::move(receipt_);
    }

private:
    // Takes `dots` more of the paper; false, and reading stops, when that would pass
    // maxPaperLength.
    bool takePaper(int dots) {
        // Once the paper has run out, every later call fails at once, and no further line can be
        // added.
        if (receipt_.tooLong)
            return false;
        // Written as a subtraction so that a large `dots` cannot overflow the sum. paperLength
        // never passes maxPaperLength, so the right side is never negative.
        if (dots <= maxPaperLength - receipt_.paperLength) {
            receipt_.paperLength += dots;
            return true;
        }
        // The message reports the limit in metres, taking 8000 dots as one metre; the problem
        // points at command_, the command that asked for the paper.
        problem(command_, "the receipt goes on past " + std::to_string(maxPaperLength / 8000) +
                              " m of paper, more than the preview holds; it stops here");
        receipt_.tooLong = true;
        // Jumping to the end stops read()'s loop, so nothing after the limit is read.
        at_ = bytes_.size();
        return false;
    }

    // command_ records where this command starts, so that a paper problem raised deep inside a
    // handler points at the command.
    void step() {
        const std::size_t start = at_;
        command_ = start;
        const std::uint8_t byte = bytes_[at_++];
        if (star_) {
            starStep(start, byte);
            return;
        }
        // Raster bands join into one picture only when nothing comes between them.
        const bool joinsRaster = std::exchange(rasterJoins_, false);
        switch (byte) {
            case LF:
                endLine();
                return;
            case ESC:
                escape(start);
                return;
            case FS:
                // FS needs one more byte. Only FS . is accepted, and it needs nothing done.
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
                    else if (bytes_[start + 1] == rasterImage)
                        raster(start, joinsRaster);
                    else if (bytes_[start + 1] == functionBlock)
                        function(start);
                    else if (bytes_[start + 1] == selectCharacterSize)
                        characterSize(start);
                    else
                        unknownCommand(start, 2);
                }
                return;
            default:
                // Control bytes that no case above handles, and DEL, are reported and skipped.
                // Every byte from 0x20 up except DEL is printed as a character.
                if (byte < 0x20 || byte == 0x7F) {
                    problem(start, "unknown byte " + hex(bytes_.subspan(start, 1)));
                    return;
                }
                print(start, byte);
        }
    }

    // ESC needs a second byte to pick the command. Each case then asks parameters() for its full
    // count, which both checks and consumes the bytes.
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
                    // A little-endian two-byte position: nL 0x40 and nH 0x01 give 64 + 256 = 320
                    // dots. A position at or past printableDots_ leaves x_ where it was.
                    const int position = bytes_[start + 2] + 256 * bytes_[start + 3];
                    // A printer ignores a position beyond the printable line.
                    if (position < printableDots_)
                        x_ = position;
                }
                return;
            case justification:
                if (parameters(start, 2)) {
                    const std::uint8_t n = bytes_[start + 2];
                    // Both the binary values 0 to 2 and the character forms from justifyLeft to
                    // justifyRight are accepted. The character forms are shifted down by
                    // justifyLeft, so both map to the same ColumnAlign.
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
            // The drawer pulse and the buzzer put nothing on paper.
            case drawerKickOut:
                // The drawer pulse is consumed with its three parameter bytes and has no effect. A
                // pulse cut short by the end is still a problem.
                parameters(start, 4);
                return;
            case buzzer:
                parameters(start, 3);
                return;
            default:
                unknownCommand(start, 2);
        }
    }

    // Star Line Mode: text, LF, the commands that StarLineWriter sends, and in raster mode the
    // rows of a picture.
    void starStep(std::size_t start, std::uint8_t byte) {
        // In raster mode only rows and ESC * r commands are read, and any other byte is a problem,
        // LF and text included. For ESC followed by another byte, parameters() has already moved
        // past that byte, so it is skipped with the problem.
        if (starPicture_) {
            if (byte == star::rasterRow)
                starRow(start);
            else if (byte == ESC && parameters(start, 1) && bytes_[start + 1] == star::rasterPrefix)
                starRaster(start);
            else
                problem(start, "unknown byte " + hex(bytes_.subspan(start, 1)) + " in raster mode");
            return;
        }
        if (byte == LF) {
            endLine();
        } else if (byte == ESC) {
            starEscape(start);
        } else if (byte < 0x20 || byte == 0x7F) {
            problem(start, "unknown byte " + hex(bytes_.subspan(start, 1)));
        } else {
            print(start, byte);
        }
    }

    // The ESC GS commands are one byte deeper than their ESC/POS counterparts, so their parameter
    // counts are one higher.
    void starEscape(std::size_t start) {
        if (!parameters(start, 1))
            return;
        switch (bytes_[start + 1]) {
            case GS:
                if (!parameters(start, 2))
                    return;
                switch (bytes_[start + 2]) {
                    case star::codePage:
                        if (parameters(start, 3))
                            selectTable(bytes_[start + 3]);
                        return;
                    case star::absolutePosition:
                        if (parameters(start, 4)) {
                            const int position = bytes_[start + 3] + 256 * bytes_[start + 4];
                            if (position < printableDots_)
                                x_ = position;
                        }
                        return;
                    case star::alignment:
                        if (parameters(start, 3)) {
                            const std::uint8_t n = bytes_[start + 3];
                            // Accepts 0 to 2 and '0' to '2', and maps both to the same alignment.
                            if (n <= 2 || (n >= '0' && n <= '2'))
                                align_ = static_cast<ColumnAlign>(n >= '0' ? n - '0' : n);
                            else
                                unknownCommand(start, 4);
                        }
                        return;
                    case star::qrCode:
                        starQr(start);
                        return;
                    default:
                        unknownCommand(start, 3);
                }
                return;
            case star::emphasisOn:
                bold_ = true;
                return;
            case star::emphasisOff:
                bold_ = false;
                return;
            case star::expansion:
                if (parameters(start, 3)) {
                    const std::uint8_t tall = bytes_[start + 2];
                    const std::uint8_t wide = bytes_[start + 3];
                    // Each axis accepts only 0 or 1, so ESC i 1 0 gives double height at normal
                    // width; larger factors are rejected and leave the size as it was.
                    if (tall > 1 || wide > 1) {
                        unknownCommand(start, 4);
                        return;
                    }
                    doubleHeight_ = tall == 1;
                    doubleWidth_ = wide == 1;
                }
                return;
            case star::feedLines:
                if (parameters(start, 2))
                    feed(bytes_[start + 2]);
                return;
            case star::cut:
                if (parameters(start, 2)) {
                    const std::uint8_t n = bytes_[start + 2];
                    // Accepts 0 to 3 and '0' to '3'. All of them are drawn the same way: one cut
                    // line that takes lineDots of paper.
                    if (n > 3 && (n < '0' || n > '3')) {
                        unknownCommand(start, 3);
                        return;
                    }
                    if (!line_.empty()) {
                        problem(lineStart_, "text without a line feed before the cut");
                        endLine();
                    }
                    if (takePaper(lineDots))
                        receipt_.lines.emplace_back().cut = true;
                }
                return;
            case star::rasterPrefix:
                starRaster(start);
                return;
            default:
                unknownCommand(start, 2);
        }
    }

    // ESC * r A (a picture begins), ESC * r B (it ends), and the settings ESC * r X n NUL.
    void starRaster(std::size_t start) {
        if (!parameters(start, 3))
            return;
        if (bytes_[start + 2] != star::raster) {
            unknownCommand(start, 3);
            return;
        }
        const std::uint8_t command = bytes_[start + 3];
        if (command == star::enterRaster) {
            // Pending text is printed first, so the picture comes below it.
            if (!line_.empty())
                endLine();
            // A second ESC * r A goes on with the picture already begun.
            if (!starPicture_) {
                PrintedLine& line = receipt_.lines.emplace_back();
                // The picture's width is the paper's, rounded down to whole bytes: 576 stays 576,
                // and 383 would give 376.
                line.image.width = printableDots_ / 8 * 8;
            }
            starPicture_ = true;
            return;
        }
        if (command == star::quitRaster) {
            // The empty picture is dropped before the flag is cleared, because dropEmptyPicture
            // only acts while starPicture_ is set.
            dropEmptyPicture();
            starPicture_ = false;
            return;
        }
        // A setting runs up to a NUL, so the search starts right after the four command bytes that
        // parameters() consumed.
        const auto nul = std::find(bytes_.begin() + static_cast<long>(at_), bytes_.end(),
                                   std::uint8_t{0});
        if (nul == bytes_.end()) {
            problem(start, "command " + hex(bytes_.subspan(start, 4)) + " without its NUL");
            at_ = bytes_.size();
            return;
        }
        // Reading goes on after the NUL. Only the page length and EOT settings are passed over
        // without a problem; other settings are reported after they have been skipped.
        at_ = static_cast<std::size_t>(nul - bytes_.begin()) + 1;
        if (command != star::pageLength && command != star::eotMode)
            unknownCommand(start, 4);
    }

    // A picture line without rows takes no paper, so it must not stay in the receipt.
    void dropEmptyPicture() {
        // While starPicture_ is set, starStep adds no other lines, so the last line is the picture
        // that ESC * r A began.
        if (starPicture_ && !receipt_.lines.empty() && receipt_.lines.back().image.height == 0)
            receipt_.lines.pop_back();
    }

    // b n1 n2 d...: one row of the picture that ESC * r A began.
    void starRow(std::size_t start) {
        if (!parameters(start, 2))
            return;
        // The row length is little-endian. The check below compares it with the bytes remaining,
        // so at_ + size is never formed.
        const std::size_t size = bytes_[start + 1] + 256u * bytes_[start + 2];
        if (bytes_.size() - at_ < size) {
            problem(start, "raster row of " + std::to_string(size) + " bytes cut short by the end");
            at_ = bytes_.size();
            return;
        }
        const auto data = bytes_.subspan(at_, size);
        at_ += size;
        // The row's bytes are consumed before the paper is charged, so a row past the limit is
        // still never read as text.
        if (!takePaper(1))
            return;
        // starRow runs only in raster mode, where the last line is the picture.
        RasterImage& image = receipt_.lines.back().image;
        const auto rowBytes = static_cast<std::size_t>(image.rowBytes());
        // Rows are fitted to the picture's width. If rowBytes() is 72, a row of 80 bytes keeps its
        // first 72, and a row of 10 bytes gets 62 zero bytes after it.
        const std::size_t used = std::min(rowBytes, data.size());
        image.rows.insert(image.rows.end(), data.begin(), data.begin() + static_cast<long>(used));
        image.rows.insert(image.rows.end(), rowBytes - used, 0);
        ++image.height;
    }

    // ESC GS y: the QR code functions, stored as GS ( k stores them.
    void starQr(std::size_t start) {
        // Needs the subcommand byte after ESC GS y before it can dispatch.
        if (!parameters(start, 3))
            return;
        switch (bytes_[start + 3]) {
            case star::qrSetting:
                if (parameters(start, 5)) {
                    const std::uint8_t n = bytes_[start + 5];
                    switch (bytes_[start + 4]) {
                        case '0':
                            // Only model 2 and level M are kept. Any other value becomes -1, which
                            // printQr refuses to draw.
                            qrModel_ = n == star::qrModel2 ? qrModel2 : -1;
                            return;
                        case '1':
                            qrLevel_ = n == star::qrLevelM ? qrLevelM : -1;
                            return;
                        case '2':
                            // A cell size out of range leaves the previous size in force.
                            if (n >= 1 && n <= star::qrLargestCell)
                                qrModuleDots_ = n;
                            else
                                problem(start, "QR cell size out of 1 to 8");
                            return;
                        default:
                            unknownCommand(start, 6);
                    }
                }
                return;
            case star::qrData: {
                if (!parameters(start, 7))
                    return;
                // The data length is little-endian in the last two parameter bytes, and the data
                // follows at at_.
                const std::size_t length = bytes_[start + 6] + 256u * bytes_[start + 7];
                if (bytes_.size() - at_ < length) {
                    problem(start, "QR data of " + std::to_string(length) +
                                       " bytes cut short by the end");
                    at_ = bytes_.size();
                    return;
                }
                // New data replaces any data stored before it.
                qrData_.assign(bytes_.begin() + static_cast<long>(at_),
                               bytes_.begin() + static_cast<long>(at_ + length));
                at_ += length;
                return;
            }
            case star::qrPrint:
                printQr(start);
                return;
            default:
                unknownCommand(start, 4);
        }
    }

    // GS ! n: normal or double width and height; larger sizes are not ours.
    void characterSize(std::size_t start) {
        // GS ! needs one parameter byte after the command byte.
        if (!parameters(start, 2))
            return;
        const std::uint8_t n = bytes_[start + 2];
        // Any bit other than the double-width and double-height bits rejects the command and
        // leaves the size unchanged.
        if ((n & ~(doubleWidthBits | doubleHeightBits)) != 0) {
            unknownCommand(start, 3);
            return;
        }
        doubleWidth_ = (n & doubleWidthBits) != 0;
        doubleHeight_ = (n & doubleHeightBits) != 0;
    }

    // GS v 0 m xL xH yL yH d...: a picture at the left margin (moved as justification says),
    // printed at once.
    void raster(std::size_t start, bool joins) {
        // Needs m, xL, xH, yL and yH before the size of the data is known.
        if (!parameters(start, 7))
            return;
        const std::uint8_t kind = bytes_[start + 2];
        const std::uint8_t m = bytes_[start + 3];
        if (kind != rasterImageKind) {
            unknownCommand(start, 3);
            return;
        }
        // The width is in bytes and the height in rows, both little-endian; 72 bytes make 576
        // dots.
        const std::size_t rowBytes = bytes_[start + 4] + 256u * bytes_[start + 5];
        const std::size_t rows = bytes_[start + 6] + 256u * bytes_[start + 7];
        const std::size_t size = rowBytes * rows;
        if (bytes_.size() - at_ < size) {
            problem(start, "raster image of " + std::to_string(rowBytes) + " bytes x " +
                               std::to_string(rows) + " rows cut short by the end");
            at_ = bytes_.size();
            return;
        }
        // The data is consumed even when the picture is then refused, so its bytes are never read
        // as commands or text.
        const auto data = bytes_.subspan(at_, size);
        at_ += size;
        // Double width or height is not ours: the picture is passed over whole.
        if (m != rasterNormalSize && m != '0') {
            unknownCommand(start, 4);
            return;
        }
        if (rowBytes * 8 > static_cast<std::size_t>(printableDots_)) {
            problem(start, "raster image " + std::to_string(rowBytes * 8) +
                               " dots wide, wider than the paper's " +
                               std::to_string(printableDots_));
            return;
        }
        // An empty picture takes no paper and adds no line.
        if (rows == 0 || rowBytes == 0)
            return;
        if (!line_.empty())
            endLine();
        // The paper is charged before a line is added, so a picture past the limit leaves no
        // partial line behind.
        if (!takePaper(static_cast<int>(rows)))
            return;
        const int width = static_cast<int>(rowBytes * 8);
        const int x = placed(width);
        PrintedLine* last = receipt_.lines.empty() ? nullptr : &receipt_.lines.back();
        // A band joins the last line only when it came right after another band, that line is a
        // picture and not a QR code, and the width and position match. Two bands of 72 bytes by 24
        // rows with nothing between them give one picture of 576 by 48 dots.
        if (!(joins && last && last->isImage() && !last->qrText && last->image.width == width &&
              last->imageX == x)) {
            receipt_.lines.push_back({});
            last = &receipt_.lines.back();
            last->image.width = width;
            last->imageX = x;
        }
        last->image.rows.insert(last->image.rows.end(), data.begin(), data.end());
        last->image.height += static_cast<int>(rows);
        // Set last, so only a band that was really drawn lets the next one join it.
        rasterJoins_ = true;
    }

    // Where a picture `width` dots wide starts, as the justification places it.
    int placed(int width) const {
        // Centring uses integer division: a 200-dot picture on 576 dots starts at 188. Both
        // callers have already refused pictures wider than the paper, so the result is never
        // negative.
        switch (align_) {
            case ColumnAlign::center:
                return (printableDots_ - width) / 2;
            case ColumnAlign::right:
                return printableDots_ - width;
            default:
                return 0;
        }
    }

    // GS ( k pL pH cn fn ...: the QR code functions (cn 49); other symbols are not ours.
    void function(std::size_t start) {
        // Needs the `(`, the k and pL pH before the length of the block is known.
        if (!parameters(start, 4))
            return;
        if (bytes_[start + 2] != symbolFunction) {
            unknownCommand(start, 3);
            return;
        }
        // pL pH count every byte after them, cn and fn included, so the block starts with cn.
        const std::size_t length = bytes_[start + 3] + 256u * bytes_[start + 4];
        if (bytes_.size() - at_ < length) {
            problem(start, "command " + hex(bytes_.subspan(start, 5)) + " cut short by the end");
            at_ = bytes_.size();
            return;
        }
        const auto block = bytes_.subspan(at_, length);
        at_ += length;
        // A short block or a symbol other than QR is consumed whole. The problem shows the command
        // only as far as cn fn, bounded by the end of the bytes.
        if (length < 2 || block[0] != qrCode) {
            unknownCommand(start, std::min<std::size_t>(5 + std::min<std::size_t>(length, 2),
                                                        bytes_.size() - start));
            return;
        }
        // Bytes missing from a short block read as -1, a value that the checks here and printQr
        // then reject.
        const auto parameter = [&](std::size_t i) { return i < block.size() ? block[i] : -1; };
        switch (block[1]) {
            case qrSelectModel:
                qrModel_ = parameter(2);
                return;
            case qrModuleSize:
                if (parameter(2) >= 1 && parameter(2) <= 16)
                    qrModuleDots_ = parameter(2);
                else
                    problem(start, "QR module size out of 1 to 16");
                return;
            case qrErrorCorrection:
                qrLevel_ = parameter(2);
                return;
            case qrStoreData:
                if (parameter(2) != qrFunctionMode) {
                    unknownCommand(start, 8);
                    return;
                }
                // The data starts after cn, fn and m, and it replaces any data stored before.
                qrData_.assign(block.begin() + 3, block.end());
                return;
            case qrPrintSymbol:
                printQr(start);
                return;
            default:
                unknownCommand(start, 7);
        }
    }

    void printQr(std::size_t start) {
        // The model and level checks come first, so a wrong setting is reported even when no data
        // is stored.
        if (qrModel_ != qrModel2 || qrLevel_ != qrLevelM) {
            problem(start, "QR code of another model or error correction than model 2, level M: "
                           "the preview does not draw it");
            return;
        }
        const std::string text(qrData_.begin(), qrData_.end());
        // The same data again is the same symbol; new data is made for a bounded number of codes.
        if (!qrMade_ || qrMade_->first != text) {
            if (qrCodesMade_ == maxQrCodes) {
                problem(start, "QR code not drawn: the preview makes at most " +
                                   std::to_string(maxQrCodes) + " for a receipt");
                return;
            }
            ++qrCodesMade_;
            qrMade_.emplace(text, encodeQr(text));
        }
        const std::optional<QrSymbol>& symbol = qrMade_->second;
        // An empty symbol means that no data was stored or that encodeQr could not make one.
        if (!symbol) {
            problem(start, qrData_.empty() ? "QR code printed with no data stored"
                                           : "QR code that the preview cannot make");
            return;
        }
        // Each module becomes a square of qrModuleDots_ dots: a 25-module symbol at 3 dots is 75
        // dots wide.
        const int side = symbol->size * qrModuleDots_;
        if (side > printableDots_) {
            problem(start, "QR code " + std::to_string(side) + " dots wide, wider than the paper");
            return;
        }
        if (!line_.empty())
            endLine();
        if (!takePaper(side))
            return;
        PrintedLine line;
        line.image = RasterImage::blank(side, side);
        // Integer division maps each dot back to its module, so each module becomes a solid
        // square.
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if (symbol->isDark(x / qrModuleDots_, y / qrModuleDots_))
                    line.image.setBlack(x, y);
        // The symbol's own width, before it was rounded up to whole bytes, is what is centred.
        line.imageX = placed(side);
        line.qrText = text;
        receipt_.lines.push_back(std::move(line));
    }

    // Whether the `count` bytes after the command's first one are there; consumes them if so.
    bool parameters(std::size_t start, std::size_t count) {
        // start is always inside the bytes, because step read it, so the subtraction counts the
        // bytes left after the first. A short command is shown in hex up to the end, and the
        // reading stops.
        if (bytes_.size() - start - 1 < count) {
            problem(start, "command " + hex(bytes_.subspan(start)) + " cut short by the end");
            at_ = bytes_.size();
            return false;
        }
        // at_ is set from start, not added to, so a handler can ask again with a larger count (1,
        // then 3) and consume exactly that far.
        at_ = start + 1 + count;
        return true;
    }

    void unknownCommand(std::size_t start, std::size_t length) {
        problem(start, "unknown command " + hex(bytes_.subspan(start, length)));
    }

    void problem(std::size_t offset, std::string message) {
        // Only the first maxReadProblems problems keep their text; the rest are only counted.
        if (receipt_.problems.size() < maxReadProblems)
            receipt_.problems.push_back({offset, std::move(message)});
        else
            ++receipt_.problemsLeftOut;
    }

    // ESC t n: the table of the profile's code page number n, if the preview has it.
    void selectTable(std::uint8_t number) {
        // The number is kept even when no table is found, so tableProblem can tell a number the
        // profile lacks from no ESC t at all.
        codeTable_ = number;
        const std::string* name = profile_.codePageName(number);
        table_ = name ? findCodePageTable(*name) : nullptr;
    }

    // Adds one character at x_ to the current line, wrapping to a new line when it would pass the
    // right edge.
    void print(std::size_t offset, std::uint8_t byte) {
        char32_t character = byte;
        // Bytes below 0x80 are their own code point. Upper-half bytes come from the table, where 0
        // marks a byte the table does not define.
        if (byte >= 0x80) {
            character = table_ ? table_->upperHalf[byte - 0x80] : 0;
            if (character == 0) {
                problem(offset, "byte " + hex(bytes_.subspan(offset, 1)) + " " + tableProblem());
                character = undecodable;
            }
        }
        PrintedGlyph glyph{x_, character, bold_, doubleWidth_, doubleHeight_};
        // A character that does not fit any more makes the printer print the line and go on at
        // the left margin of the next.
        if (x_ + glyph.width() > printableDots_) {
            endLine();
            glyph.x = x_;
        }
        // The first glyph of a line records where the line began and which justification it keeps.
        if (line_.empty()) {
            lineStart_ = offset;
            lineAlign_ = align_;
        }
        line_.push_back(glyph);
        x_ += glyph.width();
    }

    // The checks go from the broadest cause to the narrowest: no ESC t, a number the profile
    // lacks, a code page the preview has no table for, then a byte the table leaves undefined.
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
        // When the paper runs out, the pending glyphs are dropped rather than printed.
        if (!takePaper(lineDots)) {
            line_.clear();
            return;
        }
        // The shift is taken from the rightmost glyph edge. On 576 dots, a line ending at 240
        // moves 336 dots right, or 168 when centred. An empty line still takes lineDots as a blank
        // feed.
        if (!line_.empty() && lineAlign_ != ColumnAlign::left) {
            int extent = 0;
            for (const PrintedGlyph& glyph : line_)
                extent = std::max(extent, glyph.x + glyph.width());
            const int shift = lineAlign_ == ColumnAlign::right ? printableDots_ - extent
                                                               : (printableDots_ - extent) / 2;
            for (PrintedGlyph& glyph : line_)
                glyph.x += shift;
        }
        // line_ is cleared after the move so that it is certainly empty for the next line.
        receipt_.lines.emplace_back().glyphs = std::move(line_);
        line_.clear();
        x_ = 0;
    }

    // ESC d n: prints what the line holds and feeds n lines in all.
    void feed(int lines) {
        if (!line_.empty()) {
            endLine();
            // The pending text counts as one of the n lines, so ESC d 3 after text gives the text
            // line and two blank lines. ESC d 0 still prints pending text.
            --lines;
        }
        // The loop stops as soon as the paper runs out, so ESC d 255 costs nothing further past
        // the limit.
        for (; lines > 0 && !receipt_.tooLong; --lines)
            endLine();
    }

    void cut(std::size_t start) {
        // GS V needs the m byte.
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
        if (takePaper(lineDots))
            receipt_.lines.emplace_back().cut = true;
    }

    // A view of the caller's bytes. readEscPos keeps them alive for the whole read.
    std::span<const std::uint8_t> bytes_;
    // The next byte to read. Handlers move it past what they consume, and jumping it to the end
    // stops the reading.
    std::size_t at_ = 0;
    std::size_t command_ = 0;  // where the command being read starts
    const PrinterProfile& profile_;
    const int printableDots_;
    // Empty until the first ESC t or Star code page command.
    std::optional<std::uint8_t> codeTable_;
    // Null when no table could be found for the selected number, so every upper-half byte is then
    // a problem.
    const CodePageTable* table_ = nullptr;
    ColumnAlign align_ = ColumnAlign::left;
    bool bold_ = false;
    bool doubleWidth_ = false;
    bool doubleHeight_ = false;
    // The left edge in dots of the next glyph.
    int x_ = 0;
    std::vector<PrintedGlyph> line_;
    // The offset of the first byte printed on the current line, used for problems about unfinished
    // text.
    std::size_t lineStart_ = 0;
    // The justification that the current line keeps, fixed when its first glyph came.
    ColumnAlign lineAlign_ = ColumnAlign::left;
    // Set by a band just drawn, and read and cleared by the next step.
    bool rasterJoins_ = false;
    const bool star_;           // the bytes are Star Line Mode
    bool starPicture_ = false;  // within ESC * r A ... ESC * r B
    // The QR code functions' state, as a printer starts.
    int qrModel_ = qrModel2;
    int qrModuleDots_ = 3;
    int qrLevel_ = 48;  // L
    std::vector<std::uint8_t> qrData_;
    // The text and the result of the last encoding, kept even when encoding failed.
    std::optional<std::pair<std::string, std::optional<QrSymbol>>> qrMade_;  // the last one made
    // How many different symbols were encoded, compared with maxQrCodes.
    int qrCodesMade_ = 0;
    PrintedReceipt receipt_;
};

}  // namespace

// A fresh Reader for each call, so no setting carries over from one receipt to the next.
PrintedReceipt readEscPos(std::span<const std::uint8_t> bytes, const PrinterProfile& profile) {
    return Reader(bytes, profile).read();
}

// Puts the byte offset before the message, for showing the problem to people.
std::string describe(const ReadProblem& problem) {
    return "offset " + std::to_string(problem.offset) + ": " + problem.message;
}

}  // namespace printchannel
