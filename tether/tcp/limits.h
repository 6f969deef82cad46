// The time and size bounds of the TCP conversation, in one place so that
// the protocol, its tests and its benchmarks agree on them. Constants only;
// safe from any thread.
#pragma once

#include <chrono>
#include <cstddef>

namespace tether::tcp {

// How long a reader waits for a reply before taking it as missing. The wait
// ends at once when data arrives or the connection closes.
inline constexpr std::chrono::milliseconds reply_wait{2000};

// A counted stream whose sender goes this long without a single byte is
// given up: otherwise a silent peer would hold the reading thread forever.
inline constexpr std::chrono::milliseconds stream_stall_limit{5000};

// The longest an outgoing connection attempt may take.
inline constexpr std::chrono::milliseconds connect_limit{3000};

// A counted stream is written in pieces of at most this many bytes.
inline constexpr size_t stream_write_piece = 32768;

}  // namespace tether::tcp
