#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "receipt/encoded_text.h"
#include "receipt/esc_pos_writer.h"
#include "receipt/printer_profile.h"
#include "receipt/raster_image.h"
#include "receipt/receipt_bytes.h"

namespace printchannel {

// The most raster one receipt's pictures may hold (logo, QR code, drawn lines; for a printer that
// prints only pictures, the whole receipt): 2 MB, some 3.6 m of 80 mm paper drawn solid.
inline constexpr long long maxPictureBytes = 2LL * 1024 * 1024;

// A receipt whose pictures would pass maxPictureBytes: refused, not sent.
class PicturesTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
std::string picturesTooLargeText();

// A receipt as the composer writes it, before it is put in a printer's language: the lines in
// the order they print. Texts are already encoded for the profile's code pages (the numbers of
// the code table switches are the profile's), so that every language lays them out on the same
// grid of characters; what cannot be printed as text comes as a picture.
namespace lines {

struct CodeTable {  // the code page selected before any text (ESC t / ESC GS t)
    std::string codePage;
};
struct Column {
    EncodedText text;
    int width;  // twelfths of the line
    PrintStyle style;
};
struct Row {  // columns side by side, each text wrapped within its column
    std::vector<Column> columns;
};
struct Text {  // a text across the line from `indent` columns in, wrapped
    EncodedText text;
    PrintStyle style;
    int indent;
};
struct Rule {};  // a "-" in every column
struct Feed {    // blank lines fed in one command
    int lines;
};
struct BlankLines {  // blank lines, one line feed each
    int count;
};
struct Picture {  // from the left margin
    RasterImage image;
};
struct Paper {  // paper that the next line takes beyond what it says itself (a printer's QR code)
    long long dots;
};
struct PrinterQr {  // a QR code that the printer makes, centred
    std::vector<std::uint8_t> data;
    int moduleDots;
};
struct Cut {};
// A new kind of line (a cash drawer pulse, a beep) is one more struct here, a method of
// DocumentWriter, a case in replayLine (receipt_document.cpp) and a command of each language's
// writer (EscPosWriter, overridden by StarLineWriter and StarRasterWriter).

}  // namespace lines

using DocumentLine =
    std::variant<lines::CodeTable, lines::Row, lines::Text, lines::Rule, lines::Feed,
                 lines::BlankLines, lines::Picture, lines::Paper, lines::PrinterQr, lines::Cut>;

struct ReceiptDocument {
    std::vector<DocumentLine> lines;
};

// The writer of a receipt's document: the sections and the row formatter write to it as they
// would to a printer, and it hands each line to the writer of the profile's language at once
// (EscPosWriter, StarLineWriter, StarRasterWriter: they share the layout of the lines on the
// grid), which counts the paper and refuses a receipt that is too long (ReceiptTooLong) as it
// grows; pictures past maxPictureBytes are refused here (PicturesTooLarge). It keeps the lines
// as a document too, unless it is asked for the bytes only.
class DocumentWriter {
public:
    enum class Keep { document, bytesOnly };

    // `profile` must outlive the writer.
    explicit DocumentWriter(const PrinterProfile& profile, Keep keep = Keep::document);
    ~DocumentWriter();

    // The same as EscPosWriter's of the same name; each is one line of the document.
    void selectCodeTable(std::string_view codePageName);
    void columnRow(std::span<const PrintColumn> columns);
    void textLines(const EncodedText& text, PrintStyle style = {}, int indent = 0);
    void ruleLine();
    void paperFeed(int lines);
    void lineFeeds(int count);
    void paperCut();
    // Counts the picture's raster against maxPictureBytes as well.
    void rasterImage(const RasterImage& image);
    void nativeQrCode(std::span<const std::uint8_t> data, int moduleDots);
    // Paper beyond what a line says (a printer's QR code: only the caller knows its size).
    void takePaper(long long dots);
    void checkPaper(long long dots) const;
    // Throws PicturesTooLarge when `bytes` more raster would pass maxPictureBytes.
    void checkPictureBytes(long long bytes) const;

    int paperLength() const;
    int columnStart(int boundary) const;
    int columnCapacity(int boundary, int width) const;
    const PrinterProfile& profile() const { return *profile_; }
    const ReceiptDocument& document() const { return document_; }
    // Room for `size` bytes of the output, so that its buffer need not grow.
    void reserve(std::size_t size);

    // The bytes of the lines written since the last call, in the profile's language; the
    // language's writer carries its printer state on from call to call. For Star Graphic Mode,
    // the picture drawn so far.
    ReceiptBytes takeBytes();

    // The lines written so far; the writer starts an empty document (its output carries on).
    ReceiptDocument takeDocument();

private:
    void add(DocumentLine line);

    const PrinterProfile* profile_;
    std::unique_ptr<EscPosWriter> output_;
    bool keep_;
    ReceiptDocument document_;
    long long pictureBytes_ = 0;
};

// The bytes of `document` in the language of `profile`: ESC/POS, Star Line Mode, or Star Graphic
// Mode (the whole receipt as one picture). Throws what the writers throw (ReceiptTooLong,
// PicturesTooLarge, std::invalid_argument for a line that does not fit).
// `reserve` is the room for the bytes that the output is given at once.
ReceiptBytes encodeReceipt(const ReceiptDocument& document, const PrinterProfile& profile,
                           std::size_t reserve = 0);

}  // namespace printchannel
