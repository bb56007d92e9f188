#include "devices/spooler/winspool_spooler.h"

#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices/spooler/wide_text.h"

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

// Job states that need someone at the printer; the job stays in the queue meanwhile.
constexpr DWORD kJobFailure = JOB_STATUS_ERROR | JOB_STATUS_OFFLINE | JOB_STATUS_PAPEROUT |
                              JOB_STATUS_USER_INTERVENTION | JOB_STATUS_BLOCKED_DEVQ;
constexpr DWORD kPrinterFailure = PRINTER_STATUS_ERROR | PRINTER_STATUS_PAPER_JAM |
                                  PRINTER_STATUS_PAPER_OUT | PRINTER_STATUS_PAPER_PROBLEM |
                                  PRINTER_STATUS_OFFLINE | PRINTER_STATUS_NOT_AVAILABLE |
                                  PRINTER_STATUS_USER_INTERVENTION | PRINTER_STATUS_DOOR_OPEN;

std::string jobStatusWords(DWORD status) {
    if (status & JOB_STATUS_PAPEROUT) {
        return "the printer is out of paper";
    }
    if (status & JOB_STATUS_OFFLINE) {
        return "the printer is offline";
    }
    if (status & JOB_STATUS_USER_INTERVENTION) {
        return "the printer needs attention";
    }
    if (status & (JOB_STATUS_ERROR | JOB_STATUS_BLOCKED_DEVQ)) {
        return "the printer reports an error";
    }
    if (status & JOB_STATUS_PAUSED) {
        return "the job is paused";
    }
    if (status & JOB_STATUS_PRINTING) {
        return "the job is still printing";
    }
    return "the job is still in the queue";
}

std::string printerStatusWords(DWORD status) {
    if (status & (PRINTER_STATUS_PAPER_OUT | PRINTER_STATUS_PAPER_PROBLEM)) {
        return "the printer is out of paper";
    }
    if (status & PRINTER_STATUS_PAPER_JAM) {
        return "the paper is jammed";
    }
    if (status & PRINTER_STATUS_DOOR_OPEN) {
        return "the printer's cover is open";
    }
    if (status & (PRINTER_STATUS_OFFLINE | PRINTER_STATUS_NOT_AVAILABLE)) {
        return "the printer is offline";
    }
    if (status & PRINTER_STATUS_USER_INTERVENTION) {
        return "the printer needs attention";
    }
    return "the printer reports an error";
}

std::string orElse(const std::string& text, const std::string& otherwise) {
    return text.empty() ? otherwise : text;
}

// A winspool query that learns the size first; ERROR_SUCCESS or the call's error.
template <typename Call>
DWORD query(std::vector<BYTE>& buffer, Call call) {
    DWORD needed = 0;
    if (call(nullptr, 0, &needed)) {
        return ERROR_SUCCESS;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER || needed == 0) {
        return error;
    }
    buffer.resize(needed);
    return call(buffer.data(), needed, &needed) ? ERROR_SUCCESS : GetLastError();
}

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

