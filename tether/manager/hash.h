// TTetheringHash: one SHA-1 computation (FIPS 180-4), and the two functions
// pairing is built on: the digest text of a text and the random seeds.
// A TTetheringHash is a plain value used by one thread at a time; the static
// functions may be called from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tether {

class TTetheringHash {
public:
    static constexpr std::size_t digest_size = 20;
    using digest = std::array<std::uint8_t, digest_size>;

    // The 67 characters seeds are drawn from: digits, letters of both cases
    // and five punctuation marks, none of which any wire text uses as a
    // separator ("|", "$", line feed, "=", ";", ",", "#", "*", "_") or the
    // 7-bit encoding produces ("?").
    static constexpr std::string_view seed_alphabet =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!+-.@";

    // Create: a context ready for Update.
    TTetheringHash() { Initialize(); }

    // Back to the initial state, whether or not the context was finalized.
    void Initialize();

    // Appends `Len` bytes. Throws ETetheringException once the context is
    // finalized.
    void Update(const void* Data, std::size_t Len);
    void Update(std::string_view Data) { Update(Data.data(), Data.size()); }

    // Pads, returns the digest and finalizes the context; a second call
    // throws ETetheringException like Update does.
    digest GetDigest();

    // The SHA-1 digest of the UTF-8 bytes of `Data` as 40 hexadecimal digits,
    // two per byte in digest order, capital A to F.
    static std::string GetHash(std::string_view Data);

    // `Len` characters drawn uniformly and independently from seed_alphabet;
    // the empty text for `Len` of 0 or less.
    static std::string GetRandomString(int Len);

private:
    void transform_block(const std::uint8_t* block);
    void check_not_finalized() const;

    std::array<std::uint32_t, 5> state_{};
    std::uint64_t length_bits_ = 0;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffer_fill_ = 0;
    bool finalized_ = false;
};

}  // namespace tether
