#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace printchannel {

// A print message whose order or customer breaks a value rule. what() is "<key path>: <problem>",
// e.g. "items[2].quantity: expected a string, got a number", and is shown to the user as it is.
class OrderParseError : public std::runtime_error {
public:
    OrderParseError(std::string path, std::string problem);

    const std::string& path() const noexcept { return path_; }
    const std::string& problem() const noexcept { return problem_; }

    // The same failure seen from the enclosing object, which holds it under `step` ("header",
    // "items[2]").
    OrderParseError within(std::string_view step) const;

private:
    std::string path_;
    std::string problem_;
};

}  // namespace printchannel
