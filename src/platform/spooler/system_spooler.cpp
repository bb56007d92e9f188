/*
 * Picks the spooler when the program is built: winspool on Windows, CUPS everywhere else.
 */
#include "platform/spooler/spooler.h"

#ifdef _WIN32
#include "platform/spooler/winspool_spooler.h"
#else
#include "platform/spooler/cups_spooler.h"
#endif

namespace printchannel {

std::unique_ptr<Spooler> createSystemSpooler() {
#ifdef _WIN32
    return std::make_unique<WinspoolSpooler>();
#else
    return std::make_unique<CupsSpooler>();
#endif
}

}  // namespace printchannel
