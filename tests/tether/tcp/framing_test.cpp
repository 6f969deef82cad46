/*
 * Checks the TCP wire handling: command_bytes writes requests, decode_request parses them,
 * read_command, read_data and read_string_data take replies from a socket, and the counted-stream
 * functions move a four-byte count followed by content. Each test connects the two ends of an
 * in-memory memory_pipe, so bytes written on b arrive at a, and the reverse. Tests can also load
 * bytes straight into an end's input() buffer, which every reader must use before it waits for
 * more. Timeouts separate reads that must fail quickly from reads that must return as soon as data
 * is there.
 */
#include "tether/tcp/framing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/text.h"
#include "tests/tether/tcp/memory_pipe.h"

namespace {

using namespace std::chrono_literals;
using tether::memory_stream;
using tether::TTetheringCommand;
using tether::TTetheringCommandType;
using tether::tcp::testing::memory_pipe;
namespace tcp = tether::tcp;

// Long enough that a test relying on an early return would hit CTest's time
// limit instead of passing by luck.
constexpr auto forever = std::chrono::milliseconds(std::chrono::hours(1));
// Used only where a read is expected to fail because nothing more arrives, so those cases end
// after a short wait and not after the full timeout.
constexpr auto short_stall = 20ms;

// Only the length of these ids matters to the byte offsets checked in the connect test.
const std::string manager_id = "{0F4C2A1B-7D3E-4C5F-9A8B-1C2D3E4F5A6B}";
const std::string profile_id = "{9E8D7C6B-5A4F-4E3D-8C2B-1A0F9E8D7C6B}";

// Writes each byte as two uppercase hex digits, separated by single spaces, so that byte checks
// and failure messages stay readable; for example the bytes 0x01 and 0xAB become "01 AB".
std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (!out.empty()) out.push_back(' ');
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// ---- Writing --------------------------------------------------------------

TEST(CommandBytes, EachSendVariantWritesItsBytes) {
    // Each case carries a name so that a failing comparison reports which send variant it came
    // from.
    struct Case {
        const char* name;
        std::string bytes;
        const char* expected;
    };
    const Case cases[] = {
        // A record without parameters still carries the separator...
        {"record, no parameters", tcp::command_bytes(TTetheringCommand::Create("GET_RESVAL")), "GET_RESVAL$#**#"},
        {"record, parameters", tcp::command_bytes(TTetheringCommand::Create("GET_RESVAL", {"a", "", "b"})),
         "GET_RESVAL$a#**##**#b"},
        {"word", tcp::command_bytes("RES_OKCON"), "RES_OKCON$"},
        // ...and a parameter text goes out unexamined.
        {"word and parameter text", tcp::command_bytes("SND_STREAM", "x#**#y"), "SND_STREAM$x#**#y"},
        {"word and empty list", tcp::command_bytes("GET_RESVAL", std::vector<std::string>{}), "GET_RESVAL$"},
        {"word and list", tcp::command_bytes("GET_RESVAL", std::vector<std::string>{"a", "b"}),
         "GET_RESVAL$a#**#b"},
    };
    // The whole-record variant always writes a separator, even when there are no parameters.
    for (const auto& c : cases) EXPECT_EQ(c.bytes, c.expected) << c.name;
    // ...while its text form does not.
    EXPECT_EQ(TTetheringCommand::Create("GET_RESVAL").CommandToString(), "GET_RESVAL$");
}

// Layout: the first 11 bytes hold the ten-byte word and the header end, the manager id follows,
// then four separator bytes, then the profile id, so the profile id starts at 15 +
// manager_id.size().
TEST(CommandBytes, ConnectRequestMatchesTheWireExample) {
    const std::string bytes = tcp::command_bytes(TTetheringCommand::Create("CON_PROFIL", {manager_id, profile_id}));
    EXPECT_EQ(hex(bytes.substr(0, 11)), "43 4F 4E 5F 50 52 4F 46 49 4C 24");
    EXPECT_EQ(bytes.substr(11, manager_id.size()), manager_id);
    EXPECT_EQ(hex(bytes.substr(11 + manager_id.size(), 4)), "23 2A 2A 23");
    EXPECT_EQ(bytes.substr(15 + manager_id.size()), profile_id);

    // Decoding the written bytes gives back the same word and both ids.
    const auto decoded = tcp::decode_request(bytes);
    EXPECT_EQ(decoded.Command, "CON_PROFIL");
    EXPECT_EQ(decoded.Parameters, (std::vector<std::string>{manager_id, profile_id}));
}

// The text goes out unchanged, with nothing added in front of it, and decoding returns the same
// bytes.
TEST(CommandBytes, NonAsciiTextIsUtf8WithoutMark) {
    const std::string word = "GET_RESVAL";
    const std::string name = "Caf\xC3\xA9 \xF0\x9F\x98\x80";  // "Café 😀"
    const std::string bytes = tcp::command_bytes(word, name);
    EXPECT_EQ(bytes, word + "$" + name);
    EXPECT_EQ(tcp::decode_request(bytes).Parameters, std::vector<std::string>{name});
}

// ---- Decoding a request -----------------------------------------------------

TEST(DecodeRequest, SplitsParametersOnTheSeparator) {
    struct Case {
        const char* text;
        std::vector<std::string> parameters;
    };
    // Splitting drops one trailing empty piece: "a#**#" becomes just "a", and "#**#" becomes one
    // empty parameter instead of two.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a#**#b", {"a", "b"}},
        {"a#**#", {"a"}},  // the trailing empty parameter is lost
        {"#**#", {""}},
        {"#**#b", {"", "b"}},
        {"a#**##**#b", {"a", "", "b"}},
    };
    for (const auto& c : cases) {
        const auto decoded = tcp::decode_request(std::string("GET_RESVAL$") + c.text);
        EXPECT_EQ(decoded.Command, "GET_RESVAL") << c.text;
        EXPECT_EQ(decoded.Parameters, c.parameters) << "parameter text '" << c.text << "'";
        EXPECT_EQ(decoded.CommandType, TTetheringCommandType::Command);
    }
}

