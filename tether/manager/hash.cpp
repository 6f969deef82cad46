// SHA-1 written out here so the stack needs no crypto library; pairing only
// digests short texts, so clarity wins over speed.
#include "tether/manager/hash.h"

#include <algorithm>
#include <cstring>

#include "platform/guid.h"
#include "tether/consts.h"
#include "tether/errors.h"

namespace tether {

namespace {

// SHA-1 works on 64-byte blocks.
constexpr std::size_t block_size = 64;
// The last 8 bytes of the final block carry the message length.
constexpr std::size_t length_offset = block_size - 8;

// Only called with counts 1, 5 and 30.
std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Guards the alphabet size that GetRandomString draws indexes from.
static_assert(TTetheringHash::seed_alphabet.size() == 67);

}  // namespace

// Loads the SHA-1 starting words and clears the finalized flag, so an object can hash again after
// a digest.
void TTetheringHash::Initialize() {
    state_ = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    length_bits_ = 0;
    buffer_.fill(0);
    buffer_fill_ = 0;
    finalized_ = false;
}

void TTetheringHash::check_not_finalized() const {
    if (finalized_) throw ETetheringException(std::string(consts::sha1_finalized_hash));
}

// The bit count grows before any copying. A full block is transformed at once, so between calls
// fewer than 64 bytes wait; 100 bytes into a fresh hash transform one block and leave 36 buffered.
void TTetheringHash::Update(const void* Data, std::size_t Len) {
    check_not_finalized();
    const auto* bytes = static_cast<const std::uint8_t*>(Data);
    length_bits_ += static_cast<std::uint64_t>(Len) * 8u;
    while (Len > 0) {
        const std::size_t take = std::min(Len, block_size - buffer_fill_);
        std::memcpy(buffer_.data() + buffer_fill_, bytes, take);
        buffer_fill_ += take;
        bytes += take;
        Len -= take;
        if (buffer_fill_ == block_size) {
            transform_block(buffer_.data());
            buffer_fill_ = 0;
        }
    }
}

TTetheringHash::digest TTetheringHash::GetDigest() {
    check_not_finalized();
    const std::uint64_t total_bits = length_bits_;

    // A 0x80 byte always follows the data. If it pushes the fill past 56, the length no longer
    // fits in this block: 56 buffered bytes become 57, so one zero-padded extra block is hashed
    // first, while 55 become 56 and fit.
    buffer_[buffer_fill_++] = 0x80;
    if (buffer_fill_ > length_offset) {
        std::memset(buffer_.data() + buffer_fill_, 0, block_size - buffer_fill_);
        transform_block(buffer_.data());
        buffer_fill_ = 0;
    }
    std::memset(buffer_.data() + buffer_fill_, 0, length_offset - buffer_fill_);
    for (std::size_t i = 0; i < 8; ++i) {
        // The bit length is stored big-endian in the last 8 bytes.
        buffer_[length_offset + i] = static_cast<std::uint8_t>(total_bits >> (56 - 8 * i));
    }
    transform_block(buffer_.data());
    buffer_fill_ = 0;
    // From here on, Update and GetDigest throw until Initialize runs again.
    finalized_ = true;

    digest out{};
    for (std::size_t i = 0; i < state_.size(); ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            // Each state word is emitted most significant byte first.
            out[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
        }
    }
    return out;
}

void TTetheringHash::transform_block(const std::uint8_t* block) {
    std::uint32_t w[80];
    // The block's bytes are read as big-endian 32-bit words, then expanded to the 80-word
    // schedule.
    for (std::size_t t = 0; t < 16; ++t) {
        w[t] = static_cast<std::uint32_t>(block[4 * t]) << 24 | static_cast<std::uint32_t>(block[4 * t + 1]) << 16 |
               static_cast<std::uint32_t>(block[4 * t + 2]) << 8 | static_cast<std::uint32_t>(block[4 * t + 3]);
    }
    for (std::size_t t = 16; t < 80; ++t) w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    // Four stages of 20 steps, each with its own mixing function and constant.
    for (std::size_t t = 0; t < 80; ++t) {
        std::uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const std::uint32_t temp = rotl(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = temp;
    }
    // The block's result is added onto the running state, not stored over it.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
}

std::string TTetheringHash::GetHash(std::string_view Data) {
    static constexpr char hex_digits[] = "0123456789ABCDEF";
    TTetheringHash hash;
    hash.Update(Data);
    std::string text;
    text.reserve(2 * digest_size);
    for (const std::uint8_t byte : hash.GetDigest()) {
        // Two uppercase hex digits per digest byte, high nibble first.
        text += hex_digits[byte >> 4];
        text += hex_digits[byte & 0x0F];
    }
    return text;
}

std::string TTetheringHash::GetRandomString(int Len) {
    std::string out;
    // A zero or negative length gives an empty text.
    if (Len <= 0) return out;
    out.reserve(static_cast<std::size_t>(Len));
    for (int i = 0; i < Len; ++i) {
        // Each character is picked by an index that platform::random_below draws from the alphabet
        // size.
        out += seed_alphabet[platform::random_below(static_cast<std::uint32_t>(seed_alphabet.size()))];
    }
    return out;
}

}  // namespace tether
