/*
 * Renders each CommandError alternative in the debug form used by the console's error line, by
 * visiting the variant with one overload per alternative.
 */
#include "main/command_error.hpp"

#include "main/debug_form.hpp"

namespace zarn {

namespace {

// std::visit needs an overload for every alternative, so an alternative added to CommandError
// needs one here too. MessageError alone shows its bare quoted text, with no type name.
struct DebugForm {
    std::string operator()(const MessageError& e) const { return debug_text(e.text); }
    std::string operator()(const DisplayError& e) const {
        return debug_tuple("DisplayError", debug_text(e.message));
    }
    std::string operator()(const ConfigError& e) const {
        return debug_tuple("ConfigError", debug_text(e.message));
    }
    std::string operator()(const ParseIntError& e) const { return e.debug(); }
    std::string operator()(const SystemError& e) const {
        return debug_record("Error", {{"code", debug_tuple("HRESULT", hresult_hex(e.hresult))},
                                      {"message", debug_text(e.message)}});
    }
    std::string operator()(const IoError& e) const { return e.debug(); }
    // The stage is shown as its word from stage_word, quoted like the message.
    std::string operator()(const MappingError& e) const {
        return debug_record("MappingError", {{"stage", debug_text(stage_word(e.stage))},
                                             {"message", debug_text(e.message)}});
    }
    std::string operator()(const UiError& e) const {
        return debug_tuple("UiError", debug_text(e.message));
    }
};

}  // namespace

std::string debug_form(const CommandError& error) {
    return std::visit(DebugForm{}, error);
}

}  // namespace zarn