// The word is always the first ten bytes, and parameters start at byte 11.
TEST(DecodeRequest, CutsTheWordAtTenBytesAndSkipsTheEleventh) {
    // Byte 10 is skipped whatever it is.
    EXPECT_EQ(tcp::decode_request("GET_RESVAL#name").Parameters, std::vector<std::string>{"name"});
    // A short word swallows the "$" and the start of its parameter.
    const auto decoded = tcp::decode_request(tcp::command_bytes("GET_A", "abcdef"));
    // command_bytes gives "GET_A$abcdef", 12 bytes; the first ten form the word, the 'e' at byte
    // 10 is skipped, and only "f" is left as the parameter.
    EXPECT_EQ(decoded.Command, "GET_A$abcd");
    EXPECT_EQ(decoded.Parameters, std::vector<std::string>{"f"});
}

TEST(DecodeRequest, RejectsWhatCannotBeDecoded) {
    // Anything shorter than 11 bytes fails, and so does any word or parameter text that is not
    // valid UTF-8 after the cut.
    const std::string bad[] = {
        "",
        "GET_RESVAL",                          // 10 bytes: no header end
        tcp::command_bytes("GET_A", "abc"),    // a short word with a short parameter
        "GET_RESVA\xC3\xA9$x",                 // a character cut by the word's end
        std::string("GET_RESVAL$\xFF", 12),    // parameters that are not UTF-8
        std::string("GET_\xC0\xAFRESV$x", 13), // an overlong form in the word
    };
    // Every one of these inputs must fail with platform::text::encoding_error, and never return a
    // partly filled record.
    for (const auto& b : bad) {
        EXPECT_THROW(tcp::decode_request(b), platform::text::encoding_error) << hex(b);
    }
}

// ---- Reading replies ----------------------------------------------------------

TEST(ReadCommand, TakesTheWordUpToTheFirstDollar) {
    struct Case {
        const char* reply;
        const char* word;
    };
    // The word ends at the first "$". With no "$" the whole reply is the word, and a leading "$"
    // gives an empty word.
    const Case cases[] = {
        {"RES_OKCON$", "RES_OKCON"},
        {"RES_OKCON", "RES_OKCON"},
        {"SND_STROK$a$b", "SND_STROK"},
        {"$", ""},
    };
    for (const auto& c : cases) {
        memory_pipe pipe;
        pipe.b.write(c.reply);
        TTetheringCommand command;
        EXPECT_TRUE(tcp::read_command(pipe.a, command, forever));
        EXPECT_EQ(command.Command, c.word) << c.reply;
    }
}

// A read that gets no data must not overwrite any field, Data included, so a caller can keep the
// record it already had.
TEST(ReadCommand, EmptyReadLeavesTheRecordAsItWas) {
    auto before = TTetheringCommand::Create(TTetheringCommandType::ReadStream, "PREVIOUS");
    before.Parameters = {"p"};
    before.Data = std::make_shared<memory_stream>("x");

    memory_pipe silent;  // nothing arrives in time
    auto command = before;
    EXPECT_FALSE(tcp::read_command(silent.a, command, short_stall));

    // Once the peer has closed, read_command returns false at once even with the hour-long
    // timeout; otherwise the test would run into the time limit.
    memory_pipe closed;  // the peer went away: no wait at all
    closed.b.close();
    EXPECT_FALSE(tcp::read_command(closed.a, command, forever));

    EXPECT_EQ(command.CommandType, before.CommandType);
    EXPECT_EQ(command.Command, before.Command);
    EXPECT_EQ(command.Parameters, before.Parameters);
    EXPECT_EQ(command.Data, before.Data);
}

