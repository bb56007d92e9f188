/*
 * Reads Star raster bytes into a PrintedReceipt. StarRasterReader walks the bytes once with the
 * cursor at_, and step reads one command per call. Raster rows join the last image line; a cut
 * adds a line of its own. Every row and every cut is charged against maxPaperLength through
 * takePaper, which stops the reading once the paper would pass it. Problems are kept with their
 * offsets, up to maxReadProblems, and any more are only counted. readReceipt picks this reader or
 * readEscPos by the profile's printer language.
 */
#include "preview/star_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

#include "receipt/star_commands.h"

namespace printchannel {

namespace {

using namespace star;

std::string hexByte(std::uint8_t byte) {
    // Two hex digits and the NUL fit in three characters. For example, 0x1B gives "1B".
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", byte);
    return digits;
}

class StarRasterReader {
public:
    StarRasterReader(std::span<const std::uint8_t> bytes, const PrinterProfile& profile)
        : bytes_(bytes), width_(profile.paperDots() / 8 * 8) {
        receipt_.paperDots = profile.paperDots();
    }

    PrintedReceipt read() {
        // Every step either moves at_ forward or sets it to the end, so the loop always ends.
        // Reading also stops once the paper is too long.
        while (at_ < bytes_.size() && !receipt_.tooLong)
            step();
        if (inRaster_)
            problem(entered_, "raster mode not left (ESC * r B) by the end");
        return std::move(receipt_);
    }

private:
    void problem(std::size_t offset, std::string message) {
        if (receipt_.problems.size() < maxReadProblems)
            receipt_.problems.push_back({offset, std::move(message)});
        else
            ++receipt_.problemsLeftOut;
    }

    bool have(std::size_t start, std::size_t count) {
        // start never passes the size, and the test subtracts instead of adding start + count, so
        // it cannot overflow.
        if (bytes_.size() - start >= count)
            return true;
        problem(start, "command cut short by the end");
        at_ = bytes_.size();
        return false;
    }

    // `rows` more rows of the picture; false, and reading stops, past maxPaperLength.
    bool takePaper(int rows) {
        // The rows are compared with what is left, so the sum cannot overflow. For example, with
        // 10 rows left, a cut of lineDots rows is refused.
        if (rows <= maxPaperLength - receipt_.paperLength) {
            receipt_.paperLength += rows;
            return true;
        }
        problem(at_, "the receipt goes on past " + std::to_string(maxPaperLength / 8000) +
                         " m of paper, more than the preview holds; it stops here");
        receipt_.tooLong = true;
        at_ = bytes_.size();
        return false;
    }

    RasterImage& picture() {
        // A new image line starts after text, a cut or a QR code. Back-to-back rows build up one
        // picture.
        if (receipt_.lines.empty() || !receipt_.lines.back().isImage() ||
            receipt_.lines.back().qrText) {
            PrintedLine& line = receipt_.lines.emplace_back();
            line.image.width = width_;
        }
        return receipt_.lines.back().image;
    }

    void addRow(std::span<const std::uint8_t> data) {
        if (!takePaper(1))
            return;
        RasterImage& image = picture();
        const auto rowBytes = static_cast<std::size_t>(image.rowBytes());
        // A longer row is cut to rowBytes, and a shorter one is padded with zero bytes. For
        // example, at 576 dots a row is 72 bytes, so a 10-byte row gets 62 zeros.
        const std::size_t used = std::min(rowBytes, data.size());
        image.rows.insert(image.rows.end(), data.begin(), data.begin() + static_cast<long>(used));
        image.rows.insert(image.rows.end(), rowBytes - used, 0);
        ++image.height;
    }

