// The message texts of the stack's errors. A "%s" in a text is filled with
// a name or identifier by format_message.
#pragma once

#include <string>
#include <string_view>

namespace tether::consts {

// Replaces the first "%s" of `text` with `arg` (the text unchanged if it has none).
std::string format_message(std::string_view text, std::string_view arg);

}  // namespace tether::consts
