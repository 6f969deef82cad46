// The datagrams managers exchange over UDP: the message names, how a
// message text is put together and taken apart, the two encodings it may
// travel in, and what a received payload must look like before anyone acts
// on it. Everything here is a pure function, safe on any thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/endpoint.h"

namespace tether::udp {

// Managers listen on the first free port of this range and broadcast to
// every port of it.
inline constexpr std::uint16_t first_port = 2020;
inline constexpr std::uint16_t last_port = 2040;
inline constexpr int port_count = last_port - first_port + 1;

// The longest payload a manager reads; longer datagrams are dropped whole.
inline constexpr std::size_t max_payload = 8192;

// Wire messages.
inline constexpr std::string_view discover_managers = "TetheringDiscoverManagers";
inline constexpr std::string_view server_discovered = "TetheringServerDiscovered";
inline constexpr std::string_view new_manager = "TetheringNewManager";
inline constexpr std::string_view shutdown = "TetheringShutdown";
inline constexpr std::string_view request_pair = "TetheringRequestPair";
inline constexpr std::string_view pair_accepted = "TetheringPairAccepted";
inline constexpr std::string_view request_password = "TetheringRequestPassword";
inline constexpr std::string_view pairing_token = "TetheringPairingToken";
inline constexpr std::string_view password = "TetheringPassword";
inline constexpr std::string_view generated_token = "TetheringGeneratedToken";
inline constexpr std::string_view pair_denied = "TetheringPairDenied";
inline constexpr std::string_view request_unpair = "TetheringRequestUnPair";
inline constexpr std::string_view discover_profiles = "TetheringDiscoverProfiles";
inline constexpr std::string_view begin_profiles = "TetheringBeginProfiles";
inline constexpr std::string_view end_profiles = "TetheringEndProfiles";
inline constexpr std::string_view notification = "TetheringNotification";
inline constexpr std::string_view empty_token = "EMPTYTOKEN";

// Internal commands: what the adapter asks of its own communication thread.
inline constexpr std::string_view start_discover_managers = "TetheringStartDiscoverManagers";
inline constexpr std::string_view start_request_pair = "TetheringStartRequestPair";
inline constexpr std::string_view start_request_unpair = "TetheringStartRequestUnPair";
inline constexpr std::string_view start_discover_profiles = "TetheringStartDiscoverProfiles";
inline constexpr std::string_view start_notification = "TetheringStartNotification";

// Field separators: "|" and, on reading, also the line feed.
inline constexpr char field_separator = '|';

// Name and fields joined with "|". Values are not examined: a "|" or a line
// feed inside one becomes a separator at the receiver.
std::string message(std::string_view name, std::initializer_list<std::string_view> fields = {});

// The whole answer to "TetheringDiscoverProfiles": the begin marker, a line
// feed, the profiles list text (each line already ending in a line feed)
// and the end marker.
std::string profiles_reply(std::string_view profiles_list);

// The profiles list text inside a profiles reply, without its final line
// feed, or nullopt when the text is no profiles reply (its first field is
// not the begin marker or its last field is not the end marker).
std::optional<std::string> profiles_body(std::string_view text);

// The fields of a received text: cut at every "|" and every line feed by
// the splitting rule (a trailing empty piece does not count, the empty text
// has no fields).
std::vector<std::string> split_fields(std::string_view text);

enum class encoding { utf8, seven_bit };
// The payload bytes of a message text (held as UTF-8). The 7-bit form puts
// "?" in place of every UTF-16 code unit above 127; text that is not valid
// UTF-8 throws platform::text::encoding_error.
std::string encode(std::string_view text, encoding enc);

// Why a received payload is not looked at.
enum class payload_fault { none, empty, oversized, not_utf8 };
payload_fault check_payload(std::string_view payload);
std::string_view payload_fault_text(payload_fault fault);

// "address$port", how a UDP endpoint is named everywhere.
std::string connection_string(const platform::net::endpoint& e);
std::string connection_string(std::string_view address, std::string_view port);
// The address part: the text before the first "$" (all of it without one).
std::string connection_address(std::string_view connection);

// A target connection string of an internal command split into address and
// port text; nullopt unless it splits at "$" into exactly two pieces.
std::optional<std::pair<std::string, std::string>> split_connection(std::string_view connection);

// Strict decimal numbers: digits only, no sign, no blanks, in range.
// Anything else throws EConvertError.
std::uint16_t parse_port(std::string_view text);
std::uint32_t parse_timeout(std::string_view text);

}  // namespace tether::udp
