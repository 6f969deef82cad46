/*
 * Checks the JSON writer and reader used by the application profile layer. Writer tests build
 * value trees and compare the exact compact text, and check that worst_case_size bounds it from
 * above. Reader tests pass byte strings to read_object and write the result back, so each case
 * shows exactly which pairs survived. They cover a malformed or cut-short input, a start offset
 * that skips a command prefix, Latin-1 bytes unless a byte order mark at the start position
 * selects UTF-8, and nesting too deep to follow.
 */
#include <gtest/gtest.h>

#include <string>

#include "tether/app_profile/json_reader.h"
#include "tether/app_profile/json_value.h"
#include "tether/app_profile/json_writer.h"
#include "tether/errors.h"

namespace tether::json {
namespace {

// Wraps the units as the single member "s" of an object, because the writer is exercised on whole
// objects and every expected text has the form {"s":...}.
value string_pair(std::u16string units) {
    value obj = value::make_object();
    obj.add_ascii("s", value::make_string(std::move(units)));
    return obj;
}

TEST(JsonWriter, EscapesEveryUnitOutsidePrintableAscii) {
    const struct {
        std::u16string units;
        const char* text;
    } cases[] = {
        {u"", R"("")"},
        {u"ABC 09~", R"("ABC 09~")"},
        {u"\"", R"("\"")"},
        {u"\\", R"("\\")"},
        {u"/", R"("\/")"},
        {u"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {u"\x01\x1F", R"("\u0001\u001F")"},
        {std::u16string(1, u'\0'), R"("\u0000")"},
        {u"\x7F", "\"\x7F\""},
        {u"\x80\u00E9\uABCD", R"("\u0080\u00E9\uABCD")"},
        // A pair is two units, each escaped; a lone surrogate is escaped as it is.
        {u"\U0001F600", R"("\uD83D\uDE00")"},
        {u"\xD800", R"("\uD800")"},
    };
    for (const auto& c : cases) {
        // Streaming the case text after the assertion names the failing case in the test output.
        EXPECT_EQ(write(string_pair(c.units)), std::string(R"({"s":)") + c.text + "}") << c.text;
    }
}

// Members come out in insertion order, not sorted: "z/" was added before "a" and is written first.
// A key's slash is escaped like a string's, and value() with no factory writes null.
TEST(JsonWriter, WritesStructureWithoutWhitespaceInInsertionOrder) {
    value inner = value::make_array();
    inner.append(value::make_string(u"Room"));
    inner.append(value::make_number("0"));
    inner.append(value::make_true());
    inner.append(value::make_false());
    inner.append(value());
    inner.append(value::make_object());
    inner.append(value::make_array());
    value obj = value::make_object();
    obj.add_ascii("z/", std::move(inner));
    obj.add_ascii("a", value::make_number("-1.5E-7"));
    const std::string text = write(obj);
    EXPECT_EQ(text, R"({"z\/":["Room",0,true,false,null,{},[]],"a":-1.5E-7})");
    // Only checked as an upper bound here; the next test also bounds it from below.
    EXPECT_GE(worst_case_size(obj), text.size());
    EXPECT_EQ(write(value::make_object()), "{}");
}

TEST(JsonWriter, WorstCaseCoversFullyEscapedText) {
    value obj = value::make_object();
    obj.add(std::u16string(20, u'\x01'), value::make_string(std::u16string(50, u'\u00E9')));
    value arr = value::make_array();
    arr.append(string_pair(std::u16string(7, u'\uFFFF')));
    obj.add(u"\u00E9", std::move(arr));
    const std::string text = write(obj);
    EXPECT_GE(worst_case_size(obj), text.size());
    EXPECT_LE(worst_case_size(obj), text.size() + 8);  // a bound, not a guess
}

// Each input read as an object, shown by writing it back.
TEST(JsonReader, KeepsWhatWasReadBeforeAnErrorOrTheEnd) {
    // Leading space, tab, CR and LF are skipped, and text after the closing brace is ignored. A
    // top level that is not an object yields an empty object. Duplicate names are all kept, and
    // numbers keep the text they were written in, so 1E+5 stays 1E+5. In "01" the reader takes 0
    // and then fails at the stray 1.
    const struct {
        const char* input;
        const char* read;
    } cases[] = {
        {" \t\r\n{ \"a\" :\t1 ,\n\"b\"\r:[ true , false,null ,{ } ,[]] } trailing", R"({"a":1,"b":[true,false,null,{},[]]})"},
        {"", "{}"},
        {"[1]", "{}"},
        {"x{\"a\":1}", "{}"},
        {"\f{\"a\":1}", "{}"},  // form feed is no whitespace here
        {"{}", "{}"},
        {"{\"a\":1,\"a\":2}", R"({"a":1,"a":2})"},
        {R"({"a":1E+5,"b":-0.5e-3,"c":0})", R"({"a":1E+5,"b":-0.5e-3,"c":0})"},
        // Errors: the pairs completed before stay, the one being read goes.
        {R"({"a":1,})", R"({"a":1})"},
        {R"({"a":1 "b":2})", R"({"a":1})"},
        {R"({"a":1,"b":"x\q","c":2})", R"({"a":1})"},
        {R"({"a":1,"b":"\u00G0"})", R"({"a":1})"},
        {R"({"a":1,"b":1.e5})", R"({"a":1})"},
        {R"({"a":1,"b":-x})", R"({"a":1})"},
        {R"({"a":1,"b":tru})", R"({"a":1})"},
        {R"({"a":1,"b":[1,?],"c":2})", R"({"a":1})"},
        {R"({"a":01})", R"({"a":0})"},
        {"{\"a\":1,\xE9}", R"({"a":1})"},
        {"{a:1}", "{}"},
        // The end of the bytes: a string, number or container still open
        // stays with its name; a name alone or a literal cut short does not.
        {R"({"a":"abc)", R"({"a":"abc"})"},
        {R"({"a":"ab\)", R"({"a":"ab"})"},
        {R"({"a":"ab\u00)", R"({"a":"ab"})"},
        {R"({"a":12)", R"({"a":12})"},
        {R"({"a":12.)", R"({"a":12.})"},
        {R"({"a":1e-)", R"({"a":1e-})"},
        {R"({"a":-)", R"({"a":-})"},
        {R"({"a":[1,"x)", R"({"a":[1,"x"]})"},
        {R"({"a":{"b":)", R"({"a":{}})"},
        {R"({"a":tr)", "{}"},
        {R"({"a":)", "{}"},
        {R"({"a")", "{}"},
        {R"({"ab)", "{}"},
        {R"({"a":1,)", R"({"a":1})"},
        {"{", "{}"},
    };
    // read_object does not throw on any of these inputs; it returns whatever object it built
    // before stopping.
    for (const auto& c : cases) EXPECT_EQ(write(read_object(c.input)), c.read) << c.input;
}

TEST(JsonReader, DecodesEscapesAndControlCharacters) {
    const value obj = read_object(R"({"s":"\"\\\/\b\f\n\r\t\u00e9\u00E9\uD83D\uDE00\uDC00)" "\x01\"}");
    ASSERT_NE(obj.find_ascii("s"), nullptr);
    EXPECT_EQ(obj.find_ascii("s")->string_units(), u"\"\\/\b\f\n\r\t\u00E9\u00E9\U0001F600\xDC00\x01");
}

// find_ascii matches names exactly and case-sensitively, and returns the earliest pair with that
// name even though the reader keeps the later duplicates.
TEST(JsonReader, FirstPairOfANameWins) {
    const value obj = read_object(R"({"DataType":1,"datatype":2,"DataType":3})");
    ASSERT_NE(obj.find_ascii("DataType"), nullptr);
    EXPECT_EQ(obj.find_ascii("DataType")->number_text(), "1");
    EXPECT_EQ(obj.find_ascii("DATATYPE"), nullptr);
}

// The offset 11 is the length of "RES_GETVAL$", so reading starts at the brace. Offset 0 starts at
// a letter, which is not an object. Offsets at or past the end give an empty object rather than an
// error.
TEST(JsonReader, StartsAtTheGivenByte) {
    const std::string reply = R"(RES_GETVAL${"a":"b"})";
    EXPECT_EQ(write(read_object(reply, 11)), R"({"a":"b"})");
    EXPECT_EQ(write(read_object(reply, 0)), "{}");
    EXPECT_EQ(write(read_object(reply, reply.size())), "{}");
    EXPECT_EQ(write(read_object(reply, reply.size() + 5)), "{}");
}

// Without a mark each byte becomes one unit of the same value, so a two-byte UTF-8 sequence reads
// as two units.
TEST(JsonReader, ReadsBytesAsLatin1WithoutAByteOrderMark) {
    const value obj = read_object("{\"a\":\"\xE9\",\"b\":\"\xC3\xA9\"}");
    EXPECT_EQ(obj.find_ascii("a")->string_units(), u"\u00E9");
    EXPECT_EQ(obj.find_ascii("b")->string_units(), u"\u00C3\u00A9");
}

// With the mark, two-, three- and four-byte sequences are decoded. A character above U+FFFF
// becomes a surrogate pair of units.
TEST(JsonReader, ReadsUtf8AfterAByteOrderMarkAtTheStart) {
    const value obj = read_object("\xEF\xBB\xBF{\"a\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"}");
    EXPECT_EQ(obj.find_ascii("a")->string_units(), u"\u00E9\u20AC\U0001F600");

    // The mark counts only at the start position.
    const std::string prefixed = "RES_GETVAL$\xEF\xBB\xBF{\"a\":\"\xC3\xA9\"}";
    EXPECT_EQ(read_object(prefixed, 11).find_ascii("a")->string_units(), u"\u00E9");
    // Starting one byte into the mark leaves neither a full mark nor a brace at the start, so
    // nothing is read.
    EXPECT_EQ(read_object("\xEF\xBB\xBF{\"a\":\"\xC3\xA9\"}", 1).size(), 0u);

    // Cut inside a sequence: the characters before it stay.
    EXPECT_EQ(read_object("\xEF\xBB\xBF{\"a\":\"x\xE2\x82").find_ascii("a")->string_units(), u"x");
}

// Each entry is a malformed UTF-8 sequence inside a complete string. Unlike a sequence cut off by
// the end of the input, which keeps the text before it, these throw EConvertError.
TEST(JsonReader, MalformedUtf8AfterAByteOrderMarkFails) {
    for (const char* bad : {"\xC3\x28", "\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                            "\xF5\x80\x80\x80", "\xFF"}) {
        const std::string text = std::string("\xEF\xBB\xBF{\"a\":\"") + bad + "\"}";
        EXPECT_THROW(read_object(text), EConvertError) << text;
    }
}

TEST(JsonReader, DeepNestingEndsTheParseInsteadOfTheStack) {
    // A hundred thousand open brackets push the parse past its depth limit. It stops there and
    // drops the unfinished "b" pair, keeping "a".
    const std::string deep = "{\"a\":1,\"b\":" + std::string(100000, '[');
    EXPECT_EQ(write(read_object(deep)), R"({"a":1})");

    // A hundred levels are within the limit and round-trip unchanged.
    std::string fine = "{\"a\":";
    for (int i = 0; i < 100; ++i) fine += "[";
    for (int i = 0; i < 100; ++i) fine += "]";
    fine += "}";
    EXPECT_EQ(write(read_object(fine)), fine);
}

}  // namespace
}  // namespace tether::json
