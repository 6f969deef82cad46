// Platforms whose desktop backend is not built yet run headless.
#include "platform/shell/desktop.h"

namespace platform::shell {

std::unique_ptr<desktop> make_native_desktop(std::string& error) {
    error = "no desktop front end on this platform yet";
    return nullptr;
}

}  // namespace platform::shell
