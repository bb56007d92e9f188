#include "cli/compose_command.h"

#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "domain/order/order_parser.h"
#include "services/receipt/receipt_builder.h"

namespace printchannel::cli {

namespace {

std::string readAll(std::istream& in) {
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

}  // namespace

int runCompose(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream& err) {
    if (args.size() > 1 || (args.size() == 1 && args[0].starts_with("-"))) {
        err << "usage: printchannel-cli compose [FILE]\n";
        return 2;
    }

    std::string message;
    if (args.empty()) {
        message = readAll(in);
    } else {
        std::ifstream file(args[0], std::ios::binary);
        if (!file) {
            err << "Cannot read '" << args[0] << "'\n";
            return 1;
        }
        message = readAll(file);
    }
    // An empty message leaves the stream with nothing extracted and failbit set: not an error.
    if (in.bad()) {
        err << "Cannot read the standard input\n";
        return 1;
    }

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

}  // namespace printchannel::cli
