// Our JSON reader for the texts peers send: resource values and resource
// lists. It keeps whatever it has read when the text breaks off or turns
// out malformed, because peers rely on a reply cut short still giving the
// part that arrived. Pure functions, safe on any thread.
#pragma once

#include <cstddef>
#include <string_view>

#include "tether/app_profile/json_value.h"

namespace tether::json {

// Containers nested deeper than this end the parse like any other error, so
// a peer cannot exhaust the stack of the thread that reads its reply.
inline constexpr int max_depth = 256;

// Reads one object from `bytes`, starting at byte `start`, and returns it.
// Never fails on syntax: a text that does not start with an object (after
// whitespace), or a `start` at or past the end, gives an empty object; at a
// syntax error the parse ends with the pairs completed before it; at the end
// of the bytes a string, number or container still open is kept with its
// pair name. Bytes above 127 in strings are ISO 8859-1 characters unless the
// text at `start` begins with a UTF-8 byte order mark and more than three
// bytes follow from `start`; then they are UTF-8, and a malformed sequence
// throws EConvertError.
value read_object(std::string_view bytes, std::size_t start = 0);

}  // namespace tether::json
