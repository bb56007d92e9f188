#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "receipt/order.h"
#include "receipt/printer_profile.h"
#include "receipt/raster_image.h"

namespace printchannel::cli {

// `compose [--profile NAME] [--profiles FILE] [FILE]`: reads one print message from FILE (or `in`)
// and writes the receipt's bytes for the printer profile NAME ("default" when not given; the
// built-in profiles and those of the profiles FILE) to `out`. On a failure its text goes to `err`,
// nothing to `out`, and the result is 1. `args` are the arguments after "compose". Returns the
// exit code (2: bad arguments, an unknown profile or a profiles file that does not serve).
int runCompose(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream& err);

// The printer profile options that compose and print share.
struct ProfileChoice {
    std::optional<std::string> name;   // --profile
    std::optional<std::string> file;   // --profiles
};

// Takes `--profile NAME` or `--profiles FILE` at args[i] into `choice`, advancing i past its
// value. False when args[i] is neither, or gives its option a second time or without a value.
bool takeProfileOption(const std::vector<std::string>& args, std::size_t& i, ProfileChoice& choice);

// The chosen profile, or nothing after writing why to `err` (an exit code of 2 for the caller).
std::optional<PrinterProfile> loadProfile(const ProfileChoice& choice, std::ostream& err);

// The reading half of compose: the whole of `file` (or of `in` when there is none) into
// `message`, at most maxMessageSize bytes. Returns 0, or the exit code after writing the failure
// to `err`.
int readMessage(const std::optional<std::string>& file, std::istream& in, std::ostream& err,
                std::string& message);

// The order's logo for `profile`, when the profile prints logos and the order has one; otherwise,
// or when it cannot be had, nothing (with the reason in `notes`).
std::optional<RasterImage> logoFor(const std::optional<Order>& order, const PrinterProfile& profile,
                                   std::vector<std::string>& notes);

// The composing half: the receipt of `message` for `profile` to `out`; what the receipt leaves
// out (a logo that cannot be had, a QR text that is too long) is said on `err` and is no
// failure. Returns the exit code.
int composeMessage(const std::string& message, const PrinterProfile& profile, std::ostream& out,
                   std::ostream& err);

}  // namespace printchannel::cli
