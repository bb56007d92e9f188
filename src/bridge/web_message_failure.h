#pragma once

// The web view's rendering of web messages, kept free of Qt so that the fuzzer drives it too.

#include <optional>
#include <string>
#include <string_view>

namespace printchannel {

// The text handed to the message handler for one web message in its JSON form (UTF-8): a string
// as it stands, any other value rendered generically (an object as its key: value pairs inside
// braces, texts unquoted, keys in the page's order). std::nullopt when the JSON cannot be decoded
// as a print message can (nesting deeper than maxMessageDepth included).
std::optional<std::string> renderWebMessage(std::string_view json);

}  // namespace printchannel