// winspool offers no way to bound its calls; they are local calls to the spooler service, which
// takes the job into its own queue and answers at once.
SpoolerJob WinspoolSpooler::submitRaw(const std::string& printerName,
                                      const std::string& documentName,
                                      const std::vector<std::uint8_t>& bytes, Deadline) {
    std::wstring wideName = utf8ToWide(printerName);
    std::wstring wideDocument = utf8ToWide(documentName);
    if (bytes.size() > MAXDWORD) {
        throwPrinterFailure(printerName, "did not take the receipt", "the receipt is too large");
    }

    HANDLE raw = nullptr;
    if (!OpenPrinterW(wideName.data(), &raw, nullptr)) {
        throwPrinterFailure(printerName, "cannot be opened", errorText(GetLastError()));
    }
    const PrinterHandle printer(raw);

    // No data type: the spooler applies the printer's default, which passes raw bytes through.
    DOC_INFO_1W document{};
    document.pDocName = wideDocument.data();
    document.pOutputFile = nullptr;
    document.pDatatype = nullptr;
    const DWORD job = StartDocPrinterW(printer.get(), 1, reinterpret_cast<LPBYTE>(&document));
    if (job == 0) {
        throwPrinterFailure(printerName, "did not take the receipt", errorText(GetLastError()));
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

    if (!wrote) {
        throwPrinterFailure(printerName, "did not take the receipt", errorText(writeError));
    }
    if (written != size) {
        throwPrinterFailure(printerName, "did not take the whole receipt",
                            "the spooler took " + std::to_string(written) + " of " +
                                std::to_string(size) + " bytes");
    }
    if (!ended) {
        throwPrinterFailure(printerName, "did not take the receipt", errorText(endError));
    }
    return SpoolerJob{printerName, static_cast<int>(job)};
}

void WinspoolSpooler::followJob(const SpoolerJob& job, Deadline deadline) {
    const std::string& name = job.printerName;
    std::wstring wideName = utf8ToWide(name);
    HANDLE raw = nullptr;
    if (!OpenPrinterW(wideName.data(), &raw, nullptr)) {
        throwPrinterFailure(name, "did not confirm the receipt", errorText(GetLastError()));
    }
    const PrinterHandle printer(raw);

    auto pause = std::chrono::milliseconds(20);
    while (true) {
        std::vector<BYTE> jobBuffer;
        const DWORD jobError = query(jobBuffer, [&](LPBYTE buffer, DWORD size, DWORD* needed) {
            return GetJobW(printer.get(), static_cast<DWORD>(job.id), 1, buffer, size, needed);
        });
        std::vector<BYTE> printerBuffer;
        const DWORD printerError =
            query(printerBuffer, [&](LPBYTE buffer, DWORD size, DWORD* needed) {
                return GetPrinterW(printer.get(), 2, buffer, size, needed);
            });
        if (jobError != ERROR_SUCCESS) {
            if (printerError == ERROR_SUCCESS) {
                // The printer answers but the job is gone: it has left the queue. A job that
                // failed stays in it with an error status, so one that is gone was printed (or
                // handed to the device, for a spooler that keeps no printed jobs). Windows says
                // ERROR_INVALID_PARAMETER here, Wine ERROR_INVALID_HANDLE.
                return;
            }
            throwPrinterFailure(name, "did not confirm the receipt", errorText(jobError));
        }
        const auto* info = reinterpret_cast<const JOB_INFO_1W*>(jobBuffer.data());
        const DWORD status = info->Status;
        const std::string statusText = info->pStatus ? wideToUtf8(info->pStatus) : std::string();
        if (status & JOB_STATUS_PRINTED) {
            return;
        }
        if (status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED)) {
            throwJobCanceled(name, "did not print the receipt", "the job was deleted");
        }
        // From here on the job stays in the queue: a failure carries it, so that the caller can
        // take it back before printing the receipt elsewhere.
        if (status & kJobFailure) {
            throwJobWaiting(job, "did not print the receipt",
                            orElse(statusText, jobStatusWords(status)));
        }

        if (printerError == ERROR_SUCCESS) {
            const DWORD printerStatus =
                reinterpret_cast<const PRINTER_INFO_2W*>(printerBuffer.data())->Status;
            if (printerStatus & PRINTER_STATUS_PAUSED) {
                throwJobWaiting(job, "is stopped", orElse(statusText, "the queue is paused"));
            }
            if (printerStatus & kPrinterFailure) {
                throwJobWaiting(job, "did not print the receipt",
                                orElse(statusText, printerStatusWords(printerStatus)));
            }
        }

        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            throwJobWaiting(job, "has not printed the receipt yet",
                            orElse(statusText, jobStatusWords(status)));
        }
        Sleep(static_cast<DWORD>(
            std::chrono::duration_cast<std::chrono::milliseconds>(
                std::min<std::chrono::steady_clock::duration>(pause, deadline - now))
                .count()));
        pause = std::min(pause * 2, std::chrono::milliseconds(500));
    }
}

