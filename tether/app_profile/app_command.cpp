/*
 * Maps a received command name to its TTetheringAppCommand by a linear search over eight name and
 * command pairs, comparing ASCII letters without regard to case; a name matching no entry gives
 * Unknown.
 */
#include "tether/app_profile/app_command.h"

#include <array>
#include <utility>

#include "platform/text.h"

namespace tether {

TTetheringAppCommand StringToCommandType(std::string_view ACommand) {
    // Built at compile time; the names are distinct, so order does not change the result:
    // "con_profil" gives Connect.
    static constexpr std::array<std::pair<std::string_view, TTetheringAppCommand>, 8> table{{
        {app_words::connect, TTetheringAppCommand::Connect},
        {app_words::run_action, TTetheringAppCommand::Run},
        {app_words::get_actions, TTetheringAppCommand::GetActions},
        {app_words::get_resources, TTetheringAppCommand::GetResources},
        {app_words::get_resource_value, TTetheringAppCommand::GetResourceValue},
        {app_words::subscribe, TTetheringAppCommand::SubscribeResource},
        {app_words::unsubscribe, TTetheringAppCommand::UnSubscribeResource},
        {app_words::send_stream, TTetheringAppCommand::SendStream},
    }};
    for (const auto& [name, command] : table) {
        if (platform::text::equals_ascii_ci(name, ACommand)) return command;
    }
    return TTetheringAppCommand::Unknown;
}

}  // namespace tether
