/*
 * Checks TResourceValue and the JSON form of TRemoteResource. A value holds a tag in FDataType, a
 * string slot, a stream pointer, and numeric views that overlay one set of bytes; constructors set
 * the tag and their slot, while setters touch only the bytes. ToBytes writes ResourceType,
 * DataType and Value as numbers, and UpdateResourceFromJSON reads them back. It reads DataType
 * first and fails with nothing changed if that is missing or invalid. It then stores the tag and
 * converts Value, so a Value of the wrong kind fails with only the tag updated.
 */
#include "tether/app_profile/remote_resource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "tether/errors.h"
#include "tether/stream.h"

namespace tether {
namespace {

// Builds a fresh resource of the given type, stores the value and returns its JSON text.
std::string json_of(const TResourceValue& v, TRemoteResourceType type = TRemoteResourceType::Data) {
    TRemoteResource r;
    r.SetResType(type);
    r.SetValue(v);
    return r.ToBytes();
}

// A resource as received ones start out: the empty String.
std::unique_ptr<TRemoteResource> received() {
    auto r = std::make_unique<TRemoteResource>();
    r->SetValue(TResourceValue(""));
    return r;
}

// The tag follows the C++ type of the argument: an int gives Integer, std::int64_t Int64, float
// Single, double Double and a character string String.
TEST(ResourceValue, ConversionsSetTheTagAndTheirSlot) {
    EXPECT_EQ(TResourceValue(true).FDataType, TResourceType::Boolean);
    EXPECT_TRUE(TResourceValue(true).GetBoolean());
    EXPECT_EQ(TResourceValue(std::int64_t{1} << 40).FDataType, TResourceType::Int64);
    EXPECT_EQ(TResourceValue(std::int64_t{1} << 40).GetInt64(), std::int64_t{1} << 40);
    EXPECT_EQ(TResourceValue(-7).FDataType, TResourceType::Integer);
    EXPECT_EQ(TResourceValue(-7).GetInteger(), -7);
    EXPECT_EQ(TResourceValue(1.5f).FDataType, TResourceType::Single);
    EXPECT_EQ(TResourceValue(1.5).FDataType, TResourceType::Double);
    EXPECT_EQ(TResourceValue("x").FDataType, TResourceType::String);
    EXPECT_EQ(TResourceValue("x").GetString(), "x");

    // A stream is only stored: the tag stays as a new record has it.
    auto s = std::make_shared<memory_stream>("abc");
    TResourceValue v(s);
    EXPECT_EQ(v.FDataType, TResourceType::Integer);
    EXPECT_EQ(v.GetStream(), s);
    TResourceValue copy = v;
    EXPECT_EQ(copy.GetStream(), s);  // copies share the stream
}

// SetInt64(-1) sets all eight bytes. SetInteger(0) then clears only the low four, so the int64
// view reads 0xFFFFFFFF00000000 on a little-endian layout. SetBoolean(true) then reads as Integer
// 1 because the other integer bytes were already zero. None of the setters change the tag or the
// string slot.
TEST(ResourceValue, ViewsOverlayTheSameBytesAndIgnoreTheTag) {
    TResourceValue v("text");
    v.SetInt64(-1);
    v.SetInteger(0);
    EXPECT_EQ(v.GetInt64(), static_cast<std::int64_t>(0xFFFFFFFF00000000ULL));
    v.SetBoolean(true);
    EXPECT_EQ(v.GetInteger(), 1);
    v.SetDouble(1.0);
    EXPECT_EQ(v.GetInt64(), 0x3FF0000000000000LL);
    EXPECT_EQ(v.FDataType, TResourceType::String);
    EXPECT_EQ(v.GetString(), "text");
}

TEST(ResourceJson, WritesTheExactText) {
    const struct {
        TResourceValue value;
        const char* text;
    } cases[] = {
        {TResourceValue("4006381333931"), R"({"ResourceType":0,"DataType":5,"Value":"4006381333931"})"},
        {TResourceValue("ABC"), R"({"ResourceType":0,"DataType":5,"Value":"ABC"})"},
        {TResourceValue(""), R"({"ResourceType":0,"DataType":5,"Value":""})"},
        {TResourceValue("/\"\xC3\xA9"), R"({"ResourceType":0,"DataType":5,"Value":"\/\"\u00E9"})"},
        {TResourceValue(-7), R"({"ResourceType":0,"DataType":0,"Value":-7})"},
        {TResourceValue(0.1f), R"({"ResourceType":0,"DataType":1,"Value":0.100000001490116})"},
        {TResourceValue(0.00001), R"({"ResourceType":0,"DataType":2,"Value":1E-5})"},
        {TResourceValue(1e20), R"({"ResourceType":0,"DataType":2,"Value":1E20})"},
        {TResourceValue(1.5e-7), R"({"ResourceType":0,"DataType":2,"Value":1.5E-7})"},
        {TResourceValue(std::numeric_limits<std::int64_t>::min()),
         R"({"ResourceType":0,"DataType":3,"Value":-9223372036854775808})"},
        {TResourceValue(true), R"({"ResourceType":0,"DataType":4,"Value":1})"},
        {TResourceValue(false), R"({"ResourceType":0,"DataType":4,"Value":0})"},
        {TResourceValue(std::nan("")), R"({"ResourceType":0,"DataType":2,"Value":NAN})"},
        {TResourceValue(-std::numeric_limits<float>::infinity()), R"({"ResourceType":0,"DataType":1,"Value":-INF})"},
    };
    for (const auto& c : cases) EXPECT_EQ(json_of(c.value), c.text) << c.text;
    // 45 bytes is exactly the text above, counted character by character, with no mark or trailing
    // newline.
    EXPECT_EQ(json_of(TResourceValue("ABC")).size(), 45u);

