#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "receipt/printer_profile.h"
#include "settings/printer_reference.h"

namespace printchannel {

// The longest that a role's prints may wait for their printer: a day.
inline constexpr int maxHoldSeconds = 86400;

// One key = value line of a settings file, with its section ("General" for the keys before any
// section).
struct SettingsValue {
    std::string section;
    std::string key;
    std::string value;
    std::string file = {};  // the file that holds it; empty: the file of the settings
};

// A settings error: which file, which key and what is wrong. One that belongs to a role's printer
// touches only that role's prints; the others (an unreadable file, a bad role name) touch every
// print.
struct SettingsProblem {
    std::string key;      // "printers/kitchen"; empty for the whole file
    std::string problem;  // in words, without a closing full stop
    std::optional<std::string> role;
    std::string file = {};  // the file that it is in
};

// The terminal's settings: the POS address, the printer of each role and the printer profile of
// each role. The file is INI:
//   [General]  url=https://pos.example.com/, profiles=my_profiles.json, pin=<salted hash>,
//              keyboard=auto|on|off
//   [printers] receipt=spooler:Counter, kitchen=network:10.0.0.5 ...
//   [profiles] kitchen=58mm-auto ...
//   [hold]     kitchen=300 ...
// Unknown keys and sections are left alone.
struct Settings {
    std::string file;  // the user's file: where they were read from and where picks are written
    std::optional<std::string> url;                    // as written; the app checks it
    // What guards the settings screen, as written (the app keeps it as a salted hash).
    std::optional<std::string> pin;
    // The on-screen keyboard as written: "auto" (a touchscreen and no keyboard), "on" or "off".
    std::string keyboard = "auto";
    std::map<std::string, PrinterReference> printers;  // role -> printer
    std::map<std::string, std::string> profiles;       // role -> printer profile's name
    // role -> seconds that its prints wait for a printer that is not ready ([hold] ROLE=SECONDS)
    std::map<std::string, int> holdSeconds;
    // The built-in printer profiles and those of the user's profiles file ([General] profiles, a
    // path relative to the folder of the settings file that holds the key, unless absolute).
    // Never null.
    std::shared_ptr<const PrinterProfiles> printerProfiles =
        std::make_shared<const PrinterProfiles>(PrinterProfiles::builtIn());
    std::vector<SettingsProblem> problems;

    // The printer profile that composes the receipts of `role`: its [profiles] entry, else
    // "default". A profile that the settings name but that does not exist is a problem of the
    // role (see problemFor), and the default serves in its place.
    const PrinterProfile& profileFor(std::string_view role) const;

    // The text that a print for `role` fails with, when a problem touches it:
    // `The settings file "F" has an error: printers/kitchen: unknown printer kind "fax" (...).`
    std::optional<std::string> problemFor(std::string_view role) const;
    // Every problem in that form, one per line (for the command line).
    std::string problemsText() const;
};

// The settings that these values make, with a problem for each value that breaks a rule. A
// later value of a key replaces an earlier one.
Settings settingsFromValues(std::string file, const std::vector<SettingsValue>& values);

// Settings of a file that could not be read: no values, and one problem that touches every print
// ("it cannot be read (REASON)").
Settings unreadableSettings(std::string file, std::string reason);

// The text of one problem as prints and the command line show it, naming its file.
std::string settingsProblemText(const SettingsProblem& problem);

}  // namespace printchannel
