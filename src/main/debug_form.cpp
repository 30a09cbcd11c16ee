/*
 * Builds the quoted-text, tuple and record forms that the debug_form error lines are made of.
 */
#include "main/debug_form.hpp"

#include "common/printable_text.hpp"

namespace zarn {

// Escaping happens before the quotes are added, so the surrounding quotes are never escaped.
std::string debug_text(std::string_view text) {
    return '"' + escape_unprintable(text) + '"';
}

std::string debug_tuple(std::string_view type_name, std::string_view field) {
    std::string out(type_name);
    out += '(';
    out += field;
    out += ')';
    return out;
}

// Fields are joined with ", " in the given order. With no fields the result is "Name {  }", with
// two spaces.
std::string debug_record(std::string_view type_name,
                         const std::vector<std::pair<std::string_view, std::string>>& fields) {
    std::string out(type_name);
    out += " { ";
    bool first = true;
    for (const auto& [name, value] : fields) {
        if (!first) {
            out += ", ";
        }
        first = false;
        out += name;
        out += ": ";
        out += value;
    }
    out += " }";
    return out;
}

}  // namespace zarn
