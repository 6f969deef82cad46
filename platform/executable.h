// The path of the running program's executable. Any thread.
#pragma once

#include <string>

namespace platform {

// UTF-16 as the desktop wants it; a best guess ("quorlin") when the system
// will not say.
std::u16string executable_path();

}  // namespace platform