    // The string of slash, quotation mark and e-acute, byte for byte.
    const std::string text = json_of(TResourceValue("/\"\xC3\xA9"));
    // Compared as raw bytes after the opening quote, so the escaping is checked without a second
    // layer of raw-string notation.
    EXPECT_EQ(text.substr(text.find(":\"") + 1), "\x22\x5C\x2F\x5C\x22\x5C\x75\x30\x30\x45\x39\x22}");

    // A stream resource writes ResourceType 1, and its Value is 0: the stream content is not part
    // of the JSON.
    TRemoteResource stream;
    stream.SetResType(TRemoteResourceType::Stream);
    stream.SetValue(TResourceValue(std::make_shared<memory_stream>("content")));
    EXPECT_EQ(stream.ToBytes(), R"({"ResourceType":1,"DataType":0,"Value":0})");
    EXPECT_EQ(stream.ToJsonString(), stream.ToBytes());
}

// A tag of 6 is past String, so there is no value to write. ToBytes throws "No resource value",
// and AddToJsonObject throws before adding any pair.
TEST(ResourceJson, TagPastStringWritesNothing) {
    TResourceValue v(5);
    v.FDataType = static_cast<TResourceType>(6);
    TRemoteResource r;
    r.SetValue(v);
    try {
        r.ToBytes();
        FAIL();
    } catch (const ETetheringException& e) {
        EXPECT_STREQ(e.what(), "No resource value");
    }
    json::value obj = json::value::make_object();
    EXPECT_THROW(v.AddToJsonObject(obj), ETetheringException);
    EXPECT_EQ(obj.size(), 0u);
}

// Only the low byte of DataType becomes the tag, so 261 gives 5 and -1 gives 255. Boolean reads
// the low byte of Value too: 256 is false and 257 true. The int64 column shows the overlay after
// reading: Integer -7 sets only the low four bytes, giving 0xFFFFFFF9. A raw byte without a mark
// is one Latin-1 unit and is stored re-encoded as UTF-8, while the mark makes the same bytes read
// as UTF-8. A string cut short keeps what arrived, and the first Value pair wins.
TEST(ResourceJson, ReadsValuesByTheirTag) {
    const struct {
        const char* json;
        TResourceType tag;
        std::string string;  // the String slot afterwards
        std::int64_t int64;  // the overlay afterwards, as int64
    } cases[] = {
        {R"({"DataType":5,"Value":"X"})", TResourceType::String, "X", 0},
        {R"({"ResourceType":0,"DataType":0,"Value":-7})", TResourceType::Integer, "", 0xFFFFFFF9},
        {R"({"DataType":3,"Value":2147483648})", TResourceType::Int64, "", 2147483648LL},
        {R"({"DataType":3,"Value":-9223372036854775808})", TResourceType::Int64, "",
         std::numeric_limits<std::int64_t>::min()},
        {R"({"DataType":4,"Value":256})", TResourceType::Boolean, "", 0},
        {R"({"DataType":4,"Value":257})", TResourceType::Boolean, "", 1},
        {R"({"DataType":2,"Value":1})", TResourceType::Double, "", 0x3FF0000000000000LL},
        {R"({"DataType":1,"Value":1})", TResourceType::Single, "", 0x3F800000},
        // 261 is tag 5; -1 is tag 255, for which nothing is stored.
        {R"({"DataType":261,"Value":"five"})", TResourceType::String, "five", 0},
        {R"({"DataType":-1,"Value":"x"})", static_cast<TResourceType>(255), "", 0},
        {R"({"DataType":5,"Value":"\u00e9\uD83D\uDE00"})", TResourceType::String, "\xC3\xA9\xF0\x9F\x98\x80", 0},
        // A unit with no UTF-8 form becomes U+FFFD; the rest arrives.
        {R"({"DataType":5,"Value":"a\uD800b"})", TResourceType::String, "a\xEF\xBF\xBD" "b", 0},
        {"{\"DataType\":5,\"Value\":\"\xE9\"}", TResourceType::String, "\xC3\xA9", 0},
        {"{\"DataType\":5,\"Value\":\"\xC3\xA9\"}", TResourceType::String, "\xC3\x83\xC2\xA9", 0},
        {"\xEF\xBB\xBF{\"DataType\":5,\"Value\":\"\xC3\xA9\"}", TResourceType::String, "\xC3\xA9", 0},
        {R"({"ResourceType":0,"DataType":5,"Value":"40063)", TResourceType::String, "40063", 0},
        {R"({"DataType":5,"Value":"a","Value":"b"})", TResourceType::String, "a", 0},
    };
    // Every case starts from an empty String record with zeroed numeric bytes, and a successful
    // read returns the record itself.
    for (const auto& c : cases) {
        auto r = received();
        EXPECT_EQ(UpdateResourceFromJSON(r.get(), c.json, 0), r.get()) << c.json;
        EXPECT_EQ(r->Value().FDataType, c.tag) << c.json;
        EXPECT_EQ(r->Value().GetString(), c.string) << c.json;
        EXPECT_EQ(r->Value().GetInt64(), c.int64) << c.json;
    }
}

// A missing Value, including the lowercase "value", an empty input, or input that ends after the
// name returns nullptr without touching the tag. Here a missing Value is not an error, unlike a
// missing DataType.
TEST(ResourceJson, NoValueOrNoBytesChangesNothing) {
    for (const char* json : {"", R"({"DataType":0})", R"({"DataType":5,"value":"x"})", R"({"DataType":5,"Value")"}) {
        auto r = received();
        r->SetValue(TResourceValue(42));
        EXPECT_EQ(UpdateResourceFromJSON(r.get(), json, 0), nullptr) << json;
        EXPECT_EQ(r->Value().FDataType, TResourceType::Integer);
        EXPECT_EQ(r->Value().GetInteger(), 42);
    }
}

// DataType must be a JSON integer number. A string, 5.0 or null fails. So does 4294967301, which
// is 2^32 + 5 and would give tag 5 if only its low byte were taken, so the range is checked before
// the byte is. "garbage" fails because it yields no DataType, while the empty input in the
// previous test returned nullptr.
TEST(ResourceJson, BadDataTypeFailsWithNothingChanged) {
    for (const char* json : {R"({"Value":1})", R"({"DataType":"5","Value":"x"})", R"({"DataType":5.0,"Value":"x"})",
                             R"({"DataType":4294967301,"Value":"x"})", R"({"DataType":null,"Value":"x"})", "garbage"}) {
        auto r = received();
        r->SetValue(TResourceValue(42));
        EXPECT_THROW(UpdateResourceFromJSON(r.get(), json, 0), EConvertError) << json;
        EXPECT_EQ(r->Value().FDataType, TResourceType::Integer);
        EXPECT_EQ(r->Value().GetInteger(), 42);
    }
}

// Integer rejects values past 32 bits or with a fraction, Single rejects values past the float
// range, and String rejects non-strings. The tag is already replaced when the error is thrown.
TEST(ResourceJson, ValueOfTheWrongKindFailsAfterTheTagIsStored) {
    const struct {
        const char* json;
        TResourceType tag;
    } cases[] = {
        {R"({"DataType":0,"Value":2147483648})", TResourceType::Integer},
        {R"({"DataType":0,"Value":1.5})", TResourceType::Integer},
        {R"({"DataType":0,"Value":"1"})", TResourceType::Integer},
        {R"({"DataType":1,"Value":1e39})", TResourceType::Single},
        {R"({"DataType":2,"Value":true})", TResourceType::Double},
        {R"({"DataType":2,"Value":1e999})", TResourceType::Double},
        {R"({"DataType":3,"Value":[1]})", TResourceType::Int64},
        {R"({"DataType":4,"Value":{}})", TResourceType::Boolean},
        {R"({"DataType":4,"Value":1.0})", TResourceType::Boolean},
        {R"({"DataType":5,"Value":5})", TResourceType::String},
        {R"({"DataType":5,"Value":null})", TResourceType::String},
        {R"({"DataType":0,"Value":12.)", TResourceType::Integer},  // cut short
    };
    for (const auto& c : cases) {
        TRemoteResource r;
        r.SetValue(TResourceValue("keep"));
        // Gives the record a known string slot and overlay bytes, so the checks below can show
        // that neither was touched.
        r.SetValue([] {
            TResourceValue v("keep");
            v.SetInt64(99);
            return v;
        }());
        EXPECT_THROW(UpdateResourceFromJSON(&r, c.json, 0), EConvertError) << c.json;
        EXPECT_EQ(r.Value().FDataType, c.tag) << c.json;
        EXPECT_EQ(r.Value().GetString(), "keep") << c.json;
        EXPECT_EQ(r.Value().GetInt64(), 99) << c.json;
    }
}

TEST(ResourceJson, ReadsTheReplyAfterItsCommandWord) {
    auto r = received();
    const std::string reply = R"(RES_GETVAL${"ResourceType":0,"DataType":5,"Value":"4006381333931"})";
    // Offset 11 skips "RES_GETVAL$", the command word and its separator, to reach the JSON.
    EXPECT_EQ(UpdateResourceFromJSON(r.get(), reply, 11), r.get());
    EXPECT_EQ(r->Value().GetString(), "4006381333931");

    // A refusal is 11 bytes: nothing to read from byte 11, so no DataType.
    EXPECT_THROW(UpdateResourceFromJSON(r.get(), "RES_BADCOM$", 11), EConvertError);
}

// Covers each type's extremes, the smallest single subnormal, and strings with controls, escapes
// and multi-byte characters.
TEST(ResourceJson, EveryTypeSurvivesARoundTrip) {
    const TResourceValue cases[] = {
        TResourceValue(0),
        TResourceValue(std::numeric_limits<std::int32_t>::min()),
        TResourceValue(std::numeric_limits<std::int32_t>::max()),
        TResourceValue(0.1f),
        TResourceValue(-3.4028235e38f),
        TResourceValue(1e-45f),
        TResourceValue(123456.789),
        TResourceValue(-1.5e-7),
        TResourceValue(1e300),
        TResourceValue(std::numeric_limits<std::int64_t>::max()),
        TResourceValue(std::int64_t{-1}),
        TResourceValue(true),
        TResourceValue(false),
        TResourceValue(""),
        TResourceValue("4006381333931"),
        TResourceValue("tab\there, \"quoted\" \\ / \x7F \x01"),
        TResourceValue("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \xE4\xB8\xAD"),
    };
    for (const auto& v : cases) {
        const std::string text = json_of(v);
        // The written text must be pure ASCII, since every non-ASCII unit is escaped.
        for (const char c : text) ASSERT_LT(static_cast<unsigned char>(c), 128) << text;
        TRemoteResource back;
        ASSERT_EQ(UpdateResourceFromJSON(&back, text, 0), &back) << text;
        const TResourceValue& got = back.Value();
        EXPECT_EQ(got.FDataType, v.FDataType) << text;
        // Each value is compared through the view its tag selects, because the other views overlay
        // the same bytes.
        switch (v.FDataType) {
            case TResourceType::Integer: EXPECT_EQ(got.GetInteger(), v.GetInteger()) << text; break;
            case TResourceType::Single: EXPECT_EQ(got.GetSingle(), v.GetSingle()) << text; break;
            case TResourceType::Double: EXPECT_EQ(got.GetDouble(), v.GetDouble()) << text; break;
            case TResourceType::Int64: EXPECT_EQ(got.GetInt64(), v.GetInt64()) << text; break;
            case TResourceType::Boolean: EXPECT_EQ(got.GetBoolean(), v.GetBoolean()) << text; break;
            default: EXPECT_EQ(got.GetString(), v.GetString()) << text; break;
        }
    }
}

// A default resource is a public, shared, non-temporary Data resource with notifications on and no
// owning profile.
TEST(RemoteResource, StartsAsAPublicDataResource) {
    const TRemoteResource r;
    EXPECT_EQ(r.ItemType(), TTetheringRemoteItemType::Resource);
    EXPECT_EQ(r.ResType(), TRemoteResourceType::Data);
    EXPECT_TRUE(r.NotifyUpdates());
    EXPECT_TRUE(r.IsPublic());
    EXPECT_FALSE(r.IsTemp());
    EXPECT_EQ(r.Kind(), TTetheringRemoteKind::Shared);
    EXPECT_EQ(r.Profile(), nullptr);
}

}  // namespace
}  // namespace tether
