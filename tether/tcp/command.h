// The command record that profiles exchange over TCP: a request's word and
// parameters, or one of the replies a profile's command handler produces.
// A plain value; copies share only the stream that Data points at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tether/stream.h"

namespace tether {

// The kind of a reply; what the accepting side does with it. Stored in one
// byte, values in this order.
enum class TTetheringCommandType : std::uint8_t {
    Command,           // write the reply's text
    SendResponse,      // write the reply's text
    CloseConnection,   // close the connection, write nothing
    CreateConnection,  // remember the connection under the profile id in Command
    SendStream,        // write Data as a counted stream
    ReadStream,        // write the text, read a counted stream, confirm it
    None,              // write the reply's text
};

struct TTetheringCommand {
    TTetheringCommandType CommandType = TTetheringCommandType::Command;
    // The command or reply word (UTF-8), or a remote profile identifier for
    // CreateConnection.
    std::string Command;
    std::vector<std::string> Parameters;
    // The stream a SendStream reply sends. Shared with whoever made it; the
    // record keeps it alive but does not change it.
    stream_ptr Data;

    // Each fills only the fields it names.
    static TTetheringCommand Create(std::string ACommand, std::vector<std::string> AParameters);
    static TTetheringCommand Create(TTetheringCommandType AType, std::string ACommand);
    static TTetheringCommand Create(std::string ACommand);

    // Command + "$" + the parameters joined with "#**#"; without parameters,
    // Command + "$" alone.
    std::string CommandToString() const;
};

}  // namespace tether
