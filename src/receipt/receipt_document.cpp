#include "receipt/receipt_document.h"

#include <utility>

#include "receipt/star_line_writer.h"
#include "receipt/star_raster_writer.h"

namespace printchannel {

namespace {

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
    std::vector<PrintColumn> columns;
    columns.reserve(row.columns.size());
    for (const lines::Column& column : row.columns)
        columns.emplace_back(column.text, column.width, column.style);
    return columns;
}

// One line of the document, written by the language's writer: the ESC/POS output path.
void replayLine(const DocumentLine& line, EscPosWriter& writer) {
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
    if (auto* raster = dynamic_cast<StarRasterWriter*>(&writer))
        return raster->takeRaster();
    return writer.takeBytes();
}

}  // namespace

std::string picturesTooLargeText() {
    return "The receipt is too large: its pictures would take more than " +
           std::to_string(maxPictureBytes / (1024 * 1024)) + " MB of raster.";
}

DocumentWriter::DocumentWriter(const PrinterProfile& profile)
    : profile_(&profile), layout_(profile) {}

DocumentWriter::~DocumentWriter() = default;

void DocumentWriter::selectCodeTable(std::string_view codePageName) {
    layout_.selectCodeTable(codePageName);
    document_.lines.emplace_back(lines::CodeTable{std::string(codePageName)});
}

void DocumentWriter::columnRow(std::span<const PrintColumn> columns) {
    layout_.columnRow(columns);
    lines::Row row;
    row.columns.reserve(columns.size());
    for (const PrintColumn& column : columns) {
        // The switches of the part of the text that the column holds, which is all of it.
        row.columns.push_back(
            {EncodedText{{column.bytes().begin(), column.bytes().end()},
                         {column.switches().begin(), column.switches().end()}},
             column.width(), column.style()});
    }
    document_.lines.emplace_back(std::move(row));
}

void DocumentWriter::textLines(const EncodedText& text, PrintStyle style, int indent) {
    layout_.textLines(text, style, indent);
    document_.lines.emplace_back(lines::Text{text, style, indent});
}

void DocumentWriter::ruleLine() {
    layout_.ruleLine();
    document_.lines.emplace_back(lines::Rule{});
}

void DocumentWriter::paperFeed(int lines) {
    layout_.paperFeed(lines);
    document_.lines.emplace_back(lines::Feed{lines});
}

void DocumentWriter::lineFeeds(int count) {
    layout_.lineFeeds(count);
    document_.lines.emplace_back(lines::BlankLines{count});
}

void DocumentWriter::paperCut() {
    layout_.paperCut();
    document_.lines.emplace_back(lines::Cut{});
}

void DocumentWriter::checkPictureBytes(long long bytes) const {
    if (bytes > maxPictureBytes - pictureBytes_)
        throw PicturesTooLarge(picturesTooLargeText());
}

void DocumentWriter::rasterImage(const RasterImage& image) {
    const long long bytes = static_cast<long long>(image.rows.size());
    checkPictureBytes(bytes);
    layout_.rasterImage(image);
    pictureBytes_ += bytes;
    document_.lines.emplace_back(lines::Picture{image});
}

void DocumentWriter::nativeQrCode(std::span<const std::uint8_t> data, int moduleDots) {
    layout_.nativeQrCode(data, moduleDots);
    document_.lines.emplace_back(
        lines::PrinterQr{std::vector<std::uint8_t>(data.begin(), data.end()), moduleDots});
}

void DocumentWriter::takePaper(long long dots) {
    layout_.takePaper(dots);
    document_.lines.emplace_back(lines::Paper{dots});
}

ReceiptBytes DocumentWriter::takeBytes() {
    if (!output_) {
        output_ = writerFor(*profile_);
        output_->reserve(reserve_);
    }
    for (; encoded_ < document_.lines.size(); ++encoded_)
        replayLine(document_.lines[encoded_], *output_);
    // The layout's bytes are not needed: dropped with the lines they were for.
    layout_.takeBytes();
    return bytesOf(*output_);
}

ReceiptDocument DocumentWriter::takeDocument() {
    encoded_ = 0;
    layout_.takeBytes();
    return std::exchange(document_, ReceiptDocument());
}

ReceiptBytes encodeReceipt(const ReceiptDocument& document, const PrinterProfile& profile,
                           std::size_t reserve) {
    const std::unique_ptr<EscPosWriter> writer = writerFor(profile);
    writer->reserve(reserve);
    for (const DocumentLine& line : document.lines)
        replayLine(line, *writer);
    return bytesOf(*writer);
}

}  // namespace printchannel
