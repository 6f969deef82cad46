// The bytes of the TCP conversation between profiles: how commands, raw
// data and counted streams are put on a connected byte stream and taken off
// it. There is no framing: a message is whatever one write put there, and a
// reader takes whatever has arrived when it looks. The protocol object calls
// these on its own connection from one thread at a time; only the stream
// being sent is locked, for as long as it is copied.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/byte_stream.h"
#include "tether/stream.h"
#include "tether/tcp/command.h"
#include "tether/tcp/limits.h"

namespace tether::tcp {

// ---- Writing: pure functions giving the bytes of one write -------------
// Strings inside the stack are already UTF-8, so sending a text or a raw
// byte block writes it unchanged and needs no helper.

// A command record as a request: Command + "$" + the parameters joined with
// "#**#". Unlike its text form, a record without parameters still gets the
// separator: Command + "$#**#".
std::string command_bytes(const TTetheringCommand& ACommand);
// ACommand + "$".
std::string command_bytes(std::string_view ACommand);
// ACommand + "$" + APar; APar is not examined, so a "#**#" inside it splits
// it into several parameters at the receiver.
std::string command_bytes(std::string_view ACommand, std::string_view APar);
// ACommand + "$" + Parameters joined with "#**#" (nothing after "$" when
// there are none).
std::string command_bytes(std::string_view ACommand, const std::vector<std::string>& Parameters);

// The 4-byte big-endian count that starts a counted stream.
std::string stream_count_bytes(std::int32_t count);

// ---- Reading on the connecting side ------------------------------------

// Removes and returns every byte buffered in s.input().
std::string take_input(platform::net::byte_stream& s);

// One reply: if nothing is buffered yet, one wait of at most `limit` that
// ends as soon as data arrives or the stream closes; then every buffered
// byte. Empty if nothing came. Socket errors pass through.
std::string read_data(platform::net::byte_stream& s, std::chrono::milliseconds limit = reply_wait);

// read_data as text. Byte sequences that are not UTF-8 become U+FFFD: a
// garbled reply is an unexpected answer, not an error.
std::string read_string_data(platform::net::byte_stream& s, std::chrono::milliseconds limit = reply_wait);

// Sets ACommand.Command to the reply text up to its first "$" (all of it
// when there is none). On an empty read ACommand is left as it was and the
// result is false; no other field is ever touched.
bool read_command(platform::net::byte_stream& s, TTetheringCommand& ACommand,
                  std::chrono::milliseconds limit = reply_wait);

// ---- Decoding a request on the accepting side --------------------------

// The bytes of one read as a request: the word is bytes 0-9, byte 10 is
// skipped whatever it is, the parameters are the rest split on "#**#".
// Throws platform::text::encoding_error for fewer than 11 bytes or text that
// is not UTF-8; the caller ends the connection.
TTetheringCommand decode_request(std::string_view bytes);

// ---- Counted streams ---------------------------------------------------

// Writes the whole content of `stream` (from its start, whatever its
// position) as a counted stream, in writes of at most stream_write_piece
// bytes. The stream is locked only while it is copied, and its position is
// the same afterwards. False if anything failed, including a stream too
// large for the count; the connection may then hold part of the stream.
bool write_counted_stream(platform::net::byte_stream& s, memory_stream& stream);

// Reads one counted stream into `target` (at its position) and sets the
// target's position to 0. The count comes from the buffered input first,
// then from receives; a negative count means "until the peer closes". The
// target grows only as bytes arrive, whatever the count claims, and bytes
// past the end stay in s.input() for the next read. Gives up (false) when
// no byte arrives for `stall_limit`, when the stream closes early, or on any
// error. The target is locked only while bytes are appended to it.
bool read_counted_stream(platform::net::byte_stream& s, memory_stream& target,
                         std::chrono::milliseconds stall_limit = stream_stall_limit);

}  // namespace tether::tcp
