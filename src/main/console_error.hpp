#pragma once
// The console's own error kinds: a rejected command line, a message a command turns into an
// error and the parse error of a number argument.

#include <string>

namespace zarn {

// The command line was rejected: the usage text is written and the program ends with code 2.
struct UsageError {
    friend bool operator==(const UsageError&, const UsageError&) = default;
};

struct MessageError {
    std::string text;
    friend bool operator==(const MessageError&, const MessageError&) = default;
};

struct ParseIntError {
    enum class Kind {
        empty,          // nothing to parse
        invalid_digit,  // a character that is not a decimal digit
        pos_overflow,   // the number exceeds the unsigned 64-bit range
    };
    Kind kind = Kind::empty;

    // "ParseIntError { kind: InvalidDigit }"
    [[nodiscard]] std::string debug() const;

    friend bool operator==(const ParseIntError&, const ParseIntError&) = default;
};

}  // namespace zarn
