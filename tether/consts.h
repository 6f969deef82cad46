// The message texts of the stack's errors. A "%s" in a text is filled with
// a name or identifier by format_message.
#pragma once

#include <string>
#include <string_view>

namespace tether::consts {

// Replaces the first "%s" of `text` with `arg` (the text unchanged if it has none).
std::string format_message(std::string_view text, std::string_view arg);

// Resource values and their JSON text.
inline constexpr std::string_view no_resource_value = "No resource value";
// Conversion errors (EConvertError) of the JSON reader and the number texts.
inline constexpr std::string_view invalid_integer = "'%s' is not a valid integer value";
inline constexpr std::string_view invalid_float = "'%s' is not a valid floating point value";
inline constexpr std::string_view json_pair_missing = "JSON pair \"%s\" not found";
inline constexpr std::string_view json_not_a_number = "JSON value is not a number";
inline constexpr std::string_view json_not_a_string = "JSON value is not a string";
inline constexpr std::string_view json_bad_utf8 = "Invalid UTF-8 sequence in JSON text";

// TTetheringHash
inline constexpr std::string_view sha1_finalized_hash = "SHA1: Cannot update a finalized hash.";

// Registries, manager and profile base.
inline constexpr std::string_view duplicates_not_allowed = "Duplicates not allowed";
inline constexpr std::string_view profile_already_registered = "Profile \"%s\" is already registered";
inline constexpr std::string_view profile_not_registered = "Profile \"%s\" is not registered";
inline constexpr std::string_view profile_without_protocol_adapters = "Profile \"%s\" without registered protocol-adapters";
inline constexpr std::string_view manager_disabled = "Manager %s is disabled";
inline constexpr std::string_view manager_not_assigned = "Manager property not assigned";

// Network adapter.
inline constexpr std::string_view error_opening_udp_server = "Error Opening UDP Server";
inline constexpr std::string_view no_free_udp_port = "no free UDP port from 2020 to 2040";

// TCP protocol.
inline constexpr std::string_view error_opening_server = "Error Opening %s Server";
inline constexpr std::string_view cant_send_resource = "Can't send resource %s";

// Application profile.
inline constexpr std::string_view no_available_connections = "No available connections to %s";
inline constexpr std::string_view need_protocol_and_adapter = "You need to add a protocol and an adapter connecting to %s";
inline constexpr std::string_view cant_get_connection = "Can't get a connection to profile %s";
inline constexpr std::string_view cant_connect_to_profile = "Can't connect to profile %s";
inline constexpr std::string_view cant_find_profile = "Can't find profile %s";
inline constexpr std::string_view cant_find_resource_list = "Can't find resource list for profile %s";
inline constexpr std::string_view remote_resource_not_found = "Remote resource not found";
inline constexpr std::string_view cant_find_profile_for_resource = "Can't find profile for resource %s";
inline constexpr std::string_view cant_find_profile_for_action = "Can't find profile for action %s";

}  // namespace tether::consts
