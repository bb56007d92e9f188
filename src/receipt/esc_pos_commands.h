#pragma once

#include <cstdint>

// The ESC/POS vocabulary of our receipts, named once for the writer that sends it and the preview
// that reads it back. A command is its prefix byte, then the byte that names it, then its
// parameters.
namespace printchannel::escpos {

inline constexpr std::uint8_t LF = 0x0A;  // print and line feed
inline constexpr std::uint8_t ESC = 0x1B;
inline constexpr std::uint8_t FS = 0x1C;
inline constexpr std::uint8_t GS = 0x1D;

// After ESC:
inline constexpr std::uint8_t selectCodeTable = 't';   // ESC t n: character code table n
inline constexpr std::uint8_t absolutePosition = '$';  // ESC $ nL nH: dots from the left margin
inline constexpr std::uint8_t justification = 'a';     // ESC a n: n = justifyLeft / Centre / Right
inline constexpr std::uint8_t emphasis = 'E';          // ESC E n: bold on (1) or off (0)
inline constexpr std::uint8_t feedLines = 'd';         // ESC d n: print and feed n lines
inline constexpr std::uint8_t drawerKickOut = 'p';     // ESC p m t1 t2: pulse on pin m
inline constexpr std::uint8_t buzzer = 'B';            // ESC B n t: n beeps of t x 50 ms

// After FS:
inline constexpr std::uint8_t cancelKanjiMode = '.';  // FS .

// After GS:
inline constexpr std::uint8_t cutPaper = 'V';  // GS V m
// GS ! n: character size, the width's multiple less one in the high nibble, the height's in the
// low one; we send only normal and double sizes.
inline constexpr std::uint8_t selectCharacterSize = '!';
inline constexpr std::uint8_t doubleWidthBits = 0x10;
inline constexpr std::uint8_t doubleHeightBits = 0x01;
// GS v 0 m xL xH yL yH d...: a raster image of xL + 256 xH bytes a row and yL + 256 yH rows.
inline constexpr std::uint8_t rasterImage = 'v';
inline constexpr std::uint8_t rasterImageKind = '0';
inline constexpr std::uint8_t rasterNormalSize = 0;  // m
// GS ( k pL pH cn fn ...: a function of a 2D symbol, with pL + 256 pH bytes from cn on.
inline constexpr std::uint8_t functionBlock = '(';
inline constexpr std::uint8_t symbolFunction = 'k';

// GS ( k for QR codes: cn, then fn and its parameters.
inline constexpr std::uint8_t qrCode = 49;
inline constexpr std::uint8_t qrSelectModel = 65;       // fn 165: n1 n2
inline constexpr std::uint8_t qrModel2 = 50;            // n1 (n2 = 0)
inline constexpr std::uint8_t qrModuleSize = 67;        // fn 167: n, 1..16 dots
inline constexpr std::uint8_t qrErrorCorrection = 69;   // fn 169: n
inline constexpr std::uint8_t qrLevelM = 49;            // n: 48 L, 49 M, 50 Q, 51 H
inline constexpr std::uint8_t qrStoreData = 80;         // fn 180: m = 48, then the data
inline constexpr std::uint8_t qrPrintSymbol = 81;       // fn 181: m = 48
inline constexpr std::uint8_t qrFunctionMode = 48;      // m of fn 180 and 181

// Parameters.
inline constexpr std::uint8_t justifyLeft = '0';
inline constexpr std::uint8_t justifyCentre = '1';
inline constexpr std::uint8_t justifyRight = '2';
inline constexpr std::uint8_t fullCut = '0';
inline constexpr std::uint8_t partialCut = '1';

}  // namespace printchannel::escpos
