// Writing and reading the profile info text and the profiles list text.
#include "tether/manager/records.h"

#include <tuple>

#include "platform/text.h"

namespace tether {

namespace {

// Ends each of the five scalar fields and also closes the allowed-connection field.
constexpr std::string_view field_separator = "|";
// Ends each allowed connection, the last one included.
constexpr std::string_view connection_separator = ";";
// Separates protocol, adapter and connection inside one allowed connection.
constexpr std::string_view part_separator = ",";
// Ends each record in the profiles list text.
constexpr std::string_view line_separator = "\n";

// Five fields, then the allowed connections as one field.
constexpr std::size_t profile_info_pieces = 6;
constexpr std::size_t allowed_connection_pieces = 3;

}  // namespace

bool same_profile(const TTetheringProfileInfo& a, const TTetheringProfileInfo& b) {
    return a.ManagerIdentifier == b.ManagerIdentifier && a.ProfileIdentifier == b.ProfileIdentifier;
}

bool profile_key_less::operator()(const TTetheringProfileInfo& a, const TTetheringProfileInfo& b) const {
    // Lexicographic on the identifier pair with the manager first, so ("a","z") sorts before
    // ("b","a").
    return std::tie(a.ManagerIdentifier, a.ProfileIdentifier) < std::tie(b.ManagerIdentifier, b.ProfileIdentifier);
}

// Manager "m", profile "p", text "t", group "g", type "y" and one connection (protocol "tcp",
// adapter "net", connection "c") give "m|p|t|g|y|tcp,net,c;|"; with no connections the text is
// "m|p|t|g|y||".
std::string write_profile_info(const TTetheringProfileInfo& info) {
    std::string out;
    for (const std::string* field : {&info.ManagerIdentifier, &info.ProfileIdentifier, &info.ProfileText,
                                     &info.ProfileGroup, &info.ProfileType}) {
        out += *field;
        out += field_separator;
    }
    for (const auto& allowed : info.AllowedConnections) {
        out += allowed.ProtocolType;
        out += part_separator;
        out += allowed.AdapterType;
        out += part_separator;
        out += allowed.Connection;
        out += connection_separator;
    }
    out += field_separator;
    return out;
}

TTetheringProfileInfo read_profile_info(std::string_view text) {
    TTetheringProfileInfo info;
    auto pieces = platform::text::split(text, field_separator);
    // Any other piece count returns the default record, with every field empty.
    if (pieces.size() != profile_info_pieces) return info;

    info.ManagerIdentifier = std::move(pieces[0]);
    info.ProfileIdentifier = std::move(pieces[1]);
    info.ProfileText = std::move(pieces[2]);
    info.ProfileGroup = std::move(pieces[3]);
    info.ProfileType = std::move(pieces[4]);

    const auto entries = platform::text::split(pieces[5], connection_separator);
    info.AllowedConnections.reserve(entries.size());
    for (const auto& entry : entries) {
        auto parts = platform::text::split(entry, part_separator);
        // The entry is added before its part count is checked, so a malformed entry stays as an
        // empty slot and later entries keep their positions.
        auto& allowed = info.AllowedConnections.emplace_back();
        if (parts.size() != allowed_connection_pieces) continue;
        allowed.ProtocolType = std::move(parts[0]);
        allowed.AdapterType = std::move(parts[1]);
        allowed.Connection = std::move(parts[2]);
    }
    return info;
}

std::string write_profiles_list(const TTetheringProfileInfoList& profiles) {
    std::string out;
    for (const auto& info : profiles) {
        out += write_profile_info(info);
        out += line_separator;
    }
    return out;
}

TTetheringProfileInfoList read_profiles_list(std::string_view text) {
    TTetheringProfileInfoList profiles;
    const auto lines = platform::text::split(text, line_separator);
    // Every line yields a record, because read_profile_info turns bad lines into empty records
    // instead of throwing.
    profiles.reserve(lines.size());
    for (const auto& line : lines) profiles.push_back(read_profile_info(line));
    return profiles;
}

std::unique_ptr<TTetheringConnection> TTetheringConnection::Clone() const {
    // Copies only the two strings; Protocol stays empty, so the clone owns no protocol instance.
    return std::make_unique<TTetheringConnection>(ConnectionString, ProtocolType);
}

}  // namespace tether
