/*
 * Turns the three DLE EOT answer bytes into the flags of a PrinterState and puts that state into
 * words. A state stays unknown, with every flag false, unless all three bytes have the fixed bits
 * of an answer.
 */
#include "devices/network/printer_state.h"

namespace printchannel {

bool isStateAnswer(std::uint8_t answer) {
    // The mask keeps bits 7, 4, 1 and 0, which must read 0, 1, 1, 0.
    return (answer & 0x93) == 0x12;
}

PrinterState PrinterState::fromAnswers(std::uint8_t printer, std::uint8_t offlineCause,
                                       std::uint8_t paperSensor) {
    PrinterState state;
    if (!isStateAnswer(printer) || !isStateAnswer(offlineCause) || !isStateAnswer(paperSensor))
        return state;
    state.known = true;
    state.offline = printer & 0x08;
    state.coverOpen = offlineCause & 0x04;
    // Either answer alone is enough to mark the printer out of paper.
    state.paperOut = (offlineCause & 0x20) || (paperSensor & 0x60);
    state.error = offlineCause & 0x40;
    state.paperNearEnd = paperSensor & 0x0C;
    state.drawerPinHigh = printer & 0x04;
    return state;
}

std::string PrinterState::words() const {
    if (!known)
        return "does not report its state";
    // The cause before the bare "offline" that every cause also sets.
    if (paperOut)
        return "is out of paper";
    if (coverOpen)
        return "has its cover open";
    if (error)
        return "reports an error";
    if (offline)
        return "is offline";
    // Near end is only reported when nothing stops printing.
    if (paperNearEnd)
        return "is ready, its paper is near its end";
    return "is ready";
}

}  // namespace printchannel
