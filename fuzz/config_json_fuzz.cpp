// Fuzz target for the configuration text. Beyond not crashing: a text that reads to a record R
// is written in the pretty layout, that text reads back to R, and writing it again gives the
// same text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/config_json.hpp"

namespace {

[[noreturn]] void fail(const char* what, std::string_view text) {
    std::fprintf(stderr, "%s\n--- text ---\n%.*s\n", what, static_cast<int>(text.size()),
                 text.data());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto read = zarn::config_from_json(text);
    if (!read) {
        const zarn::JsonProblem& problem = read.error();
        if (problem.message.empty() || problem.line == 0 || problem.line > size + 1 ||
            problem.column > size) {
            fail("problem without a message or with a position outside the text", text);
        }
        return 0;
    }
    const std::string written = zarn::config_to_pretty_json(*read);
    const auto again = zarn::config_from_json(written);
    if (!again) {
        fail(("the written text does not read back: " + again.error().display()).c_str(), written);
    }
    if (!(*again == *read)) {
        fail("the written text reads back to another record", written);
    }
    if (zarn::config_to_pretty_json(*again) != written) {
        fail("writing the record read back gives another text", written);
    }
    return 0;
}
