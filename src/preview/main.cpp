// printchannel-preview: shows a receipt as the printer of a printer profile (80 mm by default)
// would print it, as a PNG picture or as text, from a print message (composed as printchannel-cli
// compose does) or from receipt bytes.

#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QString>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "logo/logo_image.h"
#include "receipt/bounded_input.h"
#include "preview/esc_pos_reader.h"
#include "preview/star_reader.h"
#include "preview/receipt_image.h"
#include "preview/receipt_text.h"
#include "receipt/order_parser.h"
#include "receipt/printer_profile.h"
#include "receipt/receipt_builder.h"

namespace {

using namespace printchannel;

constexpr const char* usage =
    "usage: printchannel-preview [--bytes] [--profile NAME] [--profiles FILE] [FILE] [-o PNG]\n"
    "                            [--text]\n"
    "       printchannel-preview --help | --version\n"
    "\n"
    "Shows the receipt of a print message (FILE or standard input) as the printer of a\n"
    "printer profile would print it (default: \"default\", 80 mm paper, code page 866).\n"
    "  -o PNG            draw it into the picture PNG\n"
    "  --text            write it as text to standard output\n"
    "  --bytes           FILE holds receipt bytes (e.g. from printchannel-cli compose), not a\n"
    "                    message\n"
    "  --profile NAME    the printer profile: its paper, its code pages and, for a message,\n"
    "                    how the receipt is composed (built in: default, 80mm-auto, 58mm,\n"
    "                    58mm-auto, kitchen-80mm, kitchen-58mm)\n"
    "  --profiles FILE   a profiles file whose profiles join the built-in ones\n"
    "At least one of -o and --text; -o writes only a regular file. Exit codes: 0 done; 1 the\n"
    "message cannot be composed, a file cannot be read or written, the receipt takes more than\n"
    "10 m of paper (nothing is shown), or the bytes hold something the preview does not know\n"
    "(each is named with its offset on standard error, and the rest is still shown); 2 wrong\n"
    "arguments, an unknown profile or a profiles file that does not serve.\n";

struct Arguments {
    std::optional<std::string> file;
    std::optional<std::string> png;
    std::optional<std::string> profile;
    std::optional<std::string> profiles;
    bool text = false;
    bool bytes = false;
};

std::optional<Arguments> parseArguments(const std::vector<std::string>& args) {
    Arguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-o" && i + 1 < args.size() && !parsed.png) {
            parsed.png = args[++i];
        } else if (arg == "--profile" && i + 1 < args.size() && !parsed.profile) {
            parsed.profile = args[++i];
        } else if (arg == "--profiles" && i + 1 < args.size() && !parsed.profiles) {
            parsed.profiles = args[++i];
        } else if (arg == "--text") {
            parsed.text = true;
        } else if (arg == "--bytes") {
            parsed.bytes = true;
        } else if (!arg.starts_with("-") && !parsed.file) {
            parsed.file = arg;
        } else {
            return std::nullopt;
        }
    }
    if (!parsed.png && !parsed.text)
        return std::nullopt;
    return parsed;
}

// The input, at most maxMessageSize bytes: an endless pipe or a device ends there too.
struct Input {
    std::optional<std::string> text;  // std::nullopt when it is longer
    bool read = false;                // false when it cannot be read
};

Input readInput(const std::optional<std::string>& file) {
    if (!file) {
        Input input{readAtMost(std::cin), true};
        input.read = !std::cin.bad();
        return input;
    }
    std::ifstream in(*file, std::ios::binary);
    if (!in)
        return {};
    Input input{readAtMost(in), true};
    input.read = !in.bad();
    return input;
}

// Why `path` cannot take the picture, or nothing: the picture goes to a file beside it that is
// then renamed over it, which would put a file in the place of a device, a FIFO or a folder
// (for root, in the place of /dev/null). Only a regular file, or none yet, is written; the path
// is followed through symbolic links, as the writing is.
std::optional<std::string> notARegularFile(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(
        std::filesystem::path(std::u8string(path.begin(), path.end())), error);
    if (error || !std::filesystem::exists(status) || std::filesystem::is_regular_file(status))
        return std::nullopt;  // writing says what else is wrong
    if (std::filesystem::is_directory(status))
        return "it is a folder";
    return "it is not a regular file (a device, a FIFO or a socket)";
}

