/*
 * Checks the SHA-1 digest and the random-seed helpers of TTetheringHash. Whole inputs go through
 * GetHash, whose uppercase hex text is compared with known digests; incremental hashing goes
 * through Update and GetDigest, and digest_text turns the raw digest into the same text form.
 * generated_input rebuilds reproducible byte strings from a seed, so the digest table needs no
 * stored data. Further tests cover the rule that a finalized context refuses more work until
 * Initialize, and the alphabet and spread of GetRandomString.
 */
#include "tether/manager/hash.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tether/errors.h"

namespace {

using tether::TTetheringHash;

// Writes each digest byte as two uppercase hex digits, high nibble first, e.g. byte 0xA9 becomes
// "A9", matching the text GetHash returns.
std::string digest_text(const TTetheringHash::digest& d) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string s;
    for (auto b : d) {
        s += hex[b >> 4];
        s += hex[b & 0x0F];
    }
    return s;
}

TEST(Sha1, FipsVectors) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopq"
         "rstu",
         "A49B2446A02C645BF419F995B67091253A04A259"},
        {std::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
        {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
    };
    for (const auto& c : cases) {
        // Reports the input size instead of the input, since one case is a million bytes long.
        EXPECT_EQ(TTetheringHash::GetHash(c.input), c.digest) << "input of " << c.input.size() << " bytes";
    }
}

// Pseudo-random bytes from a fixed generator; the expected digests below were
// computed once with the sha1sum command over the same bytes.
std::string generated_input(std::uint32_t seed, std::size_t length) {
    std::string s;
    std::uint32_t x = seed;
    // Each step mixes the 32-bit state with three shift-and-xor operations and keeps its low 8
    // bits; a zero seed would stay zero and give only zero bytes, so every case has a nonzero
    // seed.
    for (std::size_t i = 0; i < length; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s += static_cast<char>(x & 0xFF);
    }
    return s;
}

// One generated input: how many bytes, the seed that produces them, and the expected digest text.
struct GeneratedCase {
    std::size_t length;
    std::uint32_t seed;
    const char* digest;
};

// Lengths around every padding boundary (55/56, 63/64, 119/120...) plus a
// few drawn at random.
const GeneratedCase generated_cases[] = {
    {0, 0x9E3779B9u, "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
    {1, 0x1BDCB3D2u, "0AB8318ACAF6E678DD02E2B5C343ED41111B393D"},
    {2, 0x95E0ED6Fu, "98CE5D8FA30546C1CF25257C88EE2D395928B668"},
    {3, 0x0FF426F8u, "3BD63D34A2014B2555E48FC773CC4D57138750D2"},
    {55, 0x89985015u, "A40CB8FCCF28F75E757BEA78EFB7A071A072A6AB"},
    {56, 0x03AD8DAEu, "D1BE1277594DBD332AEA62948F694D9FB33BD3B7"},
    {57, 0xBDB1C73Bu, "DA5AB3E9CFF7E331C0B3BA519E9D7F7330192918"},
    {63, 0x3745F154u, "4626D235CBCBC87CF680266B9EEA80D9D235E3CF"},
    {64, 0xB1692AE1u, "A62F7236F399B1E4EA7176BB801F0CA5EACFA2E5"},
    {65, 0x2B7D647Au, "91039CDC38E792E1AA52D36368878C013D880AF2"},
    {119, 0xA5029197u, "E428E621EF81DC1F69F087D4417AF7D26DC287F3"},
    {120, 0x5F16CB20u, "A3DC6DE39EFBA762630C838E78DD5072BE2A33E0"},
    {121, 0xD93A04BDu, "B2C8D2AE53C2ABBFD7FB22E999B41820EAB9339B"},
    {127, 0x52CE3ED6u, "0A6E09CA088500EE79C113D6BDCB9C119C39560C"},
    {128, 0xCCD26863u, "6E4525863053F4AA53102417D0564F3F0BFB34E3"},
    {129, 0x46E7A5FCu, "970384F24C8776B5BEDDC044470FE7E6342D14FC"},
    {183, 0xC08BDF09u, "BEBC25AE49F17E1CB66B4630B4A1EAD0B81DBC08"},
    {184, 0x7A9F08A2u, "2235903C08B67D6F51D602EE53D97CF1B1881A52"},
    {191, 0xF4A3423Fu, "6F733A31A68830D8D7C879906043CFF8CB775FBC"},
    {192, 0x6EB77C48u, "142F25CC53864A37A849834BAEE926B611073E57"},
    {1000, 0xE85CA9E5u, "483562257E754D21C66E4DF300C6157928D31B4B"},
    {4096, 0x6260E37Eu, "E8B405DACB00D81C5A82DAD3DBB19C9A6891B588"},
    {74, 0x1C741C8Bu, "335ECDBCB06D4DFC516FE6E893E171378EF417C2"},
    {617, 0x96185624u, "92DDCF095600E0451AD4B5E4763BD5DE4219FEA3"},
    {952, 0x102D83B1u, "99E45FE9A0399B734F26DEBE063DE1D7F7F0CA7A"},
    {1064, 0x8A31BDCAu, "F7922B3618151DB1E996C7DF7D5576AA01236FA1"},
    {1374, 0x07C5F767u, "853AAA69F6F6A20D1C5D39DC187F0E39DFCA1675"},
    {1386, 0x81E920F0u, "3951B4E0DA96DEF8DCD2530A6FB46BA82D37223C"},
    {1501, 0x3BFD5A0Du, "72228BB020DABB32B5E26CACF33FE90E06CBDA58"},
    {1514, 0xB58297A6u, "D492DBF1164565D46075326191C4EE5C0F414BEF"},
    {2493, 0x2F96C133u, "D19BD3878EE7A349F80F943A8D12FC6D497D254C"},
    {2945, 0xA9BAFB4Cu, "D01A1001ABF5B86921127186E7DF11636E1CC56D"},
};

TEST(Sha1, MatchesSha1sumOnGeneratedInputs) {
    for (const auto& c : generated_cases) {
        EXPECT_EQ(TTetheringHash::GetHash(generated_input(c.seed, c.length)), c.digest) << "length " << c.length;
    }
}

// Feeding the same bytes in pieces must not depend on where the pieces end,
// in particular not on pieces that straddle or exactly fill a block.
TEST(Sha1, PiecewiseUpdateEqualsOneShot) {
    const auto& c = generated_cases[15];  // 129 bytes: two full blocks and one more
    const std::string input = generated_input(c.seed, c.length);
    // 130 start cuts times 4 second-piece lengths gives 520 splits; e.g. first 60 and second 64
    // gives cut 124, so the middle piece straddles the block end at byte 64 and the last piece
    // holds 5 bytes.
    for (std::size_t first = 0; first <= input.size(); ++first) {
        for (std::size_t second : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64}}) {
            // Clamping keeps cut within the input, so near the end the middle or last piece can be
            // empty.
            const std::size_t cut = std::min(input.size(), first + second);
            TTetheringHash hash;
            hash.Update(input.data(), first);
            hash.Update(input.data() + first, cut - first);
            hash.Update(input.data() + cut, input.size() - cut);
            // ASSERT stops at the first split that disagrees, so one fault does not flood the
            // output.
            ASSERT_EQ(digest_text(hash.GetDigest()), c.digest) << "cuts at " << first << " and " << cut;
        }
    }
}

