/*
 * Serializes an AppConfig to indented JSON text and supplies the string, enum-name and number
 * formatting that the serialization uses. config_to_pretty_json builds a PrettyWriter over one
 * output string, and config() walks the record depth-first, calling sizing(), geometry() and
 * pixel_pair() for nested objects. Every value goes through append_json_string, append_u32 or
 * format_json_double. The writer's only state is a stack of per-object "first member" flags, so
 * each begin_object must be matched by end_object in order.
 */
#include "config/config_json.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/utf.hpp"

// Writing the JSON form: the fixed pretty layout, and numbers in their shortest form.

namespace zarn {

namespace {

// Indexed by the enum's underlying value, so the order must follow the declaration order of
// SizingStrategy.
constexpr std::array<std::string_view, 3> kStrategyNames = {"match_physical_size", "rounded_scale",
                                                            "integer_scale"};
// Same index rule as kStrategyNames, following the declaration order of Rotation.
constexpr std::array<std::string_view, 4> kRotationNames = {"deg0", "deg90", "deg180", "deg270"};

// Pure ASCII returns true without converting. Otherwise the text counts as valid only when a round
// trip through UTF-16 gives back the same bytes.
bool is_valid_utf8(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80) {
            return utf16_to_utf8(utf8_to_utf16(text)) == text;
        }
    }
    return true;
}

// Sixteen chars hold the ten digits of 4294967295, so to_chars cannot run out of room and its
// error code is ignored.
void append_u32(std::string& out, std::uint32_t value) {
    std::array<char, 16> digits{};
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    (void)ec;
    out.append(digits.data(), end);
}

// The fixed pretty layout: members one per line, two blanks of indentation per level.
class PrettyWriter {
public:
    // Appends into the caller's string by reference, so that string must outlive the writer.
    explicit PrettyWriter(std::string& out) : out_(out) {}

    void begin_object() {
        out_ += '{';
        first_.push_back(true);
    }
    // Writes a comma before every member except the first, then a newline and two spaces per open
    // object. For example, a key inside "physical" inside the top object gets 4 spaces.
    void key(std::string_view name) {
        if (!first_.back()) {
            out_ += ',';
        }
        first_.back() = false;
        out_ += '\n';
        out_.append(2 * first_.size(), ' ');
        append_json_string(out_, name);
        out_ += ": ";
    }
    // The flag is popped before indenting, so the closing brace lines up with its parent. An
    // object with no members stays "{}" on one line.
    void end_object() {
        const bool empty = first_.back();
        first_.pop_back();
        if (!empty) {
            out_ += '\n';
            out_.append(2 * first_.size(), ' ');
        }
        out_ += '}';
    }

    void null() { out_ += "null"; }
    void string(std::string_view text) { append_json_string(out_, text); }
    void u32(std::uint32_t value) { append_u32(out_, value); }
    void f64(double value) { out_ += format_json_double(value); }

    void pixel_pair(std::uint32_t width, std::uint32_t height) {
        begin_object();
        key("width");
        u32(width);
        key("height");
        u32(height);
        end_object();
    }

    // Exactly one of "diagonal_mm" or "dimensions_mm" is written, chosen by the variant.
    // "aspect_ratio" is left out entirely when absent, whereas the optional fields in sizing() and
    // config() are written as null.
    void geometry(const DisplayGeometry& geometry) {
        begin_object();
        key("native_pixels");
        pixel_pair(geometry.native_pixels.width, geometry.native_pixels.height);
        key("physical");
        begin_object();
        if (const auto* diagonal = std::get_if<DiagonalMm>(&geometry.physical)) {
            key("diagonal_mm");
            f64(diagonal->diagonal_mm);
        } else {
            const auto& dimensions = std::get<DimensionsMm>(geometry.physical);
            key("dimensions_mm");
            begin_object();
            key("width");
            f64(dimensions.width);
            key("height");
            f64(dimensions.height);
            end_object();
        }
        end_object();
        if (geometry.aspect_ratio) {
            key("aspect_ratio");
            pixel_pair(geometry.aspect_ratio->width, geometry.aspect_ratio->height);
        }
        key("rotation");
        string(rotation_name(geometry.rotation));
        end_object();
    }

    void sizing(const SizingRequest& request) {
        begin_object();
        key("reference");
        geometry(request.reference);
        key("target");
        geometry(request.target);
        key("strategy");
        string(sizing_strategy_name(request.strategy));
        key("alignment");
        u32(request.alignment);
        key("preferred_refresh_millihz");
        if (request.preferred_refresh_millihz) {
            u32(*request.preferred_refresh_millihz);
        } else {
            null();
        }
        end_object();
    }

