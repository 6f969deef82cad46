/*
 * Produces random identifiers and numbers from two sources: new_guid and random_bytes take each
 * byte straight from std::random_device, while random_below draws from a per-thread Mersenne
 * Twister seeded once from that device. is_guid_text checks only the shape of the braced text, not
 * the version or variant bits that new_guid sets.
 */
#include "platform/guid.h"

#include <random>

namespace platform {

namespace {

// One generator per thread, seeded from the system's entropy source, so
// that no lock is needed and threads never share a sequence.
std::mt19937_64& generator() {
    // The lambda runs once per thread, on that thread's first call; eight device draws go through
    // seed_seq so the 64-bit engine gets more than one word of seed.
    thread_local std::mt19937_64 gen([] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
        return std::mt19937_64(seq);
    }());
    return gen;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

}  // namespace

void random_bytes(void* out, std::size_t size) {
    std::random_device rd;
    auto* p = static_cast<unsigned char*>(out);
    // One device draw per byte, of which only the low eight bits are kept.
    for (std::size_t i = 0; i < size; ++i) p[i] = static_cast<unsigned char>(rd() & 0xFF);
}

std::string new_guid() {
    unsigned char b[16];
    random_bytes(b, sizeof b);
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out = "{";
    for (int i = 0; i < 16; ++i) {
        // Dashes go before bytes 4, 6, 8 and 10, giving groups of 8-4-4-4-12 digits; with the
        // braces that is 32 + 4 + 2 = 38 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[b[i] >> 4]);
        out.push_back(digits[b[i] & 0x0F]);
    }
    out.push_back('}');
    return out;
}

bool is_guid_text(std::string_view t) {
    if (t.size() != 38 || t.front() != '{' || t.back() != '}') return false;
    for (size_t i = 1; i < 37; ++i) {
        // Indexes count the opening brace: brace plus 8 digits puts the first dash at 9, then 9 +
        // 5 = 14, 19 and 24.
        const bool dash = (i == 9 || i == 14 || i == 19 || i == 24);
        if (dash ? t[i] != '-' : !is_hex(t[i])) return false;
    }
    return true;
}

std::uint32_t random_below(std::uint32_t bound) {
    // With bound 1 the range is [0, 0] and the result is always 0.
    std::uniform_int_distribution<std::uint32_t> dist(0, bound - 1);
    return dist(generator());
}

}  // namespace platform
