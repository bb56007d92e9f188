/*
 * Reads and writes network printer addresses: parseNetworkReference strips the "network:" prefix
 * and passes the rest to parseNetworkAddress, which splits host from port. text and reference go
 * the other way. A host holding a colon is put in brackets whenever a port follows it, so that a
 * parse reads the port back as a port.
 */
#include "devices/network/network_address.h"

#include <algorithm>
#include <charconv>

namespace printchannel {

namespace {

constexpr std::string_view kPrefix = "network:";

// Takes only decimal digits that fill the whole text and give 1 to 65535: "9101" gives 9101, while
// "0", "65536", "91x" and "" give nullopt.
std::optional<std::uint16_t> portOf(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// Whitespace anywhere makes the address invalid rather than being trimmed, so "host :9101" fails.
bool hasSpace(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

}  // namespace

// The port is left out only when it is the default: host "fe80::1" with port 9101 gives
// "[fe80::1]:9101", and with port 9100 gives "fe80::1".
std::string NetworkAddress::text() const {
    const bool ipv6 = host.find(':') != std::string::npos;
    if (port == defaultNetworkPort)
        return host;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// Unlike text, this always writes the port, e.g. "network:printer:9100", and parsing that text
// gives back an equal address.
std::string NetworkAddress::reference() const {
    const bool ipv6 = host.find(':') != std::string::npos;
    return std::string(kPrefix) + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool isNetworkReference(std::string_view reference) {
    return reference.starts_with(kPrefix);
}

std::optional<NetworkAddress> parseNetworkReference(std::string_view reference) {
    if (!isNetworkReference(reference))
        return std::nullopt;
    return parseNetworkAddress(reference.substr(kPrefix.size()));
}

std::optional<NetworkAddress> parseNetworkAddress(std::string_view address) {
    if (address.empty() || hasSpace(address))
        return std::nullopt;
    NetworkAddress result;
    std::string_view rest;
    // "[::1]:9101" finds the bracket at 4, giving host "::1" and rest ":9101". A close at 1 is
    // "[]", an empty host. Anything after "]" other than a colon, as in "[::1]x", is rejected.
    if (address.front() == '[') {
        const auto close = address.find(']');
        if (close == std::string_view::npos || close == 1)
            return std::nullopt;
        result.host = std::string(address.substr(1, close - 1));
        rest = address.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return std::nullopt;
    } else {
        const auto colon = address.find(':');
        // Because of this, "fe80::1:9101" is read as a host with the default port, not as a host
        // and port 9101.
        if (colon != std::string_view::npos && address.find(':', colon + 1) != std::string_view::npos) {
            // More than one colon without brackets: a bare IPv6 address, default port.
            result.host = std::string(address);
            return result;
        }
        // With no colon, substr takes the whole text. Otherwise rest keeps the colon, and the port
        // read below skips it.
        result.host = std::string(address.substr(0, colon));
        if (colon != std::string_view::npos)
            rest = address.substr(colon);
    }
    // This catches a leading colon, as in ":9101".
    if (result.host.empty())
        return std::nullopt;
    if (!rest.empty()) {
        // "host:" leaves empty text here, so portOf fails and the whole address is rejected.
        const auto port = portOf(rest.substr(1));
        if (!port)
            return std::nullopt;
        result.port = *port;
    }
    return result;
}

}  // namespace printchannel