// The reply is written from another thread while read_data waits, and with an hour-long timeout
// the test can only pass if the read returns when the data arrives.
TEST(ReadData, ReturnsAsSoonAsDataArrives) {
    memory_pipe pipe;
    std::thread peer([&] { pipe.b.write("RES_GETVAL${\"Value\":1}"); });
    EXPECT_EQ(tcp::read_data(pipe.a, forever), "RES_GETVAL${\"Value\":1}");
    peer.join();
}

// read_data returns everything buffered so far, so any split between messages is up to the caller.
TEST(ReadData, TakesEverythingBufferedAsOneMessage) {
    memory_pipe pipe;
    // Two writes that arrive together are one message: there is no framing.
    pipe.b.write("RES_OKCON$");
    pipe.b.write("RES_ERCON$");
    EXPECT_EQ(tcp::read_data(pipe.a, forever), "RES_OKCON$RES_ERCON$");

    // Bytes already buffered are taken without waiting for more.
    pipe.a.input() = "left over";
    EXPECT_EQ(tcp::read_data(pipe.a, forever), "left over");
    EXPECT_TRUE(pipe.a.input().empty());
}

TEST(ReadStringData, ReplacesBytesThatAreNotUtf8) {
    memory_pipe pipe;
    pipe.b.write("ok\xFF\xC3\xA9\xE2\x82");
    // The lone 0xFF and each byte of the incomplete three-byte sequence at the end become one
    // replacement character apiece, three in all, while the valid two-byte character is kept.
    EXPECT_EQ(tcp::read_string_data(pipe.a, forever), "ok\xEF\xBF\xBD\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD");
}

// ---- Counted streams ---------------------------------------------------------

TEST(CountedStream, EmptyStreamIsFourZeroBytes) {
    memory_pipe pipe;
    memory_stream empty;
    ASSERT_TRUE(tcp::write_counted_stream(pipe.a, empty));
    // The writer sends only the count, four zero bytes, and no content.
    ASSERT_EQ(pipe.b.receive(forever), platform::net::receive_status::data);
    EXPECT_EQ(pipe.b.input(), std::string(4, '\0'));

    memory_stream target("old");
    target.set_position(3);
    // A zero count leaves the target's existing bytes in place but still moves its position back
    // to 0.
    ASSERT_TRUE(tcp::read_counted_stream(pipe.b, target, forever));
    EXPECT_EQ(target.bytes(), "old");
    EXPECT_EQ(target.position(), 0u);
}

// The count is written most significant byte first and as a signed 32-bit value, so -1 is written
// as four 0xFF bytes.
TEST(CountedStream, CountIsBigEndianSigned) {
    EXPECT_EQ(hex(tcp::stream_count_bytes(0x01020304)), "01 02 03 04");
    EXPECT_EQ(hex(tcp::stream_count_bytes(2147483647)), "7F FF FF FF");
    EXPECT_EQ(hex(tcp::stream_count_bytes(-1)), "FF FF FF FF");
}

TEST(CountedStream, RoundTripsWholeContentInBoundedWrites) {
    for (const size_t size : {size_t{1}, size_t{32764}, size_t{32765}, size_t{100000}}) {
        std::string content(size, '\0');
        // Since 7 is odd, any 256 bytes in a row cover every byte value, zero included, so lost or
        // reordered bytes show up.
        for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 7 + 3);
        memory_stream source(content);
        // The sender's position is set to the middle to show that the writer sends from the start
        // and leaves the position where it was.
        source.set_position(size / 2);

        memory_pipe pipe;
        bool sent = false;
        // The writer runs on its own thread so that reading and writing overlap, as they would
        // over a real socket.
        std::thread sender([&] { sent = tcp::write_counted_stream(pipe.a, source); });
        memory_stream target;
        const bool received = tcp::read_counted_stream(pipe.b, target, forever);
        sender.join();

        ASSERT_TRUE(sent);
        ASSERT_TRUE(received);
        EXPECT_EQ(target.bytes(), content) << size;
        EXPECT_EQ(target.position(), 0u);
        // The whole stream goes, from its start, and the sender's position stays.
        EXPECT_EQ(source.position(), size / 2);
        // Every write must stay within stream_write_piece, and the writes must add up to the
        // content plus the four-byte count.
        size_t total = 0;
        for (const size_t w : pipe.a.write_sizes()) {
            EXPECT_LE(w, tcp::stream_write_piece);
            total += w;
        }
        EXPECT_EQ(total, size + 4);
    }
}

