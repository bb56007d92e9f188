#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace printchannel {

// The real-time state of an ESC/POS printer as its answers to DLE EOT 1, 2 and 4 give it. Each
// answer is one byte of the form 0xx1xx10; a printer that does not answer, or answers otherwise,
// leaves the state unknown.
struct PrinterState {
    bool known = false;
    bool offline = false;       // DLE EOT 1, bit 3
    bool coverOpen = false;     // DLE EOT 2, bit 2
    bool paperOut = false;      // DLE EOT 2, bit 5 (stopped by paper end); DLE EOT 4, bits 5-6
    bool error = false;         // DLE EOT 2, bit 6
    bool paperNearEnd = false;  // DLE EOT 4, bits 2-3
    // DLE EOT 1, bit 2: the level of pin 3 of the drawer kick-out socket, the drawer's switch.
    // Which level means open depends on the drawer (see drawerOpen).
    bool drawerPinHigh = false;

    // The state from the three answers; unknown when one of them is not of the answers' form.
    static PrinterState fromAnswers(std::uint8_t printer, std::uint8_t offlineCause,
                                    std::uint8_t paperSensor);

    // True when a receipt sent now would not print: offline, cover open, out of paper or error.
    bool refusesReceipts() const { return known && (offline || coverOpen || paperOut || error); }

    // The state in words, as the user reads it after the printer's name: "is ready", "is ready,
    // its paper is near its end", "is out of paper", "has its cover open", "reports an error",
    // "is offline", "does not report its state".
    std::string words() const;

    // Whether the drawer is open, given the level of pin 3 at which the drawer reads open;
    // std::nullopt when the state is unknown.
    std::optional<bool> drawerOpen(bool openWhenHigh) const {
        if (!known)
            return std::nullopt;
        return drawerPinHigh == openWhenHigh;
    }

    bool operator==(const PrinterState&) const = default;
};

// What the state that a printer reports before bytes are sent must allow.
enum class StateGate {
    // Nothing goes to a printer that is offline, out of paper, has its cover open or reports an
    // error, and such a state after the bytes fails them: a receipt.
    receipt,
    // The bytes go whatever the state: a drawer pulse needs no paper. (A printer that stopped
    // for its paper may carry the pulse out only once it is back online.)
    none,
};

// The query bytes: DLE EOT n.
inline constexpr std::uint8_t dle = 0x10;
inline constexpr std::uint8_t eot = 0x04;
inline constexpr std::uint8_t stateOfPrinter = 1;
inline constexpr std::uint8_t stateOfOfflineCause = 2;
inline constexpr std::uint8_t stateOfPaperSensor = 4;

// True when `answer` has the fixed bits of a DLE EOT answer (0xx1xx10).
bool isStateAnswer(std::uint8_t answer);

}  // namespace printchannel
