// Any bytes as a receipt for the preview, on every built-in printer profile: read within its
// bounds (10 m of paper, which the lines add up to; the problems it keeps, each at an offset of
// the bytes) and shown as text in which no control character but the line feed is left.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "preview/esc_pos_reader.h"
#include "preview/receipt_text.h"
#include "preview/star_reader.h"
#include "receipt/printer_profile.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace printchannel;
    const std::span<const std::uint8_t> bytes(data, size);
    for (const PrinterProfile& profile : PrinterProfiles::builtIn().all()) {
        // In the profile's language: Star Graphic Mode for the printers of pictures.
        const PrintedReceipt receipt = readReceipt(bytes, profile);
        check(receipt.paperLength <= maxPaperLength);
        int paper = 0;
        for (const PrintedLine& line : receipt.lines) {
            paper += line.isImage() ? line.image.height : lineDots;
            check(line.image.width <= profile.paperDots());
        }
        check(paper == receipt.paperLength);
        check(receipt.problems.size() <= maxReadProblems);
        check(receipt.problemsLeftOut == 0 || receipt.problems.size() == maxReadProblems);
        for (const ReadProblem& problem : receipt.problems)
            check(problem.offset < size);

        const std::string text = receiptText(receipt);
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            check((byte >= 0x20 || byte == '\n') && byte != 0x7F);
            // C1 controls, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8.
            check(!(byte == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) < 0xA0));
        }
    }
    return 0;
}
