// Locale-aware case folding on POSIX: towlower under the C.UTF-8 locale,
// which folds the whole of Unicode's simple case mappings, independent of
// the locale the process happens to run with.
#include <locale.h>
#include <wctype.h>

#include "platform/text.h"

namespace platform::text {

namespace {

locale_t folding_locale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return loc;
}

std::u32string fold(const std::u16string& s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size()) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
            ++i;
        }
        out.push_back(static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), folding_locale())));
    }
    return out;
}

}  // namespace

bool equals_locale_ci(std::string_view a, std::string_view b) {
    auto wa = utf8_to_utf16(a);
    auto wb = utf8_to_utf16(b);
    if (!wa || !wb) return equals_ascii_ci(a, b);
    return fold(*wa) == fold(*wb);
}

}  // namespace platform::text
