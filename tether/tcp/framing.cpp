#include "tether/tcp/framing.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "platform/text.h"
#include "platform/thread_annotations.h"

namespace tether::tcp {

namespace net = platform::net;

namespace {

constexpr std::string_view parameter_separator = "#**#";
constexpr size_t request_word_size = 10;
constexpr size_t request_header_size = 11;  // the word and the byte after it

// Length of the UTF-8 sequence that `lead` starts, or 0 if it starts none.
size_t utf8_sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Valid sequences are kept; each byte that starts no valid sequence becomes
// U+FFFD.
std::string replace_invalid_utf8(std::string_view bytes) {
    if (platform::text::is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t n = utf8_sequence_length(static_cast<unsigned char>(bytes[i]));
        if (n != 0 && i + n <= bytes.size() && platform::text::is_valid_utf8(bytes.substr(i, n))) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out.append("\xEF\xBF\xBD");
            ++i;
        }
    }
    return out;
}

// Waits for more input. True when at least one byte was added; false when the
// sender stalled for `stall_limit` or the stream closed.
bool receive_more(net::byte_stream& s, std::chrono::milliseconds stall_limit) {
    return s.receive(stall_limit) == net::receive_status::data;
}

void append_locked(memory_stream& target, std::string_view bytes) {
    platform::lock_guard guard(target.lock());
    target.write(bytes);
}

bool read_counted_stream_or_throw(net::byte_stream& s, memory_stream& target,
                                  std::chrono::milliseconds stall_limit) {
    while (s.input().size() < 4) {
        if (!receive_more(s, stall_limit)) return false;
    }
    const auto byte = [&](size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s.input()[k])); };
    const auto count = static_cast<std::int32_t>((byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3));
    s.input().erase(0, 4);

    if (count < 0) {
        // Everything up to the peer's close belongs to the stream.
        for (;;) {
            append_locked(target, s.input());
            s.input().clear();
            const auto status = s.receive(stall_limit);
            if (status == net::receive_status::closed) break;
            if (status == net::receive_status::timed_out) return false;
        }
    } else {
        // Never reserve what the count claims: a peer may announce 2 GiB and
        // send ten bytes. The target grows with what actually arrives.
        auto remaining = static_cast<size_t>(count);
        for (;;) {
            const size_t n = std::min(remaining, s.input().size());
            if (n) {
                append_locked(target, std::string_view(s.input()).substr(0, n));
                s.input().erase(0, n);
                remaining -= n;
            }
            if (remaining == 0) break;
            if (!receive_more(s, stall_limit)) return false;
        }
    }
    platform::lock_guard guard(target.lock());
    target.set_position(0);
    return true;
}

}  // namespace

std::string command_bytes(const TTetheringCommand& ACommand) {
    if (ACommand.Parameters.empty()) return ACommand.Command + "$" + std::string(parameter_separator);
    return command_bytes(ACommand.Command, ACommand.Parameters);
}

std::string command_bytes(std::string_view ACommand) {
    std::string out(ACommand);
    out.push_back('$');
    return out;
}

std::string command_bytes(std::string_view ACommand, std::string_view APar) {
    std::string out = command_bytes(ACommand);
    out.append(APar);
    return out;
}

std::string command_bytes(std::string_view ACommand, const std::vector<std::string>& Parameters) {
    return command_bytes(ACommand, platform::text::join(Parameters, parameter_separator));
}

std::string stream_count_bytes(std::int32_t count) {
    const auto u = static_cast<std::uint32_t>(count);
    return {static_cast<char>(u >> 24), static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 8) & 0xFF),
            static_cast<char>(u & 0xFF)};
}

std::string take_input(net::byte_stream& s) {
    std::string out;
    out.swap(s.input());
    return out;
}

std::string read_data(net::byte_stream& s, std::chrono::milliseconds limit) {
    if (s.input().empty()) s.receive(limit);
    return take_input(s);
}

std::string read_string_data(net::byte_stream& s, std::chrono::milliseconds limit) {
    return replace_invalid_utf8(read_data(s, limit));
}

bool read_command(net::byte_stream& s, TTetheringCommand& ACommand, std::chrono::milliseconds limit) {
    std::string text = read_string_data(s, limit);
    if (text.empty()) return false;
    const auto dollar = text.find('$');
    if (dollar != std::string::npos) text.resize(dollar);
    ACommand.Command = std::move(text);
    return true;
}

TTetheringCommand decode_request(std::string_view bytes) {
    if (bytes.size() < request_header_size) {
        throw platform::text::encoding_error("Request too short: " + std::to_string(bytes.size()) + " bytes");
    }
    const auto word = bytes.substr(0, request_word_size);
    const auto parameters = bytes.substr(request_header_size);
    if (!platform::text::is_valid_utf8(word) || !platform::text::is_valid_utf8(parameters)) {
        throw platform::text::encoding_error(
            "No mapping for the Unicode character exists in the target multi-byte code page.");
    }
    TTetheringCommand c;
    c.Command = std::string(word);
    c.Parameters = platform::text::split(parameters, parameter_separator);
    return c;
}

bool write_counted_stream(net::byte_stream& s, memory_stream& stream) {
    try {
        // The copy keeps the lock short: writing may block on a slow peer.
        // Reading bytes() leaves the position alone, so there is nothing to
        // restore, whatever happens.
        std::string content;
        {
            platform::lock_guard guard(stream.lock());
            content = stream.bytes();
        }
        if (content.size() > static_cast<size_t>(std::numeric_limits<std::int32_t>::max())) return false;

        // The count travels with the first piece: a lone 4-byte write would
        // wait for the peer's delayed acknowledgement before the next one.
        std::string_view rest(content);
        const size_t first = std::min(rest.size(), stream_write_piece - 4);
        s.write(stream_count_bytes(static_cast<std::int32_t>(content.size())) + std::string(rest.substr(0, first)));
        rest.remove_prefix(first);
        while (!rest.empty()) {
            const size_t n = std::min(rest.size(), stream_write_piece);
            s.write(rest.substr(0, n));
            rest.remove_prefix(n);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool read_counted_stream(net::byte_stream& s, memory_stream& target, std::chrono::milliseconds stall_limit) {
    try {
        return read_counted_stream_or_throw(s, target, stall_limit);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace tether::tcp
