#pragma once

#include <cstdint>

// The Star vocabulary of our receipts, after Star's public command specifications (STAR Line Mode
// and its raster commands, which Star Graphic Mode printers read alone), named once for the
// writers that send it and the preview that reads it back.
namespace printchannel::star {

inline constexpr std::uint8_t LF = 0x0A;
inline constexpr std::uint8_t FF = 0x0C;
inline constexpr std::uint8_t EOT = 0x04;
inline constexpr std::uint8_t ESC = 0x1B;
inline constexpr std::uint8_t GS = 0x1D;

// Line Mode, after ESC GS:
inline constexpr std::uint8_t codePage = 't';          // ESC GS t n: code page n
inline constexpr std::uint8_t absolutePosition = 'A';  // ESC GS A n1 n2: dots from the left margin
inline constexpr std::uint8_t alignment = 'a';         // ESC GS a n: 0 left, 1 centre, 2 right
inline constexpr std::uint8_t qrCode = 'y';            // ESC GS y ...: QR code functions

// Line Mode, after ESC:
inline constexpr std::uint8_t emphasisOn = 'E';   // ESC E
inline constexpr std::uint8_t emphasisOff = 'F';  // ESC F
inline constexpr std::uint8_t expansion = 'i';    // ESC i n1 n2: height and width multiple less one
inline constexpr std::uint8_t feedLines = 'a';    // ESC a n: feed n lines
inline constexpr std::uint8_t cut = 'd';          // ESC d n
inline constexpr std::uint8_t fullCutAfterFeed = 2;  // n: feed to the cutter, then a full cut

// QR code, after ESC GS y:
inline constexpr std::uint8_t qrSetting = 'S';  // S 0 n model, S 1 n error correction, S 2 n cell
inline constexpr std::uint8_t qrData = 'D';     // D 1 m nL nH d...: the data, m = 0 (automatic)
inline constexpr std::uint8_t qrPrint = 'P';    // P: print the symbol
inline constexpr std::uint8_t qrModel2 = 2;
inline constexpr std::uint8_t qrLevelM = 1;  // 0 L, 1 M, 2 Q, 3 H
inline constexpr int qrLargestCell = 8;

// Raster, after ESC * r: the letter, then for some a decimal number in ASCII and NUL.
inline constexpr std::uint8_t rasterPrefix = '*';
inline constexpr std::uint8_t raster = 'r';
inline constexpr std::uint8_t enterRaster = 'A';       // ESC * r A
inline constexpr std::uint8_t quitRaster = 'B';        // ESC * r B
inline constexpr std::uint8_t pageLength = 'P';        // ESC * r P n NUL: 0 is continuous paper
inline constexpr std::uint8_t eotMode = 'E';           // ESC * r E n NUL: what ESC FF EOT does
inline constexpr const char* eotFeedOnly = "1";        // form feed, no cut
inline constexpr const char* eotFeedAndFullCut = "9";  // form feed, feed to the cutter, full cut
// b n1 n2 d...: one dot row of n1 + 256 n2 bytes, leftmost dot in the highest bit; the printer
// then goes to the next row. A row shorter than the paper is white to its right.
inline constexpr std::uint8_t rasterRow = 'b';

}  // namespace printchannel::star
