/*
 * Gives ParseIntError its debug form, naming the kind as a word.
 */
#include "main/console_error.hpp"

#include "main/debug_form.hpp"

namespace zarn {

// A kind value outside the three enumerators keeps the default name Empty.
std::string ParseIntError::debug() const {
    const char* name = "Empty";
    switch (kind) {
        case Kind::empty:
            name = "Empty";
            break;
        case Kind::invalid_digit:
            name = "InvalidDigit";
            break;
        case Kind::pos_overflow:
            name = "PosOverflow";
            break;
    }
    return debug_record("ParseIntError", {{"kind", name}});
}

}  // namespace zarn