TEST(Sha1, DigestTextIsUpperCaseHexOfUtf8Bytes) {
    // "Grüße €" as UTF-8; and a password followed by a seed, as a pairing proof is made.
    EXPECT_EQ(TTetheringHash::GetHash("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"), "2DC156A4FC69F9D3460F76AAF4CFA4B45AC84556");
    EXPECT_EQ(TTetheringHash::GetHash("secret" "Ab3!x.9Zq@"), "A281A3D269F6E3ADE995DE0E1DCB9EC394B56689");
}

TEST(Sha1, FinalizedContextRefusesUpdateAndSecondDigest) {
    TTetheringHash hash;
    hash.Update("abc");
    EXPECT_EQ(digest_text(hash.GetDigest()), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    try {
        hash.Update("x");
        FAIL() << "Update after GetDigest did not throw";
    } catch (const tether::ETetheringException& e) {
        // The exact message text is part of what is checked.
        EXPECT_STREQ(e.what(), "SHA1: Cannot update a finalized hash.");
    }
    // Even an empty update is refused once the context is finalized.
    EXPECT_THROW(hash.Update(nullptr, 0), tether::ETetheringException);
    // A second digest request is refused as well.
    EXPECT_THROW(hash.GetDigest(), tether::ETetheringException);

    // Initialize makes the context usable again, from the initial state.
    hash.Initialize();
    hash.Update("abc");
    EXPECT_EQ(digest_text(hash.GetDigest()), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(SeedAlphabet, HoldsSixtySevenDistinctPrintablesAndNoSeparator) {
    const auto alphabet = TTetheringHash::seed_alphabet;
    // Exactly 67 entries, all distinct, each strictly between space and DEL.
    ASSERT_EQ(alphabet.size(), 67u);
    EXPECT_EQ(std::set<char>(alphabet.begin(), alphabet.end()).size(), 67u);
    for (char ch : alphabet) EXPECT_TRUE(ch > ' ' && ch < 0x7F) << int(ch);
    // Wire separators, the known-manager line's "=", and the 7-bit encoding's "?".
    for (char ch : std::string_view("|$\n\r=;,#*_?% ")) {
        // A string_view built from a literal stops before the terminating NUL, so only the listed
        // characters are checked.
        EXPECT_EQ(alphabet.find(ch), std::string_view::npos) << "'" << ch << "'";
    }
}

TEST(GetRandomString, DrawsTheRequestedLengthFromTheWholeAlphabet) {
    // Zero and negative lengths both give an empty string.
    EXPECT_EQ(TTetheringHash::GetRandomString(0), "");
    EXPECT_EQ(TTetheringHash::GetRandomString(-5), "");

    const auto alphabet = TTetheringHash::seed_alphabet;
    std::map<char, int> seen;
    std::set<std::string> seeds;
    const int draws = 3000;  // 30000 characters: about 450 of each
    for (int i = 0; i < draws; ++i) {
        const std::string seed = TTetheringHash::GetRandomString(10);
        ASSERT_EQ(seed.size(), 10u);
        for (char ch : seed) {
            ASSERT_NE(alphabet.find(ch), std::string_view::npos) << "'" << ch << "'";
            ++seen[ch];
        }
        seeds.insert(seed);
    }
    // Every alphabet character appeared; the first and last are checked by name because drawing
    // from a range that is one short misses an end.
    EXPECT_EQ(seen.size(), alphabet.size());
    EXPECT_GT(seen[alphabet.front()], 0);
    EXPECT_GT(seen[alphabet.back()], 0);
    // Loose bounds: a skewed draw (a wrong modulus, a stuck generator) shows up
    // far outside them, an honest one practically never does.
    for (const auto& [ch, count] : seen) {
        EXPECT_GT(count, 250) << "'" << ch << "'";
        EXPECT_LT(count, 700) << "'" << ch << "'";
    }
    // All 3000 ten-character seeds are distinct.
    EXPECT_EQ(seeds.size(), static_cast<std::size_t>(draws));
}

}  // namespace
