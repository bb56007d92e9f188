#pragma once

// What the application says of a web message that is not a text. Qt-free, beside the receipt core.

#include <string>
#include <string_view>

namespace printchannel {

// The "Print Error" text for a page that posted a value other than a string; `kind` is the page
// side's word for it ("object", "array", "number", "null", "true", …). A word it does not know is
// named as "a value that is not a text", never repeated: the page could have sent any text.
std::string notTextMessageFailure(std::string_view kind);

}  // namespace printchannel
