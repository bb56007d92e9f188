#include "platform/spooler/cups_spooler.h"

#include <cups/cups.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

namespace printchannel {

namespace {

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IppMessage = std::unique_ptr<ipp_t, IppDelete>;

// Splits "host:port" the way cupsSetServer does; a socket path or a bare host keeps the IPP port.
std::pair<std::string, int> hostAndPort(const std::string& server) {
    if (server.empty() || server.front() == '/') {
        return {server, ippPort()};
    }
    const auto colon = server.rfind(':');
    if (colon == std::string::npos || colon + 1 == server.size() ||
        server.find_first_not_of("0123456789", colon + 1) != std::string::npos ||
        server.find(']', colon) != std::string::npos) {
        return {server, ippPort()};
    }
    return {server.substr(0, colon), std::stoi(server.substr(colon + 1))};
}

// A connection of our own per call, so that nothing stays open between jobs and a failure of one
// call leaves no half-used connection behind for the next.
Connection connectTo(const std::string& server, std::string& reason) {
    std::string host;
    int port = 0;
    if (server.empty()) {
        host = cupsServer();
        port = ippPort();
    } else {
        std::tie(host, port) = hostAndPort(server);
    }
    errno = 0;
    Connection http(
        httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr));
    if (!http) {
        const int error = errno;
        reason = "the print server " + host + " cannot be reached";
        if (error != 0) {
            reason += " (" + std::string(std::strerror(error)) + ")";
        }
    }
    return http;
}

std::string lastCupsError() {
    const char* text = cupsLastErrorString();
    return text && *text ? text : ippErrorString(cupsLastError());
}

// Create-Job by hand rather than cupsCreateJob: that one looks the name up on its own first and,
// for a missing printer, leaves errno's text instead of the scheduler's own message.
int createJob(http_t* http, const std::string& printerName, const std::string& title) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", printerName.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
    const IppMessage response(cupsDoRequest(http, request, "/"));
    if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        return 0;
    }
    ipp_attribute_t* id = ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER);
    return id ? ippGetInteger(id, 0) : 0;
}

[[noreturn]] void refuse(const std::string& printerName, const std::string& what,
                         const std::string& reason) {
    throw SpoolerError("Printer \"" + printerName + "\" " + what + ": " + reason);
}

}  // namespace

CupsSpooler::CupsSpooler(std::string server) : server_(std::move(server)) {}

std::optional<std::vector<std::string>> CupsSpooler::localPrinters() {
    std::string reason;
    const Connection http = connectTo(server_, reason);
    if (!http) {
        return std::nullopt;
    }
    // CUPS-Get-Printers asks the scheduler for its own queues only; cupsGetDests2 would also
    // browse the network for printers that are not installed here and read lpoptions instances.
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-name");
    const IppMessage response(cupsDoRequest(http.get(), request, "/"));
    if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (ipp_attribute_t* attribute = ippFirstAttribute(response.get()); attribute;
         attribute = ippNextAttribute(response.get())) {
        const char* name = ippGetName(attribute);
        if (name && std::strcmp(name, "printer-name") == 0 &&
            ippGetValueTag(attribute) == IPP_TAG_NAME) {
            const char* value = ippGetString(attribute, 0, nullptr);
            names.emplace_back(value ? value : "");
        }
    }
    if (names.empty()) {
        return std::nullopt;
    }
    return names;
}

void CupsSpooler::printRaw(const std::string& printerName, const std::string& documentName,
                           const std::vector<std::uint8_t>& bytes) {
    std::string reason;
    const Connection http = connectTo(server_, reason);
    if (!http) {
        refuse(printerName, "cannot be opened", reason);
    }

    const int job = createJob(http.get(), printerName, documentName);
    if (job == 0) {
        refuse(printerName, "cannot be opened", lastCupsError());
    }

    // Once the job exists, a failure cancels it so that no half-sent job stays in the queue.
    const auto cancelAndRefuse = [&](const std::string& what, const std::string& why) {
        cupsCancelJob2(http.get(), printerName.c_str(), job, 0);
        refuse(printerName, what, why);
    };

    if (cupsStartDocument(http.get(), printerName.c_str(), job, documentName.c_str(),
                          CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
        cancelAndRefuse("did not start the document", lastCupsError());
    }
    if (!bytes.empty() &&
        cupsWriteRequestData(http.get(), reinterpret_cast<const char*>(bytes.data()),
                             bytes.size()) != HTTP_STATUS_CONTINUE) {
        cancelAndRefuse("did not take all " + std::to_string(bytes.size()) + " bytes",
                        lastCupsError());
    }
    if (cupsFinishDocument(http.get(), printerName.c_str()) > IPP_STATUS_OK_CONFLICTING) {
        cancelAndRefuse("did not accept the job", lastCupsError());
    }
}

}  // namespace printchannel
