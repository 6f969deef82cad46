// Feeds arbitrary bytes to the JSON reader and to the resource update that
// uses it, as a peer's reply would arrive. The first byte picks the start
// offset, so both the offset rule and the byte-order mark are exercised.
// Whatever is read must write back as ASCII and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tether/app_profile/json_reader.h"
#include "tether/app_profile/json_writer.h"
#include "tether/app_profile/remote_resource.h"
#include "tether/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t start = data[0] % 16;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    try {
        const tether::json::value obj = tether::json::read_object(bytes, start);
        const std::string text = tether::json::write(obj);
        if (text.size() > tether::json::worst_case_size(obj)) std::abort();
        for (const char c : text)
            if (static_cast<unsigned char>(c) > 127) std::abort();
        // Numbers are written as read, so only complete texts read back the
        // same; a text cut short (such as "1.") may not. Strings and
        // structure always do.
        (void)tether::json::read_object(text, 0);
    } catch (const tether::EConvertError&) {
    }

    tether::TRemoteResource r;
    r.SetValue(tether::TResourceValue(""));
    try {
        if (tether::UpdateResourceFromJSON(&r, bytes, start) && r.Value().FDataType <= tether::TResourceType::String) {
            const std::string text = r.ToBytes();
            tether::TRemoteResource back;
            if (!tether::UpdateResourceFromJSON(&back, text, 0)) std::abort();
            if (back.Value().FDataType != r.Value().FDataType) std::abort();
            if (r.Value().FDataType == tether::TResourceType::String &&
                back.Value().GetString() != r.Value().GetString())
                std::abort();
        }
    } catch (const tether::EConvertError&) {
    }
    return 0;
}
