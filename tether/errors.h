// The error types of the stack. ETetheringException carries the message
// texts of tether/consts.h; EConvertError is the conversion error of number
// and JSON conversions, which passes through to callers. Socket errors are
// platform::net's own types.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "tether/consts.h"

namespace tether {

class ETetheringException : public std::runtime_error {
public:
    explicit ETetheringException(const std::string& message) : std::runtime_error(message) {}
    // The text with its "%s" filled with `arg`.
    ETetheringException(std::string_view text, std::string_view arg)
        : std::runtime_error(consts::format_message(text, arg)) {}
};

// A list's own error, such as a duplicate key where duplicates are refused.
class EListError : public std::runtime_error {
public:
    explicit EListError(std::string_view message) : std::runtime_error(std::string(message)) {}
};

class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tether
