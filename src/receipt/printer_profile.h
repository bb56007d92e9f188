#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace printchannel {

// A capability profile that is missing, empty or lacks a requested code page.
class PrinterProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One character code table of a printer: the n of ESC t n and its name ("CP866").
struct CodePage {
    std::uint8_t number;
    std::string name;

    bool operator==(const CodePage&) const = default;
};

// Maps code-page names to the numbers a printer's ESC t expects.
class PrinterProfile {
public:
    // Reads the profile `profileName` from a capabilities document:
    // {"profiles": {"<name>": {"vendor", "name", "description", "codePages": {"<n>": "<name>"}}}}.
    // Throws nlohmann::json::exception when the text is not JSON, PrinterProfileError when the
    // profile is missing, has no code pages or holds a number that ESC t cannot send.
    static PrinterProfile fromJson(std::string_view jsonText,
                                   std::string_view profileName = "default");

    // The "default" profile of the capabilities built into the program, decoded on first use and
    // kept for the life of the process.
    static const PrinterProfile& loadDefault();

    // The number of the first code page named `name`; PrinterProfileError when there is none.
    std::uint8_t codePageNumber(std::string_view name) const;

    const std::vector<CodePage>& codePages() const { return codePages_; }

private:
    std::vector<CodePage> codePages_;
};

}  // namespace printchannel
