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

#include "receipt/order_parser.h"
#include "receipt/printer_profile.h"
#include "receipt/receipt_builder.h"

namespace printchannel::cli {

namespace {

std::string readAll(std::istream& in) {
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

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

constexpr const char* kUsage =
    "usage: printchannel-cli compose [--profile NAME] [--profiles FILE] [FILE]\n";

}  // namespace

int runCompose(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream& err) {
    std::optional<std::string> profileName;
    std::optional<std::string> profilesFile;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--profile" && i + 1 < args.size() && !profileName) {
            profileName = args[++i];
        } else if (args[i] == "--profiles" && i + 1 < args.size() && !profilesFile) {
            profilesFile = args[++i];
        } else if (args[i].starts_with("-") || !files.empty()) {
            err << kUsage;
            return 2;
        } else {
            files.push_back(args[i]);
        }
    }

    // A profile that does not exist, or a profiles file that does not serve, is a wrong argument.
    std::optional<PrinterProfiles> profiles;
    const PrinterProfile* profile = nullptr;
    try {
        profiles = profilesFile ? PrinterProfiles::withUserFile(pathOf(*profilesFile))
                                : PrinterProfiles::builtIn();
        profile = &profiles->find(profileName.value_or("default"));
    } catch (const PrinterProfileError& error) {
        err << error.what() << '\n';
        return 2;
    }

    std::string message;
    if (files.empty()) {
        message = readAll(in);
    } else {
        const std::string& file = files.front();
        // A directory opens like a file on some systems and then reads as nothing, which would
        // compose a blank strip: refuse it with the system's own words.
        std::error_code status;
        if (std::filesystem::is_directory(pathOf(file), status)) {
            err << "Cannot read '" << file
                << "': " << std::make_error_code(std::errc::is_a_directory).message() << '\n';
            return 1;
        }
        errno = 0;
        std::ifstream stream(pathOf(file), std::ios::binary);
        if (!stream) {
            err << "Cannot read '" << file << "': " << systemReason(errno) << '\n';
            return 1;
        }
        message = readAll(stream);
    }
    // An empty message leaves the stream with nothing extracted and failbit set: not an error.
    if (in.bad()) {
        err << "Cannot read the standard input\n";
        return 1;
    }

    ReceiptBytes bytes;
    try {
        const auto [customer, order] = parseOrderFromJsMessage(message);
        bytes = buildReceipt(customer, order, *profile);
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

}  // namespace printchannel::cli
