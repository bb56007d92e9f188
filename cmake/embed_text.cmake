# printchannel_embed_text(TARGET FILE HEADER VARIABLE): builds FILE into TARGET as the
# `const std::string_view VARIABLE` that HEADER declares. The text becomes a byte array at configure
# time, and editing the file reconfigures.
function(printchannel_embed_text target file header variable)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
    get_filename_component(name ${file} NAME)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${variable}_resource.cpp)
    file(CONFIGURE OUTPUT ${source} @ONLY CONTENT
"// Generated from @name@; do not edit.
#include \"@header@\"

namespace printchannel {
namespace {
constexpr char text[] = {@bytes@};
}  // namespace
const std::string_view @variable@(text, sizeof text);
}  // namespace printchannel
")
    target_sources(${target} PRIVATE ${source})
endfunction()
