#include "receipt/logo_section.h"

namespace printchannel {

void prepareLogoSection(const RasterImage& logo, int paperDots, EscPosWriter& writer,
                        std::vector<std::string>& notes) {
    if (logo.width > paperDots) {
        notes.push_back("The logo is left out: it is " + std::to_string(logo.width) +
                        " dots wide, the paper " + std::to_string(paperDots));
        return;
    }
    if (logo.height == 0)
        return;
    writer.rasterImage(centredOnLine(logo, paperDots));
    writer.paperFeed(1);
}

}  // namespace printchannel
