#include "receipt/printer_profile.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "receipt/printer_profiles_resource.h"

namespace printchannel {

PrinterProfile PrinterProfile::fromJson(std::string_view jsonText, std::string_view profileName) {
    // Ordered, because the first code page of a name wins.
    const auto document = nlohmann::ordered_json::parse(jsonText);
    const std::string name(profileName);

    const auto profiles = document.is_object() ? document.find("profiles") : document.end();
    if (profiles == document.end() || !profiles->is_object()) {
        throw PrinterProfileError("The printer capabilities hold no \"profiles\" object");
    }
    const auto profile = profiles->find(name);
    if (profile == profiles->end() || !profile->is_object()) {
        throw PrinterProfileError("The printer profile '" + name + "' does not exist");
    }
    const auto codePages = profile->find("codePages");
    if (codePages == profile->end() || !codePages->is_object() || codePages->empty()) {
        throw PrinterProfileError("The printer profile '" + name +
                                  "' is not initialised: it has no code pages");
    }

    PrinterProfile result;
    for (const auto& [key, value] : codePages->items()) {
        unsigned number = 0;
        const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), number);
        if (error != std::errc() || end != key.data() + key.size() || number > 255) {
            throw PrinterProfileError("The printer profile '" + name +
                                      "' has the code page number '" + key +
                                      "', which is not a number from 0 to 255");
        }
        if (!value.is_string()) {
            throw PrinterProfileError("The printer profile '" + name + "' names code page " + key +
                                      " with something other than a text");
        }
        result.codePages_.push_back({static_cast<std::uint8_t>(number), value.get<std::string>()});
    }
    return result;
}

const PrinterProfile& PrinterProfile::loadDefault() {
    static const PrinterProfile profile = fromJson(printerProfilesJson);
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

}  // namespace printchannel
