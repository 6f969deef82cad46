// Fuzzes what the TCP framing takes from peers: the request decoder of the
// accepting side and the counted-stream reader, the latter over an
// in-memory stream that hands the input out in small receives and then
// reports the peer closed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/net/byte_stream.h"
#include "platform/text.h"
#include "tether/stream.h"
#include "tether/tcp/framing.h"

namespace {

class replay_stream : public platform::net::byte_stream {
public:
    replay_stream(std::string_view bytes, size_t chunk) : rest_(bytes), chunk_(chunk) {}

    void write(std::string_view) override {}
    platform::net::receive_status receive(std::chrono::milliseconds) override {
        if (rest_.empty()) return platform::net::receive_status::closed;
        const size_t n = std::min(rest_.size(), chunk_);
        input().append(rest_.substr(0, n));
        rest_.remove_prefix(n);
        return platform::net::receive_status::data;
    }
    void close() override { rest_ = {}; }
    bool is_open() const override { return !rest_.empty(); }

private:
    std::string_view rest_;
    size_t chunk_;
};

void check(bool ok) {
    if (!ok) std::abort();
}

void fuzz_request(std::string_view bytes) {
    tether::TTetheringCommand request;
    try {
        request = tether::tcp::decode_request(bytes);
    } catch (const platform::text::encoding_error&) {
        return;
    }
    check(bytes.size() >= 11);
    check(request.Command == bytes.substr(0, 10));
    // The parameters put back together give the parameter text, or all of
    // it but a final separator whose empty piece was dropped.
    const std::string joined = platform::text::join(request.Parameters, "#**#");
    const std::string_view text = bytes.substr(11);
    check(joined == text || joined + "#**#" == text);
}

void fuzz_counted_stream(std::string_view bytes) {
    if (bytes.empty()) return;
    const size_t chunk = 1 + static_cast<unsigned char>(bytes[0]) % 64;
    bytes.remove_prefix(1);
    replay_stream s(bytes, chunk);
    tether::memory_stream target;
    const bool ok = tether::tcp::read_counted_stream(s, target, std::chrono::milliseconds(1));
    // Nothing is kept that did not arrive.
    check(target.size() <= bytes.size());
    if (!ok) return;
    check(bytes.size() >= 4);
    check(target.position() == 0);
    const auto count = static_cast<std::int32_t>(
        (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[0])) << 24) |
        (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[1])) << 16) |
        (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2])) << 8) |
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[3])));
    if (count >= 0) {
        check(target.bytes() == bytes.substr(4, static_cast<size_t>(count)));
    } else {
        check(target.bytes() == bytes.substr(4));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz_request(bytes);
    fuzz_counted_stream(bytes);
    return 0;
}