// Even when writing fails because the peer has closed, the writer must put back the source's
// position and release its lock.
TEST(CountedStream, FailedWriteReleasesTheStream) {
    memory_pipe pipe;
    pipe.b.close();
    memory_stream source("content");
    source.set_position(2);
    EXPECT_FALSE(tcp::write_counted_stream(pipe.a, source));
    EXPECT_EQ(source.position(), 2u);
    // try_lock succeeds only if the writer no longer holds the stream's lock; it is unlocked again
    // right after the check.
    ASSERT_TRUE(source.lock().native().try_lock());
    source.lock().native().unlock();
}

// The reader stops exactly at the counted length, so the reply sent after the content stays
// buffered for read_data.
TEST(CountedStream, BytesPastTheEndStayForTheNextRead) {
    memory_pipe pipe;
    memory_stream source("payload");
    ASSERT_TRUE(tcp::write_counted_stream(pipe.a, source));
    pipe.a.write("RES_STRCNT$");

    memory_stream target;
    ASSERT_TRUE(tcp::read_counted_stream(pipe.b, target, forever));
    EXPECT_EQ(target.bytes(), "payload");
    EXPECT_EQ(tcp::read_data(pipe.b, forever), "RES_STRCNT$");
}

// The count and content are already buffered, and because nothing is in flight, a receive here
// would block; the bytes past the count stay in input().
TEST(CountedStream, BufferedInputIsUsedBeforeReceiving) {
    memory_pipe pipe;  // nothing in flight: a receive would wait forever
    pipe.b.input() = tcp::stream_count_bytes(3) + "abcdef";
    memory_stream target;
    ASSERT_TRUE(tcp::read_counted_stream(pipe.b, target, forever));
    EXPECT_EQ(target.bytes(), "abc");
    EXPECT_EQ(pipe.b.input(), "def");
}

// A negative count means the content runs until the peer closes, even across several writes.
TEST(CountedStream, NegativeCountReadsUntilThePeerCloses) {
    memory_pipe pipe;
    pipe.a.write(tcp::stream_count_bytes(-1) + "first ");
    pipe.a.write("second");
    pipe.a.close();
    memory_stream target;
    ASSERT_TRUE(tcp::read_counted_stream(pipe.b, target, forever));
    EXPECT_EQ(target.bytes(), "first second");
    EXPECT_EQ(target.position(), 0u);
}

// A peer's count is a claim, not a promise: neither a huge count nor a silent
// sender may cost the reader memory it never received or a thread forever.
TEST(CountedStream, HugeCountOrStalledSenderFailsWithoutOverAllocating) {
    struct Case {
        const char* name;
        std::string sent;
        bool close;
    };
    // The first three kinds of case (a huge count, a short body, a cut-off count) are each tried
    // with the peer stalled and with it closed; reading until close is tried stalled only, since
    // closing would end it with success.
    const Case cases[] = {
        {"2 GiB claimed, 10 bytes, closed", tcp::stream_count_bytes(2147483647) + "0123456789", true},
        {"2 GiB claimed, 10 bytes, stalled", tcp::stream_count_bytes(2147483647) + "0123456789", false},
        {"10 claimed, 3 bytes, stalled", tcp::stream_count_bytes(10) + "abc", false},
        {"10 claimed, 3 bytes, closed", tcp::stream_count_bytes(10) + "abc", true},
        {"count cut short, stalled", std::string(2, '\0'), false},
        {"count cut short, closed", std::string(2, '\0'), true},
        {"until close, stalled", tcp::stream_count_bytes(-1) + "abc", false},
    };
    for (const auto& c : cases) {
        memory_pipe pipe;
        pipe.a.write(c.sent);
        if (c.close) pipe.a.close();
        memory_stream target;
        // Closed cases can wait the full timeout because the close ends the read; stalled cases
        // need short_stall to fail at all.
        EXPECT_FALSE(tcp::read_counted_stream(pipe.b, target, c.close ? forever : short_stall)) << c.name;
        // The target may never hold more than was actually sent, and its capacity must stay under
        // 1 MiB, so a claimed 2 GiB count cannot make the reader reserve memory up front.
        EXPECT_LE(target.size(), c.sent.size()) << c.name;
        EXPECT_LT(target.bytes().capacity(), size_t{1} << 20) << c.name;
    }
}

}  // namespace
