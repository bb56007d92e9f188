#include "platform/spooler/winspool_spooler.h"

#include <windows.h>
#include <winspool.h>

#include <string>

#include "platform/spooler/wide_text.h"

namespace printchannel {

namespace {

// The system's text for an error code, without the trailing line break FormatMessage adds.
std::string errorText(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length != 0 && buffer != nullptr) {
        text = wideToUtf8(std::wstring_view(buffer, length));
    }
    LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    if (text.empty()) {
        text = "error " + std::to_string(error);
    }
    return text;
}

[[noreturn]] void refuse(const std::string& printerName, const std::string& what,
                         const std::string& reason) {
    throw SpoolerError("Printer \"" + printerName + "\" " + what + ": " + reason);
}

// Closes the printer however the job ends, so that a refused job leaves no handle open.
class PrinterHandle {
public:
    explicit PrinterHandle(HANDLE handle) : handle_(handle) {}
    ~PrinterHandle() { ClosePrinter(handle_); }
    PrinterHandle(const PrinterHandle&) = delete;
    PrinterHandle& operator=(const PrinterHandle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

}  // namespace

std::optional<std::vector<std::string>> WinspoolSpooler::localPrinters() {
    // The first call only learns the size; a machine without printers needs none.
    DWORD needed = 0;
    DWORD returned = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned);
    if (needed == 0) {
        return std::nullopt;
    }
    std::vector<BYTE> buffer(needed);
    // A printer added between the two calls makes the buffer too small: a failed enumeration.
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &returned)) {
        return std::nullopt;
    }
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    std::vector<std::string> names;
    names.reserve(returned);
    for (DWORD i = 0; i < returned; ++i) {
        const wchar_t* name = printers[i].pPrinterName;
        names.push_back(name ? wideToUtf8(name) : std::string());
    }
    if (names.empty()) {
        return std::nullopt;
    }
    return names;
}

void WinspoolSpooler::printRaw(const std::string& printerName, const std::string& documentName,
                               const std::vector<std::uint8_t>& bytes) {
    std::wstring wideName = utf8ToWide(printerName);
    std::wstring wideDocument = utf8ToWide(documentName);
    if (bytes.size() > MAXDWORD) {
        refuse(printerName, "did not take the job", "the job is too large");
    }

    HANDLE raw = nullptr;
    if (!OpenPrinterW(wideName.data(), &raw, nullptr)) {
        refuse(printerName, "cannot be opened", errorText(GetLastError()));
    }
    const PrinterHandle printer(raw);

    // No data type: the spooler applies the printer's default, which passes raw bytes through.
    DOC_INFO_1W document{};
    document.pDocName = wideDocument.data();
    document.pOutputFile = nullptr;
    document.pDatatype = nullptr;
    if (StartDocPrinterW(printer.get(), 1, reinterpret_cast<LPBYTE>(&document)) == 0) {
        refuse(printerName, "did not start the document", errorText(GetLastError()));
    }

    StartPagePrinter(printer.get());
    const DWORD size = static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    // WritePrinter does not change the buffer; its parameter is merely not const.
    const BOOL wrote =
        WritePrinter(printer.get(), const_cast<std::uint8_t*>(bytes.data()), size, &written);
    const DWORD writeError = wrote ? ERROR_SUCCESS : GetLastError();
    EndPagePrinter(printer.get());
    // Judged by its return value alone: it may succeed and still leave an old code behind.
    const BOOL ended = EndDocPrinter(printer.get());
    const DWORD endError = ended ? ERROR_SUCCESS : GetLastError();

    if (!wrote || written != size) {
        refuse(printerName,
               "took " + std::to_string(written) + " of " + std::to_string(size) + " bytes",
               wrote ? std::string("the spooler stopped writing") : errorText(writeError));
    }
    if (!ended) {
        refuse(printerName, "did not accept the job", errorText(endError));
    }
}

}  // namespace printchannel