// Writes the picture whole or not at all: a failed write leaves no file, empty or cut short.
bool savePng(const QImage& image, const QString& path) {
    QSaveFile file(path);
    if (image.isNull() || !file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, "PNG");
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

int run(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << usage;
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "printchannel-preview " PRINTCHANNEL_VERSION "\n";
        return 0;
    }
    const std::optional<Arguments> arguments = parseArguments(args);
    if (!arguments) {
        std::cerr << usage;
        return 2;
    }

    if (arguments->png) {
        if (const auto why = notARegularFile(*arguments->png)) {
            std::cerr << "Cannot write '" << *arguments->png << "': " << *why << '\n';
            return 1;
        }
    }

    std::optional<PrinterProfiles> profiles;
    const PrinterProfile* profile = nullptr;
    try {
        profiles = arguments->profiles ? PrinterProfiles::withUserFile(*arguments->profiles)
                                       : PrinterProfiles::builtIn();
        profile = &profiles->find(arguments->profile.value_or("default"));
    } catch (const PrinterProfileError& error) {
        std::cerr << error.what() << '\n';
        return 2;
    }

    const Input input = readInput(arguments->file);
    if (!input.read) {
        std::cerr << "Cannot read '" << arguments->file.value_or("standard input") << "'\n";
        return 1;
    }
    if (!input.text) {
        std::cerr << inputTooLongText() << '\n';
        return 1;
    }
    ReceiptBytes bytes(input.text->begin(), input.text->end());
    if (!arguments->bytes) {
        try {
            const PrintMessage parsed = parsePrintMessage(*input.text);
            const auto& [customer, order, target] = parsed;
            std::vector<std::string> notes;
            LogoRaster logo;
            if (profile->logo() && order && order->header.businessLogo) {
                logo = logoWithoutFetching(*order->header.businessLogo, profile->paperDots());
                if (!logo.image)
                    notes.push_back(logo.failure);
            }
            bytes = buildReceipt(customer, order, *profile,
                                 {.logo = logo.image ? &*logo.image : nullptr, .notes = &notes});
            // What was left out is said, and is no failure: the receipt prints without it.
            for (const std::string& note : notes)
                std::cerr << note << '\n';
        } catch (const std::exception& error) {
            std::cerr << error.what() << '\n';
            return 1;
        }
    }

    const PrintedReceipt receipt = readReceipt(bytes, *profile);
    int exitCode = 0;
    for (const ReadProblem& problem : receipt.problems) {
        std::cerr << describe(problem) << '\n';
        exitCode = 1;
    }
    if (receipt.problemsLeftOut > 0)
        std::cerr << "... and " << receipt.problemsLeftOut << " more problems\n";
    // Longer than a receipt can be: refused whole, rather than shown in part.
    if (receipt.tooLong) {
        std::cerr << "The receipt is too long to preview: it takes more than "
                  << maxPaperLength / 8000 << " m of paper.\n";
        return 1;
    }
    const std::optional<std::string> pictureFails =
        arguments->png ? pictureProblem(receipt) : std::nullopt;
    if (pictureFails) {
        std::cerr << *pictureFails << '\n';
        return 1;
    }

    if (arguments->text)
        std::cout << receiptText(receipt) << std::flush;
    if (arguments->png) {
        // Drawing needs fonts but no screen.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        int qtArgc = 1;  // the arguments are ours, not Qt's
        QGuiApplication app(qtArgc, argv);
        if (!savePng(drawReceipt(receipt), QString::fromStdString(*arguments->png))) {
            std::cerr << "Cannot write '" << *arguments->png << "'\n";
            return 1;
        }
    }
    return exitCode;
}

}  // namespace

int main(int argc, char* argv[]) {
    return run(argc, argv);
}
