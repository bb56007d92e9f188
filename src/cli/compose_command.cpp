#include "cli/compose_command.h"

#include <cerrno>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "receipt/bounded_input.h"
#include "receipt/order_parser.h"
#include "receipt/receipt_builder.h"

namespace printchannel::cli {

namespace {

// Arguments are UTF-8 on every platform (Windows converts them from UTF-16).
std::filesystem::path pathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The system's reason for a failed file operation; errno is what the C library left behind.
std::string systemReason(int error) {
    if (error == 0)
        return "the file cannot be read";
    return std::generic_category().message(error);
}

}  // namespace

int readMessage(const std::vector<std::string>& args, std::istream& in, std::ostream& err,
                std::string& message) {
    if (args.size() > 1 || (args.size() == 1 && args[0].starts_with("-"))) {
        err << "usage: printchannel-cli compose [FILE]\n";
        return 2;
    }

    std::optional<std::string> read;
    if (args.empty()) {
        read = readAtMost(in);
    } else {
        // A directory opens like a file on some systems and then reads as nothing, which would
        // compose a blank strip: refuse it with the system's own words.
        std::error_code status;
        if (std::filesystem::is_directory(pathOf(args[0]), status)) {
            err << "Cannot read '" << args[0]
                << "': " << std::make_error_code(std::errc::is_a_directory).message() << '\n';
            return 1;
        }
        errno = 0;
        std::ifstream file(pathOf(args[0]), std::ios::binary);
        if (!file) {
            err << "Cannot read '" << args[0] << "': " << systemReason(errno) << '\n';
            return 1;
        }
        read = readAtMost(file);
    }
    // An empty message leaves the stream with nothing extracted and failbit set: not an error.
    if (in.bad()) {
        err << "Cannot read the standard input\n";
        return 1;
    }
    if (!read) {
        err << inputTooLongText() << '\n';
        return 1;
    }
    message = std::move(*read);
    return 0;
}

int composeMessage(const std::string& message, std::ostream& out, std::ostream& err) {
    ReceiptBytes bytes;
    try {
        const auto [customer, order] = parseOrderFromJsMessage(message);
        bytes = buildReceipt(customer, order);
    } catch (const std::exception& error) {
        err << error.what() << '\n';
        return 1;
    }

    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
        err << "Cannot write the receipt\n";
        return 1;
    }
    return 0;
}

int runCompose(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream& err) {
    std::string message;
    if (const int result = readMessage(args, in, err, message); result != 0)
        return result;
    return composeMessage(message, out, err);
}

}  // namespace printchannel::cli