namespace {

// What the job's entry says for taking it back; std::nullopt while the job may still print. A
// job gone from the queue may have printed or been deleted: winspool keeps no history to tell
// (and Wine's spooler drops every job at once).
std::optional<TakeBack> jobEnd(HANDLE printer, DWORD id) {
    std::vector<BYTE> buffer;
    if (query(buffer, [&](LPBYTE data, DWORD size, DWORD* needed) {
            return GetJobW(printer, id, 1, data, size, needed);
        }) != ERROR_SUCCESS) {
        return TakeBack::gone;
    }
    const DWORD status = reinterpret_cast<const JOB_INFO_1W*>(buffer.data())->Status;
    // Complete: every byte went to the printer, which prints it whatever the queue does now.
    if (status & (JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE)) {
        return TakeBack::alreadyPrinted;
    }
    if (status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED)) {
        return TakeBack::canceled;
    }
    return std::nullopt;
}

}  // namespace

// The spooler's local calls cannot be bounded; only the wait for the deletion to show is.
TakeBack WinspoolSpooler::cancelJob(const SpoolerJob& job, Deadline deadline) {
    if (job.id <= 0) {
        return TakeBack::gone;
    }
    std::wstring wideName = utf8ToWide(job.printerName);
    HANDLE raw = nullptr;
    if (!OpenPrinterW(wideName.data(), &raw, nullptr)) {
        // A deleted printer takes its jobs with it.
        return GetLastError() == ERROR_INVALID_PRINTER_NAME ? TakeBack::gone : TakeBack::failed;
    }
    const PrinterHandle printer(raw);
    const auto id = static_cast<DWORD>(job.id);
    if (const auto ended = jobEnd(printer.get(), id)) {
        return *ended;
    }
    // The owner of a job may delete it with the printer's ordinary access.
    const bool accepted = SetJobW(printer.get(), id, 0, nullptr, JOB_CONTROL_DELETE);
    auto pause = std::chrono::milliseconds(20);
    while (true) {
        if (const auto ended = jobEnd(printer.get(), id)) {
            // Gone right after our deletion: deleted, not printed.
            return *ended == TakeBack::gone && accepted ? TakeBack::canceled : *ended;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!accepted || now >= deadline) {
            return TakeBack::failed;
        }
        Sleep(static_cast<DWORD>(
            std::chrono::duration_cast<std::chrono::milliseconds>(
                std::min<std::chrono::steady_clock::duration>(pause, deadline - now))
                .count()));
        pause = std::min(pause * 2, std::chrono::milliseconds(250));
    }
}

// winspool's status bits in IPP's words, so that one reading serves both spoolers. The queue
// cannot be bounded here (winspool has no time-out); it answers from the local spooler at once.
std::optional<QueueState> WinspoolSpooler::queueState(const std::string& printerName, Deadline) {
    std::wstring wideName = utf8ToWide(printerName);
    HANDLE raw = nullptr;
    QueueState queue;
    if (!OpenPrinterW(wideName.data(), &raw, nullptr)) {
        if (GetLastError() == ERROR_INVALID_PRINTER_NAME) {
            queue.exists = false;
            return queue;
        }
        return std::nullopt;
    }
    const PrinterHandle printer(raw);
    std::vector<BYTE> buffer;
    if (query(buffer, [&](LPBYTE data, DWORD size, DWORD* needed) {
            return GetPrinterW(printer.get(), 2, data, size, needed);
        }) != ERROR_SUCCESS)
        return std::nullopt;
    const DWORD status = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data())->Status;
    static constexpr std::pair<DWORD, const char*> kReasons[] = {
        {PRINTER_STATUS_PAPER_OUT, "media-empty-error"},
        {PRINTER_STATUS_DOOR_OPEN, "door-open-error"},
        {PRINTER_STATUS_OFFLINE, "offline-report"},
        {PRINTER_STATUS_NOT_AVAILABLE, "offline-report"},
        {PRINTER_STATUS_PAPER_JAM, "media-jam-error"},
        {PRINTER_STATUS_ERROR, "other-error"},
        {PRINTER_STATUS_USER_INTERVENTION, "other-error"},
        {PRINTER_STATUS_PAUSED, "paused"},
    };
    for (const auto& [bit, reason] : kReasons) {
        if (status & bit)
            queue.reasons.emplace_back(reason);
    }
    queue.state = (status & PRINTER_STATUS_PAUSED) ? 5 : (status & PRINTER_STATUS_PRINTING) ? 4 : 3;
    return queue;
}

}  // namespace printchannel
