#pragma once

#include <string>
#include <string_view>

#include "preview/esc_pos_reader.h"

namespace printchannel {

// How the cut reads in the text of a receipt on 80 mm paper: a mark that no printed line can hold,
// since no code page has the scissors. Narrower paper has fewer dashes.
inline constexpr std::string_view textCutLine = "✂ - - - - - - - - - - - - - - - - - - - - - - -";

// The receipt as UTF-8 text for terminals and tests: one text line per printed line, a column
// for every 12 dots of the paper (48 on 80 mm, 32 on 58 mm), each character in the column that
// its middle falls in, trailing blanks dropped; a line fed blank is an empty line and the cut is
// textCutLine. Bold does not show. A picture is one line that the mark textImageMark opens:
// "▣ QR code: TEXT" for a QR code that the printer made, "▣ image W x H dots" for a raster image.
// Control characters (C0, DEL, C1) show as ⟨U+XXXX⟩, so that the text cannot act on a terminal;
// the QR code's TEXT shows as visibleName shows names from outside.
inline constexpr std::string_view textImageMark = "▣";

std::string receiptText(const PrintedReceipt& receipt);

}  // namespace printchannel
