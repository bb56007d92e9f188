#include "receipt/printer_profile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "receipt/code_page_tables.h"
#include "receipt/esc_pos_writer.h"
#include "receipt/printer_profiles_resource.h"

namespace printchannel {

namespace {

using Json = nlohmann::ordered_json;  // ordered, because the first code page of a name wins

constexpr int maxPaperDots = 0xFFFF;  // what ESC $ nL nH reaches

std::string inQuotes(std::string_view name) {
    std::string text(1, '\'');
    text.append(name).push_back('\'');
    return text;
}

// A member that must be an integer when present.
int integerMember(const Json& profile, const char* key, int fallback, const std::string& name) {
    const auto member = profile.find(key);
    if (member == profile.end()) {
        return fallback;
    }
    if (!member->is_number_integer() || *member < 1 || *member > maxPaperDots) {
        throw PrinterProfileError("The printer profile " + inQuotes(name) + " has a \"" + key +
                                  "\" that is not a whole number from 1 to 65535");
    }
    return member->get<int>();
}

PrinterProfile profileFromJson(const Json& profile, const std::string& name) {
    if (!profile.is_object()) {
        throw PrinterProfileError("The printer profile " + inQuotes(name) + " is not an object");
    }
    const auto codePages = profile.find("codePages");
    if (codePages == profile.end() || !codePages->is_object() || codePages->empty()) {
        throw PrinterProfileError("The printer profile " + inQuotes(name) +
                                  " is not initialised: it has no code pages");
    }
    std::vector<CodePage> pages;
    for (const auto& [key, value] : codePages->items()) {
        unsigned number = 0;
        const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), number);
        if (error != std::errc() || end != key.data() + key.size() || number > 255) {
            throw PrinterProfileError("The printer profile " + inQuotes(name) +
                                      " has the code page number '" + key +
                                      "', which is not a number from 0 to 255");
        }
        if (!value.is_string()) {
            throw PrinterProfileError("The printer profile " + inQuotes(name) +
                                      " names code page " + key +
                                      " with something other than a text");
        }
        pages.push_back({static_cast<std::uint8_t>(number), value.get<std::string>()});
    }

    TextEncoding encoding = TextEncoding::single;
    if (const auto member = profile.find("encoding"); member != profile.end()) {
        if (*member == "auto") {
            encoding = TextEncoding::automatic;
        } else if (*member != "single") {
            throw PrinterProfileError("The printer profile " + inQuotes(name) +
                                      " has an \"encoding\" other than \"single\" or \"auto\"");
        }
    }
    bool logo = false;
    if (const auto member = profile.find("logo"); member != profile.end()) {
        if (!member->is_boolean()) {
            throw PrinterProfileError("The printer profile " + inQuotes(name) +
                                      " has a \"logo\" other than true or false");
        }
        logo = member->get<bool>();
    }
    QrPrinting qr = QrPrinting::off;
    if (const auto member = profile.find("qr"); member != profile.end()) {
        if (*member == "native") {
            qr = QrPrinting::native;
        } else if (*member == "image") {
            qr = QrPrinting::image;
        } else if (*member != "off") {
            throw PrinterProfileError("The printer profile " + inQuotes(name) +
                                      " has a \"qr\" other than \"native\", \"image\" or \"off\"");
        }
    }
    ReceiptLayout layout = ReceiptLayout::receipt;
    if (const auto member = profile.find("layout"); member != profile.end()) {
        if (*member == "kitchen") {
            layout = ReceiptLayout::kitchen;
        } else if (*member != "receipt") {
            throw PrinterProfileError("The printer profile " + inQuotes(name) +
                                      " has a \"layout\" other than \"receipt\" or \"kitchen\"");
        }
    }
    return PrinterProfile(name, std::move(pages), integerMember(profile, "paperDots", 576, name),
                          integerMember(profile, "columns", 48, name), encoding, logo, qr, layout);
}

// The "profiles" object of a capabilities document. A profile name given twice in it is an
// error: JSON parsers keep one of the two without a word.
Json profilesOf(std::string_view jsonText) {
    std::string topKey;
    std::vector<std::string> names;
    const auto noteName = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::key && depth == 1) {
            topKey = parsed.get<std::string>();
        } else if (event == Json::parse_event_t::key && depth == 2 && topKey == "profiles") {
            auto name = parsed.get<std::string>();
            if (std::find(names.begin(), names.end(), name) != names.end()) {
                throw PrinterProfileError("The printer profile " + inQuotes(name) +
                                          " is given twice");
            }
            names.push_back(std::move(name));
        }
        return true;
    };
    Json document = Json::parse(jsonText, noteName);
    const auto profiles = document.is_object() ? document.find("profiles") : document.end();
    if (profiles == document.end() || !profiles->is_object()) {
        throw PrinterProfileError("The printer capabilities hold no \"profiles\" object");
    }
    return std::move(*profiles);
}

