/*
 * DocumentWriter is the sink that receipt sections write to. Each call goes at once to a language
 * writer chosen by the profile (EscPosWriter, StarLineWriter or StarRasterWriter) and, when the
 * document is kept, is also recorded as a DocumentLine. encodeReceipt later replays a recorded
 * document through a fresh language writer using replayLine. Picture bytes are counted across the
 * whole receipt against maxPictureBytes; paper checks and column geometry are passed to the
 * language writer. takeBytes or takeDocument collects the result.
 */
#include "receipt/receipt_document.h"

#include <utility>

#include "receipt/star_line_writer.h"
#include "receipt/star_raster_writer.h"

namespace printchannel {

namespace {

// Both Star writers are used through the EscPosWriter interface; ESC/POS and any value the switch
// does not list get EscPosWriter.
std::unique_ptr<EscPosWriter> writerFor(const PrinterProfile& profile) {
    switch (profile.language()) {
        case PrinterLanguage::starLine:
            return std::make_unique<StarLineWriter>(profile);
        case PrinterLanguage::starRaster:
            return std::make_unique<StarRasterWriter>(profile);
        case PrinterLanguage::escPos:
            break;
    }
    return std::make_unique<EscPosWriter>(profile);
}

// The row's columns as the writer takes them: views of the line's texts.
std::vector<PrintColumn> printColumns(const lines::Row& row) {
    // The PrintColumns refer to the row's texts, so they are used only during the columnRow call
    // of the same line.
    std::vector<PrintColumn> columns;
    columns.reserve(row.columns.size());
    for (const lines::Column& column : row.columns)
        columns.emplace_back(column.text, column.width, column.style);
    return columns;
}

// One line of the document, written by the language's writer: the ESC/POS output path.
void replayLine(const DocumentLine& line, EscPosWriter& writer) {
    // Each kind of line has its own if constexpr branch; a kind without a branch writes nothing.
    std::visit(
        [&](const auto& l) {
            using Line = std::decay_t<decltype(l)>;
            if constexpr (std::is_same_v<Line, lines::CodeTable>) {
                writer.selectCodeTable(l.codePage);
            } else if constexpr (std::is_same_v<Line, lines::Row>) {
                writer.columnRow(printColumns(l));
            } else if constexpr (std::is_same_v<Line, lines::Text>) {
                writer.textLines(l.text, l.style, l.indent);
            } else if constexpr (std::is_same_v<Line, lines::Rule>) {
                writer.ruleLine();
            } else if constexpr (std::is_same_v<Line, lines::Feed>) {
                writer.paperFeed(l.lines);
            } else if constexpr (std::is_same_v<Line, lines::BlankLines>) {
                writer.lineFeeds(l.count);
            } else if constexpr (std::is_same_v<Line, lines::Picture>) {
                writer.rasterImage(l.image);
            } else if constexpr (std::is_same_v<Line, lines::Paper>) {
                // Paper lines are recorded and replayed so that the replayed receipt takes paper
                // as it did while it was composed.
                writer.takePaper(l.dots);
            } else if constexpr (std::is_same_v<Line, lines::PrinterQr>) {
                writer.nativeQrCode(l.data, l.moduleDots);
            } else if constexpr (std::is_same_v<Line, lines::Cut>) {
                writer.paperCut();
            }
        },
        line);
}

ReceiptBytes bytesOf(EscPosWriter& writer) {
    // A Star raster writer holds the whole receipt as one picture, so its bytes come from
    // takeRaster.
    if (auto* raster = dynamic_cast<StarRasterWriter*>(&writer))
        return raster->takeRaster();
    return writer.takeBytes();
}

}  // namespace

std::string picturesTooLargeText() {
    // The MB figure uses integer division of maxPictureBytes.
    return "The receipt is too large: its pictures would take more than " +
           std::to_string(maxPictureBytes / (1024 * 1024)) + " MB of raster.";
}

// keep_ is true only for Keep::document; with Keep::bytesOnly, as buildReceipt uses, add records
// nothing.
DocumentWriter::DocumentWriter(const PrinterProfile& profile, Keep keep)
    : profile_(&profile), output_(writerFor(profile)), keep_(keep == Keep::document) {}

DocumentWriter::~DocumentWriter() = default;

// Methods that would copy large data check keep_ themselves first, so no line is built only to be
// dropped.
void DocumentWriter::add(DocumentLine line) {
    if (keep_)
        document_.lines.push_back(std::move(line));
}

void DocumentWriter::selectCodeTable(std::string_view codePageName) {
    // Output comes before recording, so a call that throws in the language writer leaves no line
    // behind.
    output_->selectCodeTable(codePageName);
    add(lines::CodeTable{std::string(codePageName)});
}

void DocumentWriter::columnRow(std::span<const PrintColumn> columns) {
    output_->columnRow(columns);
    if (!keep_)
        return;
    lines::Row row;
    row.columns.reserve(columns.size());
    for (const PrintColumn& column : columns) {
        // The switches are those of the column's whole text, which the row holds.
        row.columns.push_back({EncodedText{{column.bytes().begin(), column.bytes().end()},
                                           {column.switches().begin(), column.switches().end()}},
                               column.width(), column.style()});
    }
    add(std::move(row));
}

void DocumentWriter::textLines(const EncodedText& text, PrintStyle style, int indent) {
    output_->textLines(text, style, indent);
    if (keep_)
        add(lines::Text{text, style, indent});
}

void DocumentWriter::ruleLine() {
    output_->ruleLine();
    add(lines::Rule{});
}

void DocumentWriter::paperFeed(int lines) {
    output_->paperFeed(lines);
    add(lines::Feed{lines});
}

void DocumentWriter::lineFeeds(int count) {
    output_->lineFeeds(count);
    add(lines::BlankLines{count});
}

void DocumentWriter::paperCut() {
    output_->paperCut();
    add(lines::Cut{});
}

void DocumentWriter::checkPictureBytes(long long bytes) const {
    // Comparing against the room left avoids adding to the running total: with 100 bytes left, a
    // 100-byte picture passes and a 101-byte one throws.
    if (bytes > maxPictureBytes - pictureBytes_)
        throw PicturesTooLarge(picturesTooLargeText());
}

void DocumentWriter::rasterImage(const RasterImage& image) {
    const long long bytes = static_cast<long long>(image.rows.size());
    // The check comes before the picture is sent, and the count grows only after the writer has
    // taken the picture.
    checkPictureBytes(bytes);
    output_->rasterImage(image);
    pictureBytes_ += bytes;
    if (keep_)
        add(lines::Picture{image});
}

void DocumentWriter::nativeQrCode(std::span<const std::uint8_t> data, int moduleDots) {
    output_->nativeQrCode(data, moduleDots);
    if (keep_)
        add(lines::PrinterQr{std::vector<std::uint8_t>(data.begin(), data.end()), moduleDots});
}

void DocumentWriter::takePaper(long long dots) {
    output_->takePaper(dots);
    add(lines::Paper{dots});
}

// Only a check: nothing is recorded, so replay does not run it again.
void DocumentWriter::checkPaper(long long dots) const {
    output_->checkPaper(dots);
}

int DocumentWriter::paperLength() const {
    return output_->paperLength();
}

int DocumentWriter::columnStart(int boundary) const {
    return output_->columnStart(boundary);
}

int DocumentWriter::columnCapacity(int boundary, int width) const {
    return output_->columnCapacity(boundary, width);
}

void DocumentWriter::reserve(std::size_t size) {
    // Only the output buffer is reserved; the kept document is not.
    output_->reserve(size);
}

ReceiptBytes DocumentWriter::takeBytes() {
    return bytesOf(*output_);
}

ReceiptDocument DocumentWriter::takeDocument() {
    // The writer keeps an empty document, so a second call returns no lines.
    return std::exchange(document_, ReceiptDocument());
}

ReceiptBytes encodeReceipt(const ReceiptDocument& document, const PrinterProfile& profile,
                           std::size_t reserve) {
    // Replay writes to the language writer directly, so the DocumentWriter's picture count is not
    // kept for a replayed document.
    const std::unique_ptr<EscPosWriter> writer = writerFor(profile);
    writer->reserve(reserve);
    for (const DocumentLine& line : document.lines)
        replayLine(line, *writer);
    return bytesOf(*writer);
}

}  // namespace printchannel
