/*
 * Fills the placeholder of an error message text with its argument.
 */
#include "tether/consts.h"

namespace tether::consts {

std::string format_message(std::string_view text, std::string_view arg) {
    std::string out(text);
    const auto at = out.find("%s");
    // Only the first "%s" is replaced: "Can't find profile %s" with "P1" gives "Can't find profile
    // P1".
    if (at != std::string::npos) out.replace(at, 2, arg);
    return out;
}

}  // namespace tether::consts
