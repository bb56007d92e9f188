#include "receipt/bounded_input.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <istream>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace printchannel {

namespace {

FileText failed(std::string why) {
    return {std::nullopt, std::move(why)};
}

std::string systemReason(int error) {
    return std::generic_category().message(error != 0 ? error : EIO);
}

std::string tooLong(std::size_t limit) {
    return "it is longer than " + std::to_string(limit) + " bytes";
}

#ifndef _WIN32
// What kind of file `status` is, when it is not a regular one.
std::optional<std::string> notRegular(const struct stat& status) {
    if (S_ISREG(status.st_mode))
        return std::nullopt;
    if (S_ISDIR(status.st_mode))
        return "it is a folder";
    return "it is not a regular file (a device, a FIFO or a socket)";
}
#endif

}  // namespace

std::optional<std::string> readAtMost(std::istream& in, std::size_t limit) {
    std::string text;
    char chunk[64 * 1024];
    while (in) {
        // One byte past the limit tells a full input from a longer one.
        const std::size_t room = limit + 1 - text.size();
        in.read(chunk, static_cast<std::streamsize>(std::min(room, sizeof chunk)));
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (text.size() > limit)
            return std::nullopt;
    }
    if (text.capacity() - text.size() < inputSpareBytes)
        text.reserve(text.size() + inputSpareBytes);
    return text;
}

std::string inputTooLongText(std::size_t limit) {
    return "The print message is too long: more than " + std::to_string(limit) +
           " bytes, at most " + std::to_string(limit) + " are accepted.";
}

FileText readRegularFile(const std::filesystem::path& file, std::size_t limit) {
#ifdef _WIN32
    // Devices such as NUL or CON, and pipes, are no regular files either.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (error)
        return failed(error.message());
    if (std::filesystem::is_directory(status))
        return failed("it is a folder");
    if (!std::filesystem::is_regular_file(status))
        return failed("it is not a regular file (a device, a FIFO or a socket)");
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return failed(systemReason(errno));
    std::optional<std::string> text = readAtMost(in, limit);
    if (in.bad())
        return failed(systemReason(EIO));
    if (!text)
        return failed(tooLong(limit));
    return {std::move(text), {}};
#else
    // Looked at before it is opened: opening a FIFO for reading waits for a writer, and opening
    // some devices does something. Then looked at again through what was opened.
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return failed(systemReason(errno));
    if (auto why = notRegular(status))
        return failed(std::move(*why));
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return failed(systemReason(errno));
    FileText result;
    if (::fstat(descriptor, &status) != 0) {
        result = failed(systemReason(errno));
    } else if (auto why = notRegular(status)) {
        result = failed(std::move(*why));
    } else {
        std::string text;
        char chunk[64 * 1024];
        for (;;) {
            // One byte past the limit tells a full file from a longer one.
            const std::size_t room = std::min(limit + 1 - text.size(), sizeof chunk);
            const ssize_t got = ::read(descriptor, chunk, room);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                result = failed(systemReason(errno));
                break;
            }
            if (got == 0) {
                result.text = std::move(text);
                break;
            }
            text.append(chunk, static_cast<std::size_t>(got));
            if (text.size() > limit) {
                result = failed(tooLong(limit));
                break;
            }
        }
    }
    ::close(descriptor);
    return result;
#endif
}

}  // namespace printchannel
