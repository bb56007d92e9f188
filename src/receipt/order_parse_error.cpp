/*
 * Builds OrderParseError's message as "path: problem", and lets within() prefix the path as a
 * failure is passed up to enclosing objects.
 */
#include "receipt/order_parse_error.h"

namespace printchannel {

OrderParseError::OrderParseError(std::string path, std::string problem)
    : std::runtime_error(path + ": " + problem),
      path_(std::move(path)),
      problem_(std::move(problem)) {}

OrderParseError OrderParseError::within(std::string_view step) const {
    std::string outer(step);
    // within("items[2]") on "quantity" gives "items[2].quantity"; a path starting with "[" gets no
    // dot, and an empty path gives the step alone.
    if (!path_.empty() && path_.front() != '[') {
        outer += '.';
    }
    outer += path_;
    return OrderParseError(std::move(outer), problem_);
}

}  // namespace printchannel