    void step() {
        const std::size_t start = at_;
        const std::uint8_t byte = bytes_[at_];
        if (byte == rasterRow) {
            if (!have(start, 3))
                return;
            // The row length is two bytes, low byte first: 0x48 0x00 gives 72.
            const std::size_t size = bytes_[start + 1] + 256u * bytes_[start + 2];
            // The remaining bytes are compared with size instead of adding start + 3 + size, which
            // avoids overflow.
            if (bytes_.size() - (start + 3) < size) {
                problem(start,
                        "raster row of " + std::to_string(size) + " bytes cut short by the end");
                at_ = bytes_.size();
                return;
            }
            // at_ moves past the row before the mode check, so a row outside raster mode is
            // skipped whole instead of being read as commands.
            at_ = start + 3 + size;
            if (!inRaster_) {
                problem(start, "raster row outside raster mode");
                return;
            }
            // A row that is too wide is still added; addRow clips it to the image width.
            if (size * 8 > static_cast<std::size_t>(width_))
                problem(start, "raster row of " + std::to_string(size * 8) +
                                   " dots, wider than the paper's " + std::to_string(width_));
            addRow(bytes_.subspan(start + 3, size));
            return;
        }
        // Any byte that is neither a row nor ESC is reported and skipped one at a time. An ESC at
        // the very end is reported by have.
        if (byte != ESC || !have(start, 2)) {
            if (byte != ESC) {
                problem(start, "unknown byte " + hexByte(byte));
                ++at_;
            }
            return;
        }
        const std::uint8_t second = bytes_[start + 1];
        if (second == FF) {
            if (!have(start, 3))
                return;
            at_ = start + 3;
            // ESC FF EOT adds a cut line only while cuts_ is set. ESC FF NUL is accepted and does
            // nothing.
            if (bytes_[start + 2] == EOT && cuts_) {
                if (takePaper(lineDots))
                    receipt_.lines.emplace_back().cut = true;
            } else if (bytes_[start + 2] != EOT && bytes_[start + 2] != 0) {
                problem(start, "unknown command 1B 0C " + hexByte(bytes_[start + 2]));
            }
            return;
        }
        if (second != rasterPrefix || !have(start, 4) || bytes_[start + 2] != raster) {
            problem(start, "unknown command 1B " + hexByte(second));
            // An unknown ESC pair is skipped two bytes at a time, so the byte after it is read as
            // a fresh command.
            at_ = start + 2;
            return;
        }
        const std::uint8_t command = bytes_[start + 3];
        at_ = start + 4;
        switch (command) {
            case enterRaster:
                inRaster_ = true;
                entered_ = start;
                cuts_ = true;  // EOT mode 13 as the printer starts: feed and partial cut
                return;
            case quitRaster:
                inRaster_ = false;
                return;
            case 'C':  // clear the image buffer: nothing is held back here
                return;
            default:
                break;
        }
        // ESC * r X n NUL (and ESC * r m l / m r n NUL): a decimal number in ASCII.
        std::size_t digits = at_;
        // For 'm', the letter before the number is skipped.
        if (command == 'm') {
            if (!have(at_, 1))
                return;
            ++digits;
        }
        // The number runs up to the first NUL. With no NUL, the rest of the bytes cannot be split
        // into commands, so reading ends.
        const std::size_t end =
            std::find(bytes_.begin() + static_cast<long>(digits), bytes_.end(), std::uint8_t{0}) -
            bytes_.begin();
        if (end == bytes_.size()) {
            problem(start, "command 1B 2A 72 " + hexByte(command) + " without its NUL");
            at_ = bytes_.size();
            return;
        }
        long value = 0;
        const auto* first = reinterpret_cast<const char*>(bytes_.data() + digits);
        const auto* last = reinterpret_cast<const char*>(bytes_.data() + end);
        const auto [stop, error] = std::from_chars(first, last, value);
        // at_ moves past the NUL even when the number is bad, so reading carries on after it.
        at_ = end + 1;
        if (error != std::errc() || stop != last) {
            problem(start, "command 1B 2A 72 " + hexByte(command) + " with a number that is none");
            return;
        }
        switch (command) {
            case eotMode:
                // Only these EOT modes cut; any other value turns cuts off.
                cuts_ = value == 0 || value == 8 || value == 9 || value == 12 || value == 13;
                return;
            case 'Y':  // blank rows
                // Each blank row is charged to the paper on its own, and the loop stops as soon as
                // the paper runs past its limit.
                for (long row = 0; row < value && !receipt_.tooLong; ++row)
                    addRow({});
                return;
            // These commands are read and ignored.
            case pageLength:
            case 'Q':
            case 'F':
            case 'm':
                return;
            default:
                problem(start, "unknown command 1B 2A 72 " + hexByte(command));
        }
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    const int width_;
    bool inRaster_ = false;
    std::size_t entered_ = 0;  // where raster mode was entered
    // Cuts start out on, and entering raster mode turns them on again.
    bool cuts_ = true;
    PrintedReceipt receipt_;
};

}  // namespace

PrintedReceipt readStarRaster(std::span<const std::uint8_t> bytes, const PrinterProfile& profile) {
    return StarRasterReader(bytes, profile).read();
}

PrintedReceipt readReceipt(std::span<const std::uint8_t> bytes, const PrinterProfile& profile) {
    // Only a Star raster profile uses this reader; every other language goes to readEscPos.
    if (profile.language() == PrinterLanguage::starRaster)
        return readStarRaster(bytes, profile);
    return readEscPos(bytes, profile);
}

}  // namespace printchannel
