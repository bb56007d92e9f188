#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace printchannel {

// The raw port of network receipt printers ("AppSocket/JetDirect").
inline constexpr std::uint16_t defaultNetworkPort = 9100;

// Where a network printer listens: a host name or IP address (IPv6 without brackets) and a port.
struct NetworkAddress {
    std::string host;
    std::uint16_t port = defaultNetworkPort;

    // "HOST", or "HOST:PORT" when the port is not the default; IPv6 in brackets before a port.
    std::string text() const;
    // The printer reference "network:HOST:PORT", as the command line and the log take it.
    std::string reference() const;

    bool operator==(const NetworkAddress&) const = default;
};

// True when `reference` names a network printer (it starts with "network:").
bool isNetworkReference(std::string_view reference);

// Reads "network:HOST[:PORT]" (IPv6: "network:[ADDRESS][:PORT]"); PORT is 1 to 65535 and defaults
// to 9100. std::nullopt when the text is no such reference or HOST is empty.
std::optional<NetworkAddress> parseNetworkReference(std::string_view reference);

// Reads "HOST[:PORT]" as typed in an address field, the same way.
std::optional<NetworkAddress> parseNetworkAddress(std::string_view address);

}  // namespace printchannel
