#include "receipt/logo_section.h"

namespace printchannel {

void prepareLogoSection(const RasterImage& logo, int paperDots, DocumentWriter& writer,
                        std::vector<std::string>& notes) {
    if (logo.width > paperDots) {
        notes.push_back("The logo is left out: it is " + std::to_string(logo.width) +
                        " dots wide, the paper " + std::to_string(paperDots));
        return;
    }
    // Taller than twice the paper's width is no logo: a strip of 1 x 1,000,000 pixels would be
    // metres of paper.
    if (logo.height > 2 * paperDots) {
        notes.push_back("The logo is left out: it is " + std::to_string(logo.height) +
                        " dots tall, more than " + std::to_string(2 * paperDots) +
                        ", twice the paper's width");
        return;
    }
    if (logo.height == 0)
        return;
    writer.rasterImage(centredOnLine(logo, paperDots));
    writer.paperFeed(1);
}

}  // namespace printchannel
