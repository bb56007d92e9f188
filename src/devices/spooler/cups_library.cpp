/*
 * Loads the CUPS client library at run time with dlopen and looks up each function that printing
 * uses into a CupsLibrary table. loadedCups does this once, on its first call, and hands every
 * later caller the same LoadedCups: either the filled table or a message saying why the library
 * could not be loaded or lacks a function. The handle stays open for the life of the process, so
 * the function pointers in the table remain valid.
 */
#include "devices/spooler/cups_library.h"

#include <dlfcn.h>

namespace printchannel {

namespace {

#ifdef __APPLE__
constexpr const char* kLibraryName = "libcups.2.dylib";
#else
constexpr const char* kLibraryName = "libcups.so.2";
#endif

// The pointer type comes from the member being filled, and dlsym matches only the name; false when
// the symbol is absent.
template <typename Function>
bool resolve(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

LoadedCups load() {
    // RTLD_NOW resolves every symbol of the library at load, so an unresolvable dependency fails
    // here instead of at a later call; RTLD_LOCAL keeps its symbols from resolving those of
    // libraries loaded later.
    void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror may return null, so the fallback keeps the message whole.
        const char* error = dlerror();
        return {std::nullopt, std::string(kLibraryName) + " cannot be loaded (" +
                                  (error ? error : "no reason given") + ")"};
    }
    CupsLibrary library{};
    // The && chain stops at the first missing name, and any miss rejects the whole table, so
    // callers never receive a table with some pointers null.
    const bool complete = resolve(handle, "cupsDoRequest", library.cupsDoRequest) &&
                          resolve(handle, "cupsEncryption", library.cupsEncryption) &&
                          resolve(handle, "cupsGetResponse", library.cupsGetResponse) &&
                          resolve(handle, "cupsLastError", library.cupsLastError) &&
                          resolve(handle, "cupsLastErrorString", library.cupsLastErrorString) &&
                          resolve(handle, "cupsSendRequest", library.cupsSendRequest) &&
                          resolve(handle, "cupsServer", library.cupsServer) &&
                          resolve(handle, "cupsUser", library.cupsUser) &&
                          resolve(handle, "cupsWriteRequestData", library.cupsWriteRequestData) &&
                          resolve(handle, "httpClose", library.httpClose) &&
                          resolve(handle, "httpConnect2", library.httpConnect2) &&
                          resolve(handle, "httpSetTimeout", library.httpSetTimeout) &&
                          resolve(handle, "ippAddBoolean", library.ippAddBoolean) &&
                          resolve(handle, "ippAddInteger", library.ippAddInteger) &&
                          resolve(handle, "ippAddString", library.ippAddString) &&
                          resolve(handle, "ippAddStrings", library.ippAddStrings) &&
                          resolve(handle, "ippDelete", library.ippDelete) &&
                          resolve(handle, "ippErrorString", library.ippErrorString) &&
                          resolve(handle, "ippFindAttribute", library.ippFindAttribute) &&
                          resolve(handle, "ippFirstAttribute", library.ippFirstAttribute) &&
                          resolve(handle, "ippGetBoolean", library.ippGetBoolean) &&
                          resolve(handle, "ippGetCount", library.ippGetCount) &&
                          resolve(handle, "ippGetInteger", library.ippGetInteger) &&
                          resolve(handle, "ippGetName", library.ippGetName) &&
                          resolve(handle, "ippGetString", library.ippGetString) &&
                          resolve(handle, "ippGetValueTag", library.ippGetValueTag) &&
                          resolve(handle, "ippNewRequest", library.ippNewRequest) &&
                          resolve(handle, "ippNextAttribute", library.ippNextAttribute) &&
                          resolve(handle, "ippPort", library.ippPort);
    if (!complete)
        return {std::nullopt, std::string(kLibraryName) + " lacks a function that printing needs"};
    // Never closed: the process keeps using it.
    return {library, {}};
}

}  // namespace

const LoadedCups& loadedCups() {
    // A function-local static is initialised once, on the first call, even with several threads
    // calling; a failed load is kept as well and never retried.
    static const LoadedCups loaded = load();
    return loaded;
}

}  // namespace printchannel
