#pragma once

#include <string>
#include <string_view>

namespace printchannel {

// A name from outside (a queue name, a Bluetooth device name; UTF-8) as the user is shown it.
// Characters that change how the text around them looks, or that show as nothing or as a plain
// space, are written out as ⟨U+XXXX⟩: bidi controls and the other format characters (Unicode
// category Cf), control characters, variation selectors, invisible fillers and joiners, spaces
// other than U+0020, and U+0020 at either end. "Bar\u202EnehctiK" thus cannot show as "BarKitchen"
// nor "Kitchen\u200B" as "Kitchen". ⟨ itself is written out too, so a name cannot fake the form.
// Bytes that are not UTF-8 show as U+FFFD.
std::string visibleName(std::string_view utf8);

}  // namespace printchannel
