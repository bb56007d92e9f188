#pragma once

#include <cups/cups.h>

#include <optional>
#include <string>

namespace printchannel {

// The functions of libcups that the CUPS spooler calls. libcups is loaded when the first request
// to the scheduler needs it, not when the program starts: a process that never asks the spooler
// (composing a receipt, printing to a network, serial or USB printer) never loads it and the
// libraries it brings (GnuTLS, Kerberos, Avahi's client...).
struct CupsLibrary {
    decltype(&::cupsDoRequest) cupsDoRequest;
    decltype(&::cupsEncryption) cupsEncryption;
    decltype(&::cupsGetResponse) cupsGetResponse;
    decltype(&::cupsLastError) cupsLastError;
    decltype(&::cupsLastErrorString) cupsLastErrorString;
    decltype(&::cupsSendRequest) cupsSendRequest;
    decltype(&::cupsServer) cupsServer;
    decltype(&::cupsUser) cupsUser;
    decltype(&::cupsWriteRequestData) cupsWriteRequestData;
    decltype(&::httpClose) httpClose;
    decltype(&::httpConnect2) httpConnect2;
    decltype(&::httpSetTimeout) httpSetTimeout;
    decltype(&::ippAddBoolean) ippAddBoolean;
    decltype(&::ippAddInteger) ippAddInteger;
    decltype(&::ippAddString) ippAddString;
    decltype(&::ippAddStrings) ippAddStrings;
    decltype(&::ippDelete) ippDelete;
    decltype(&::ippErrorString) ippErrorString;
    decltype(&::ippFindAttribute) ippFindAttribute;
    decltype(&::ippFirstAttribute) ippFirstAttribute;
    decltype(&::ippGetBoolean) ippGetBoolean;
    decltype(&::ippGetCount) ippGetCount;
    decltype(&::ippGetInteger) ippGetInteger;
    decltype(&::ippGetName) ippGetName;
    decltype(&::ippGetString) ippGetString;
    decltype(&::ippGetValueTag) ippGetValueTag;
    decltype(&::ippNewRequest) ippNewRequest;
    decltype(&::ippNextAttribute) ippNextAttribute;
    decltype(&::ippPort) ippPort;
};

struct LoadedCups {
    std::optional<CupsLibrary> functions;
    std::string failure;  // why there is none: "libcups.so.2 cannot be loaded (…)"
};

// libcups, loaded on the first call and kept for the life of the process.
const LoadedCups& loadedCups();

}  // namespace printchannel
