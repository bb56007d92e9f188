#pragma once

#include <string_view>

namespace printchannel {

// resources/printer_profiles.json, built into the program.
extern const std::string_view printerProfilesJson;

}  // namespace printchannel