    // reference_source takes one of three shapes: null, the string "manual", or an object
    // {"display": id}.
    void config(const AppConfig& config) {
        begin_object();
        key("version");
        u32(config.version);
        key("target_id");
        if (config.target_id) {
            string(*config.target_id);
        } else {
            null();
        }
        key("reference_source");
        if (!config.reference_source) {
            null();
        } else if (config.reference_source->is_manual()) {
            string("manual");
        } else {
            begin_object();
            key("display");
            string(config.reference_source->display_id());
            end_object();
        }
        key("sizing");
        if (config.sizing) {
            sizing(*config.sizing);
        } else {
            null();
        }
        end_object();
    }

private:
    std::string& out_;
    std::vector<bool> first_;  // per open object: no member written yet
};

}  // namespace

// Invalid UTF-8 is replaced by its UTF-16 round-trip result, which is then written instead. Bytes
// of 0x80 and above are copied unchanged, and so is 0x7F.
void append_json_string(std::string& out, std::string_view text) {
    if (!is_valid_utf8(text)) {
        append_json_string(out, utf16_to_utf8(utf8_to_utf16(text)));
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out += kHex[(c >> 4) & 0xF];
                    out += kHex[c & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// Out-of-range values give an empty view, which the writer then emits as "".
std::string_view sizing_strategy_name(SizingStrategy strategy) {
    const auto index = static_cast<std::size_t>(strategy);
    return index < kStrategyNames.size() ? kStrategyNames[index] : std::string_view();
}

std::string_view rotation_name(Rotation rotation) {
    const auto index = static_cast<std::size_t>(rotation);
    return index < kRotationNames.size() ? kRotationNames[index] : std::string_view();
}

// Non-finite values become null. Otherwise the shortest digits are laid out again, for example
// 100.0 → "1e+02" → "100.0", 0.00015 → "1.5e-04" → "0.00015", 1e21 → "1e+21", and -0.0 → "-0.0".
std::string format_json_double(double value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    // Shortest round-trip digits in scientific form, e.g. "-1.5e-07", then laid out anew.
    std::array<char, 64> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::scientific);
    (void)ec;
    std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    std::string out;
    // The sign is taken off first so that the digit and exponent offsets below start at position
    // 0.
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    std::string digits(1, text[0]);
    // e > 1 means the mantissa has a fraction, as in "1.25e+01". The append skips the point,
    // giving "125". With a single digit, as in "1e+02", e is 1.
    if (e > 1) {
        digits.append(text.substr(2, e - 2));
    }
    std::string_view exponent_text = text.substr(e + 1);
    // Scientific to_chars always writes a sign after 'e', and from_chars does not accept '+', so
    // parsing starts one char later and the sign is applied by hand.
    const bool negative_exponent = exponent_text.front() == '-';
    int exponent = 0;
    (void)std::from_chars(exponent_text.data() + 1, exponent_text.data() + exponent_text.size(),
                          exponent);
    if (negative_exponent) {
        exponent = -exponent;
    }

    // The value is 0.digits times ten to the power of `point`.
    const int point = exponent + 1;
    const int length = static_cast<int>(digits.size());
    // Plain decimal is used when point is between -4 and 16. For 1.5e-07, point is -6, which gives
    // "1.5e-7".
    if (point > -5 && point <= 16) {
        if (point <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-point), '0');
            out += digits;
        } else if (point >= length) {
            out += digits;
            out.append(static_cast<std::size_t>(point - length), '0');
            out += ".0";
        } else {
            out.append(digits, 0, static_cast<std::size_t>(point));
            out += '.';
            out.append(digits, static_cast<std::size_t>(point));
        }
    } else {
        // The exponent form always carries a sign and drops leading zeros, so "1e+02" would read
        // "1e+2".
        out += digits[0];
        if (length > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += negative_exponent ? "e-" : "e+";
        out += std::to_string(exponent < 0 ? -exponent : exponent);
    }
    return out;
}

std::string config_to_pretty_json(const AppConfig& config) {
    std::string out;
    // 128 bytes is only an initial capacity, and the string grows beyond it as needed.
    out.reserve(128);
    PrettyWriter(out).config(config);
    return out;
}

}  // namespace zarn
