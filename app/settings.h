// Quorlin's settings file: the pairing password, nothing else. It lives in
// the user's configuration folder ($XDG_CONFIG_HOME/quorlin/quorlin.conf,
// %APPDATA%\Quorlin\quorlin.conf) and holds "password=..." lines; an empty
// or absent password means pairing needs none. Because it holds a secret,
// the file is read only when it belongs to the user and nobody else can
// read or change it.
#pragma once

#include <optional>
#include <string>

namespace quorlin {

struct settings {
    std::string password;
};

struct settings_result {
    settings values;
    // Set when the file exists but was refused or unreadable: what to do
    // about it, for the user. The program then runs with the defaults.
    std::string error;
};

// The settings file's path for this user; empty when the user has no
// configuration folder.
std::string settings_path();

// Reads the file at `path`. A missing file gives the defaults and no error.
settings_result load_settings(const std::string& path);

// Parses the text of a settings file: "key=value" lines; blank lines and
// lines starting with "#" are skipped; a final carriage return is dropped.
// Unknown keys are ignored. The last "password=" line wins.
settings parse_settings(const std::string& text);

namespace detail {
// Opens and reads the file when it is private to the user. nullopt when it
// does not exist; sets `error` when it exists but must not be used.
std::optional<std::string> read_private_file(const std::string& path, std::string& error);
std::string config_folder();
}  // namespace detail

}  // namespace quorlin
