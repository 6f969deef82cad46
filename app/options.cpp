/*
 * Turns the command-line words into an options value and supplies the --help text. Flags may
 * repeat and come in any order; main checks error first, then help, then version.
 */
#include "app/options.h"

namespace quorlin {

// Parsing stops at the first unknown word; flags set before it stay set and later words are not
// read. For example, "-v --foo --headless" gives verbose true, an error about --foo, and headless
// false. An empty list gives all defaults.
options parse_options(const std::vector<std::string>& args) {
    options o;
    for (const std::string& a : args) {
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--verbose" || a == "-v") {
            o.verbose = true;
        } else if (a == "--help" || a == "-h" || a == "/?") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else {
            o.error = "unknown argument '" + a + "'; run quorlin --help for the options";
            break;
        }
    }
    return o;
}

std::string usage_text() {
    // The short forms -v, -h and /? are accepted by parse_options but not listed here.
    return "Usage: quorlin [--headless] [--verbose]\n"
           "\n"
           "Turns a phone into a wireless barcode keyboard: a scanner app on the\n"
           "local network finds \"BarcodeReceiverManager\", pairs with it, and every\n"
           "code it sends is typed, followed by Enter, into the focused window.\n"
           "\n"
           "  --headless  no desktop: write each code as one line to standard output\n"
           "              (also the behaviour when no desktop session is available)\n"
           "  --verbose   log the network exchanges and Quorlin's events to standard error\n"
           "  --version   print the version and exit\n"
           "  --help      print this help and exit\n"
           "\n"
           "The pairing password, if any, is the line password=... in the settings\n"
           "file (Linux: $XDG_CONFIG_HOME/quorlin/quorlin.conf; Windows:\n"
           "%APPDATA%\\Quorlin\\quorlin.conf), which must be readable by you alone.\n"
           "Stop Quorlin with \"Chiudi\" in its tray menu, or Ctrl+C / SIGTERM.\n";
}

}  // namespace quorlin