std::string readFile(const std::filesystem::path& file) {
    std::error_code status;
    if (std::filesystem::is_directory(file, status)) {
        throw std::system_error(std::make_error_code(std::errc::is_a_directory));
    }
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::system_error(errno != 0 ? std::error_code(errno, std::generic_category())
                                           : std::make_error_code(std::errc::io_error));
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw std::system_error(std::make_error_code(std::errc::io_error));
    }
    return std::move(text).str();
}

}  // namespace

PrinterProfile::PrinterProfile(std::string name, std::vector<CodePage> codePages, int paperDots,
                               int columns, TextEncoding encoding, bool logo, QrPrinting qr,
                               ReceiptLayout layout)
    : name_(std::move(name)),
      codePages_(std::move(codePages)),
      paperDots_(paperDots),
      columns_(columns),
      encoding_(encoding),
      logo_(logo),
      qr_(qr),
      layout_(layout) {
    if (codePages_.empty()) {
        throw PrinterProfileError("The printer profile " + inQuotes(name_) +
                                  " is not initialised: it has no code pages");
    }
    // Twelve columns at least, so that every twelfth of a row is a column of its own.
    if (paperDots_ > maxPaperDots || columns_ < 12 ||
        columns_ * EscPosWriter::characterDots > paperDots_) {
        throw PrinterProfileError("The printer profile " + inQuotes(name_) + " has " +
                                  std::to_string(columns_) + " columns on " +
                                  std::to_string(paperDots_) +
                                  " dots: a line holds 12 or more characters of 12 dots");
    }
    if (encoding_ == TextEncoding::automatic) {
        for (const CodePage& page : codePages_) {
            if (!findCodePageTable(page.name)) {
                throw PrinterProfileError("The printer profile " + inQuotes(name_) +
                                          " encodes automatically but has no table of code page " +
                                          inQuotes(page.name));
            }
        }
    }
}

PrinterProfile PrinterProfile::fromJson(std::string_view jsonText, std::string_view profileName) {
    const Json profiles = profilesOf(jsonText);
    const std::string name(profileName);
    const auto profile = profiles.find(name);
    if (profile == profiles.end()) {
        throw PrinterProfileError("The printer profile " + inQuotes(name) + " does not exist");
    }
    return profileFromJson(*profile, name);
}

const PrinterProfile& PrinterProfile::loadDefault() {
    static const PrinterProfile& profile = PrinterProfiles::builtIn().find("default");
    return profile;
}

std::uint8_t PrinterProfile::codePageNumber(std::string_view name) const {
    for (const auto& codePage : codePages_) {
        if (codePage.name == name) {
            return codePage.number;
        }
    }
    throw PrinterProfileError("Code Page '" + std::string(name) +
                              "' isn't defined for this profile");
}

const std::string* PrinterProfile::codePageName(std::uint8_t number) const {
    for (const auto& codePage : codePages_) {
        if (codePage.number == number) {
            return &codePage.name;
        }
    }
    return nullptr;
}

std::string_view PrinterProfile::startCodePage() const {
    return encoding_ == TextEncoding::single ? singleCodePage
                                             : std::string_view(codePages_.front().name);
}

const PrinterProfiles& PrinterProfiles::builtIn() {
    static const PrinterProfiles profiles = fromJson(printerProfilesJson);
    return profiles;
}

PrinterProfiles PrinterProfiles::fromJson(std::string_view jsonText) {
    PrinterProfiles result;
    const Json profiles = profilesOf(jsonText);
    for (const auto& [name, profile] : profiles.items()) {
        result.add(profileFromJson(profile, name));
    }
    return result;
}

PrinterProfiles PrinterProfiles::withUserFile(const std::filesystem::path& file) {
    const std::string shown = inQuotes(file.string());
    std::string text;
    try {
        text = readFile(file);
    } catch (const std::system_error& error) {
        throw PrinterProfileError("Cannot read the printer profiles file " + shown + ": " +
                                  error.code().message());
    }
    try {
        PrinterProfiles result = builtIn();
        for (PrinterProfile& profile : fromJson(text).profiles_) {
            result.add(std::move(profile));
        }
        return result;
    } catch (const nlohmann::json::exception& error) {
        throw PrinterProfileError("The printer profiles file " + shown +
                                  " is not valid JSON: " + error.what());
    } catch (const PrinterProfileError& error) {
        throw PrinterProfileError("The printer profiles file " + shown + ": " + error.what());
    }
}

void PrinterProfiles::add(PrinterProfile profile) {
    for (const PrinterProfile& known : profiles_) {
        if (known.name() == profile.name()) {
            throw PrinterProfileError("The printer profile " + inQuotes(profile.name()) +
                                      " is given twice");
        }
    }
    profiles_.push_back(std::move(profile));
}

const PrinterProfile& PrinterProfiles::find(std::string_view name) const {
    std::string known;
    for (const PrinterProfile& profile : profiles_) {
        if (profile.name() == name) {
            return profile;
        }
        known += (known.empty() ? "" : ", ") + profile.name();
    }
    throw PrinterProfileError("There is no printer profile " + inQuotes(name) +
                              "; the profiles are: " + known);
}

}  // namespace printchannel
