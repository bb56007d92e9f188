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

// After FS:
inline constexpr std::uint8_t cancelKanjiMode = '.';  // FS .

// After GS:
inline constexpr std::uint8_t cutPaper = 'V';  // GS V m

// Parameters.
inline constexpr std::uint8_t justifyLeft = '0';
inline constexpr std::uint8_t justifyCentre = '1';
inline constexpr std::uint8_t justifyRight = '2';
inline constexpr std::uint8_t fullCut = '0';
inline constexpr std::uint8_t partialCut = '1';

}  // namespace printchannel::escpos
