/*
 * Returns the running program's full path, doubling the buffer from MAX_PATH until the path fits,
 * or "quorlin" if it cannot be read.
 */
#include "platform/executable.h"

#include <windows.h>

namespace platform {

std::u16string executable_path() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return u"quorlin";
        // A count equal to the buffer size means the path was cut short.
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);
    }
    return std::u16string(buf.begin(), buf.end());
}

}  // namespace platform
