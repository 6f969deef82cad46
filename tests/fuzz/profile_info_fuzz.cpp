// Feeds arbitrary bytes to the readers of the profile info text and of the
// profiles list text, which take what a peer's profile-list datagram holds.
// Beyond not crashing, whatever a reader returns must survive being written
// and read again: a parsed field never holds its own separator. The one
// loss allowed is an allowed connection with an empty connection string
// ("a,b,,"), whose written form "a,b,;" reads back as an all-empty entry.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tether/manager/records.h"

namespace {

tether::TTetheringProfileInfo as_written(tether::TTetheringProfileInfo info) {
    for (auto& allowed : info.AllowedConnections) {
        if (allowed.Connection.empty()) allowed = {};
    }
    return info;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto info = tether::read_profile_info(text);
    const auto written = tether::write_profile_info(info);
    if (std::count(written.begin(), written.end(), '|') != 6) __builtin_trap();
    if (tether::read_profile_info(written) != as_written(info)) __builtin_trap();

    auto list = tether::read_profiles_list(text);
    const auto reread = tether::read_profiles_list(tether::write_profiles_list(list));
    std::transform(list.begin(), list.end(), list.begin(), as_written);
    if (reread != list) __builtin_trap();
    return 0;
}
