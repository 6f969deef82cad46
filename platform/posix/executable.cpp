#include "platform/executable.h"

#include <unistd.h>

#include "platform/text.h"

namespace platform {

std::u16string executable_path() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    const std::string path = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("quorlin");
    return text::utf8_to_utf16(path).value_or(u"quorlin");
}

}  // namespace platform
