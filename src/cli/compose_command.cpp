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

#include "logo/logo_image.h"
#include "receipt/bounded_input.h"
#include "receipt/order_parser.h"
#include "receipt/printer_profile.h"
#include "receipt/printer_signals.h"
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

constexpr const char* kUsage =
    "usage: printchannel-cli compose [--profile NAME] [--profiles FILE] [FILE]\n";

}  // namespace

std::optional<RasterImage> logoFor(const std::optional<Order>& order, const PrinterProfile& profile,
                                   std::vector<std::string>& notes) {
    if (!profile.logo() || !order || !order->header.businessLogo)
        return std::nullopt;
    const std::string& address = *order->header.businessLogo;
    // Fetching from the POS is the application's: the tool takes no addresses.
    LogoRaster logo = logoWithoutFetching(address, profile.paperDots());
    if (!logo.image)
        notes.push_back(std::move(logo.failure));
    return std::move(logo.image);
}

bool takeProfileOption(const std::vector<std::string>& args, std::size_t& i,
                       ProfileChoice& choice) {
    if (i + 1 >= args.size())
        return false;
    std::optional<std::string>* slot = args[i] == "--profile"    ? &choice.name
                                       : args[i] == "--profiles" ? &choice.file
                                                                 : nullptr;
    if (slot == nullptr || slot->has_value())
        return false;
    *slot = args[++i];
    return true;
}

std::optional<PrinterProfile> loadProfile(const ProfileChoice& choice, std::ostream& err) {
    // A profile that does not exist, or a profiles file that does not serve, is a wrong argument.
    try {
        if (choice.file)
            return PrinterProfiles::withUserFile(pathOf(*choice.file))
                .find(choice.name.value_or("default"));
        return PrinterProfiles::builtIn().find(choice.name.value_or("default"));
    } catch (const PrinterProfileError& error) {
        err << error.what() << '\n';
        return std::nullopt;
    }
}

int readMessage(const std::optional<std::string>& file, std::istream& in, std::ostream& err,
                std::string& message) {
    std::optional<std::string> read;
    if (!file) {
        read = readAtMost(in);
    } else {
        // A directory opens like a file on some systems and then reads as nothing, which would
        // compose a blank strip: refuse it with the system's own words.
        std::error_code status;
        if (std::filesystem::is_directory(pathOf(*file), status)) {
            err << "Cannot read '" << *file
                << "': " << std::make_error_code(std::errc::is_a_directory).message() << '\n';
            return 1;
        }
        errno = 0;
        std::ifstream stream(pathOf(*file), std::ios::binary);
        if (!stream) {
            err << "Cannot read '" << *file << "': " << systemReason(errno) << '\n';
            return 1;
        }
        read = readAtMost(stream);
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

int composeMessage(const std::string& message, const PrinterProfile& profile, std::ostream& out,
                   std::ostream& err) {
    ReceiptBytes bytes;
    std::vector<std::string> notes;
    try {
        // The string itself, not a view of it: a large message is then read where it is.
        const PrintMessage parsed = parsePrintMessage(message);
        const std::optional<RasterImage> logo = logoFor(parsed.order, profile, notes);
        bytes = buildReceipt(parsed.customer, parsed.order, profile,
                             {.logo = logo ? &*logo : nullptr, .notes = &notes});
        const ReceiptBytes afterReceipt = printerSignals(parsed.target, profile, notes);
        bytes.insert(bytes.end(), afterReceipt.begin(), afterReceipt.end());
    } catch (const std::exception& error) {
        err << error.what() << '\n';
        return 1;
    }
    // What was left out does not fail the receipt.
    for (const std::string& note : notes)
        err << note << '\n';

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
    ProfileChoice choice;
    std::optional<std::string> file;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (takeProfileOption(args, i, choice))
            continue;
        if (args[i].starts_with("-") || file) {
            err << kUsage;
            return 2;
        }
        file = args[i];
    }
    const std::optional<PrinterProfile> profile = loadProfile(choice, err);
    if (!profile)
        return 2;

    std::string message;
    if (const int result = readMessage(file, in, err, message); result != 0)
        return result;
    return composeMessage(message, *profile, out, err);
}

}  // namespace printchannel::cli
