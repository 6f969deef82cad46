/*
 * Builds command records and turns them into text. Each Create overload starts from the defaults
 * (type Command, no parameters, no stream) and sets only what it is given. CommandToString
 * flattens a record for the wire.
 */
#include "tether/tcp/command.h"

#include <utility>

#include "platform/text.h"

namespace tether {

TTetheringCommand TTetheringCommand::Create(std::string ACommand, std::vector<std::string> AParameters) {
    TTetheringCommand c;
    c.Command = std::move(ACommand);
    c.Parameters = std::move(AParameters);
    return c;
}

TTetheringCommand TTetheringCommand::Create(TTetheringCommandType AType, std::string ACommand) {
    TTetheringCommand c;
    c.CommandType = AType;
    c.Command = std::move(ACommand);
    return c;
}

TTetheringCommand TTetheringCommand::Create(std::string ACommand) {
    TTetheringCommand c;
    c.Command = std::move(ACommand);
    return c;
}

std::string TTetheringCommand::CommandToString() const {
    // Example: "Get" with parameters "a" and "b" gives "Get$a#**#b". CommandType and Data are not
    // included.
    return Command + "$" + platform::text::join(Parameters, "#**#");
}

}  // namespace tether
