// The value records that describe managers, profiles and the ways to reach
// them, and the two texts in which profile descriptions travel between
// managers: the one-line profile info text and the line-per-profile profiles
// list text. Records are plain values, safe to copy between threads; the text
// functions are pure and may be called from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tether {

class TTetheringAdapter;
class TTetheringProtocol;

// Equality of the records below compares every field. Code that looks a
// manager or a profile up compares identifiers instead (same_profile,
// profile_key_less), because the other fields of one peer may change.

struct TTetheringManagerInfo {
    std::string ManagerIdentifier;
    std::string ManagerName;
    std::string ManagerText;
    std::string ConnectionString;
    // The local adapter the manager was found or paired through; not owned.
    // Null in a record built only to address the local manager itself.
    TTetheringAdapter* Adapter = nullptr;

    bool operator==(const TTetheringManagerInfo&) const = default;
};

struct TTetheringAllowedConnection {
    std::string ProtocolType;
    std::string AdapterType;
    std::string Connection;

    bool operator==(const TTetheringAllowedConnection&) const = default;
};

struct TTetheringProfileInfo {
    std::string ManagerIdentifier;
    std::string ProfileIdentifier;
    std::string ProfileText;
    std::string ProfileGroup;
    std::string ProfileType;
    // One entry per protocol instance of the profile, in the profile's order.
    std::vector<TTetheringAllowedConnection> AllowedConnections;

    bool operator==(const TTetheringProfileInfo&) const = default;
};

using TTetheringManagerInfoList = std::vector<TTetheringManagerInfo>;
using TTetheringProfileInfoList = std::vector<TTetheringProfileInfo>;

// Two records name the same remote profile when manager and profile
// identifiers are equal (exact, case-sensitive); the other fields are
// whatever the peer last said about it.
bool same_profile(const TTetheringProfileInfo& a, const TTetheringProfileInfo& b);

// Ordering for maps keyed by a remote profile, consistent with same_profile.
struct profile_key_less {
    bool operator()(const TTetheringProfileInfo& a, const TTetheringProfileInfo& b) const;
};

// The profile info text: "M|P|T|G|Y|" followed by "proto,adapter,conn;" per
// allowed connection and a final "|". Field values are written as they are;
// a separator inside a value makes the text unreadable for the peer.
std::string write_profile_info(const TTetheringProfileInfo& info);

// Never fails: a text that does not have exactly six "|"-pieces gives the
// record with every field empty, and an allowed-connection piece that is not
// exactly three ","-pieces stays in place as an entry of three empty strings.
// Consumers ignore records whose identifiers are empty.
TTetheringProfileInfo read_profile_info(std::string_view text);

// The profiles list text: each record's profile info text followed by a line
// feed, the last one included; no carriage returns. Choosing which profiles
// to list (the visible ones) is the caller's business.
std::string write_profiles_list(const TTetheringProfileInfoList& profiles);

// One record per line, in order, malformed and empty lines included (as the
// all-empty record). The empty text gives the empty list.
TTetheringProfileInfoList read_profiles_list(std::string_view text);

// Destroys a protocol instance through its complete type. A plain function
// pointer keeps TTetheringConnection usable where TTetheringProtocol is only
// declared; own_protocol fills it in where the concrete type is known.
struct protocol_deleter {
    void (*destroy)(TTetheringProtocol*) = nullptr;
    void operator()(TTetheringProtocol* protocol) const {
        if (destroy != nullptr) destroy(protocol);
    }
};
using owned_protocol = std::unique_ptr<TTetheringProtocol, protocol_deleter>;

// Hands a concrete protocol (derived from TTetheringProtocol) over to an
// owned_protocol that deletes it as P.
template <class P>
owned_protocol own_protocol(std::unique_ptr<P> protocol) {
    TTetheringProtocol* base = protocol.release();
    return owned_protocol(base, protocol_deleter{[](TTetheringProtocol* p) { delete static_cast<P*>(p); }});
}

// What one profile uses to reach one remote profile: the remote end's
// connection string, the protocol type, and the protocol instance carrying
// the exchanges, which the connection owns (destroying the connection
// destroys it). Not a value: it cannot be copied, only cloned. Used by the
// thread that owns it; it does no locking of its own.
class TTetheringConnection {
public:
    TTetheringConnection() = default;
    TTetheringConnection(std::string connection_string, std::string protocol_type)
        : ConnectionString(std::move(connection_string)), ProtocolType(std::move(protocol_type)) {}

    TTetheringConnection(const TTetheringConnection&) = delete;
    TTetheringConnection& operator=(const TTetheringConnection&) = delete;
    TTetheringConnection(TTetheringConnection&&) = default;
    TTetheringConnection& operator=(TTetheringConnection&&) = default;
    ~TTetheringConnection() = default;

    // Same connection string and protocol type, no protocol; the caller owns it.
    std::unique_ptr<TTetheringConnection> Clone() const;

    std::string ConnectionString;
    std::string ProtocolType;
    owned_protocol Protocol;
};

}  // namespace tether
