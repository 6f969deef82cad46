// Locale-aware case folding on Windows: the user's locale decides, as it
// does for every other name comparison on the desktop.
#include <windows.h>

#include "platform/text.h"

namespace platform::text {

bool equals_locale_ci(std::string_view a, std::string_view b) {
    auto wa = utf8_to_utf16(a);
    auto wb = utf8_to_utf16(b);
    if (!wa || !wb) return equals_ascii_ci(a, b);
    if (wa->empty() || wb->empty()) return wa->empty() && wb->empty();
    const int r = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, reinterpret_cast<const wchar_t*>(wa->data()),
                                 static_cast<int>(wa->size()), reinterpret_cast<const wchar_t*>(wb->data()),
                                 static_cast<int>(wb->size()));
    return r == CSTR_EQUAL;
}

}  // namespace platform::text
