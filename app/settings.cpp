/*
 * Finds this user's settings file and turns its text into settings. Locating and reading the file
 * is left to the platform's detail::config_folder and detail::read_private_file.
 */
#include "app/settings.h"

#include "platform/text.h"

namespace quorlin {

settings parse_settings(const std::string& text) {
    settings s;
    for (std::string line : platform::text::split(text, "\n")) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        // The key must be exactly "password", so "password = x" is ignored. The value is
        // everything after the first "=", spaces and further "=" included.
        if (line.substr(0, eq) == "password") s.password = line.substr(eq + 1);
    }
    return s;
}

std::string settings_path() {
    const std::string folder = detail::config_folder();
    return folder.empty() ? std::string() : folder + "quorlin.conf";
}

settings_result load_settings(const std::string& path) {
    settings_result r;
    // With no configuration folder, the defaults are returned and no error is set.
    if (path.empty()) return r;
    std::string error;
    const auto text = detail::read_private_file(path, error);
    if (!error.empty()) {
        r.error = error;
        return r;
    }
    // A missing file gives nullopt with no error, and the defaults stay.
    if (text) r.values = parse_settings(*text);
    return r;
}

}  // namespace quorlin
