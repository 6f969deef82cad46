// The words of the application profile's conversation: the command names
// it serves (TTetheringAppCommand), the reply names and the three
// notifications, and the mapping from a received name to its command.
// Constants and a pure function; any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace tether {

enum class TTetheringAppCommand : std::uint8_t {
    Connect,
    Run,
    GetActions,
    GetResources,
    GetResourceValue,
    SubscribeResource,
    UnSubscribeResource,
    SendStream,
    Unknown,
};

namespace app_words {

inline constexpr std::string_view connect = "CON_PROFIL";
inline constexpr std::string_view run_action = "RUN_ACTION";
inline constexpr std::string_view get_actions = "GET_ACTION";
inline constexpr std::string_view get_resources = "GET_RESRCS";
inline constexpr std::string_view get_resource_value = "GET_RESVAL";
inline constexpr std::string_view subscribe = "SUB_RESOUR";
inline constexpr std::string_view unsubscribe = "UNS_RESOUR";
inline constexpr std::string_view send_stream = "SND_STREAM";

inline constexpr std::string_view ok_connect = "RES_OKCON";
inline constexpr std::string_view error_connect = "RES_ERCON";
inline constexpr std::string_view resources_list = "RES_GETRES";
inline constexpr std::string_view resource_value = "RES_GETVAL";
inline constexpr std::string_view resource_value_stream = "RES_GETVST";
inline constexpr std::string_view actions_list = "RES_GETACT";
inline constexpr std::string_view run_ok = "RES_RUNOKI";
inline constexpr std::string_view run_error = "RES_RUNERR";
inline constexpr std::string_view subscribed = "RES_SUBSCR";
inline constexpr std::string_view unsubscribed = "RES_UNSUBS";
inline constexpr std::string_view unknown_item = "RES_UNKNOWN";
inline constexpr std::string_view bad_command = "RES_BADCOM";
inline constexpr std::string_view stream_ok = "SND_STROK";

inline constexpr std::string_view send_resource = "NOT_SNDRES";
inline constexpr std::string_view update_resource = "NOT_UPDRES";
inline constexpr std::string_view update_profile = "NOT_UPDPRO";

// Separators inside command parameters and notification data.
inline constexpr std::string_view field_separator = "#*#";
inline constexpr std::string_view action_field_separator = "*_*";

}  // namespace app_words

// ASCII letters compare without regard to case; any other name is Unknown.
TTetheringAppCommand StringToCommandType(std::string_view ACommand);

}  // namespace tether
