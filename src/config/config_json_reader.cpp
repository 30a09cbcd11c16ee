/*
 * Parses the JSON text with a SAX-style parser and maps each event onto an AppConfig while
 * reading, so a problem stops the parse at the place it was found. MappingHandler turns parser
 * callbacks into Events and hands each one to the top of a stack of Readers; each Reader answers
 * with a Step that keeps it, pops it, or pushes or swaps in a child for a nested value.
 * StructReader and EnumReader cover records and variants, and StrategyReader buffers its value
 * whole to match current and legacy forms. TrackingIterator feeds the parser and records how far
 * it has read, which turns a problem into a line and column.
 */
#include "config/config_json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/printable_text.hpp"

// Reading the JSON form.
//
// The parser reports events (a scalar, a key, the start or end of an object or array); a stack
// of readers maps them onto the record as they arrive. The top reader gets each event; it may
// hand the event to a child reader for a nested value, which then receives everything up to the
// end of that value. Readers write straight into the record being built.

namespace zarn {

std::string JsonProblem::display() const {
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

namespace {

// One kind per parser callback. Only the scalar kinds and key carry a value; start_object and
// start_array open a nested value that closes with the matching end kind.
enum class EventKind {
    null,
    boolean,
    unsigned_integer,
    negative_integer,
    floating,
    string,
    start_object,
    key,
    end_object,
    start_array,
    end_array,
};

// Only the member that matches `kind` is set; the others keep their zero defaults. `text` views
// the string the parser passed to the handler, so every reader that keeps the text copies it
// before returning.
struct Event {
    EventKind kind = EventKind::null;
    bool boolean = false;
    std::uint64_t unsigned_value = 0;
    std::int64_t negative_value = 0;
    double float_value = 0.0;
    std::string_view text;  // string value or key
};

// An event with every value member at its default, for the kinds that carry no value or before the
// caller sets the one that matches.
Event event_of(EventKind kind) {
    Event event;
    event.kind = kind;
    return event;
}

// Fixed notation with a decimal point, as values are named in messages: 3.0, 0.00000015.
std::string float_description(double value) {
    // Fixed notation can need hundreds of digits for very large or very small doubles. If the
    // buffer is still too small, the JSON form is used instead. A whole value such as 3 comes out
    // as "3", and the check below turns it into "3.0".
    std::array<char, 512> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::fixed);
    if (ec != std::errc()) {
        return format_json_double(value);
    }
    std::string text(buffer.data(), end);
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

// What was found, as "invalid type" messages name it.
std::string describe(const Event& event) {
    switch (event.kind) {
        case EventKind::null:
            return "null";
        case EventKind::boolean:
            return event.boolean ? "boolean `true`" : "boolean `false`";
        case EventKind::unsigned_integer:
            return "integer `" + std::to_string(event.unsigned_value) + "`";
        case EventKind::negative_integer:
            return "integer `" + std::to_string(event.negative_value) + "`";
        case EventKind::floating:
            return "floating point `" + float_description(event.float_value) + "`";
        case EventKind::string: {
            std::string text = "string ";
            // The string is written as an escaped JSON literal, so its content cannot break the
            // message onto more lines.
            append_json_string(text, event.text);
            return text;
        }
        case EventKind::start_object:
            return "map";
        case EventKind::start_array:
            return "sequence";
        // Keys and container ends never start a value, so they are named as the end of one.
        case EventKind::key:
        case EventKind::end_object:
        case EventKind::end_array:
            break;
    }
    return "end of value";
}

// A name between backticks. Names come from the file, so characters without a printable form
// are written as escapes: a message stays on one line and cannot drive a terminal.
std::string quoted(std::string_view name) {
    return "`" + escape_unprintable(name) + "`";
}

// "`a`", "`a` or `b`", or "one of `a`, `b`, `c`".
std::string name_list(const std::vector<std::string_view>& names) {
    // Two names are checked before one. An empty list falls through and gives just "one of ".
    if (names.size() == 2) {
        return quoted(names[0]) + " or " + quoted(names[1]);
    }
    if (names.size() == 1) {
        return quoted(names[0]);
    }
    std::string text = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : ", ") + quoted(names[i]);
    }
    return text;
}

std::string invalid_type(const Event& event, std::string_view expected) {
    // For example, a number where text belongs gives "invalid type: integer `5`, expected a
    // string".
    return "invalid type: " + describe(event) + ", expected " + std::string(expected);
}

struct Step;

// A reader gets every event of its value, starting with the value's first event, until it returns
// done or fail.
class Reader {
public:
    virtual ~Reader() = default;
    virtual Step on_event(const Event& event) = 0;
};

// Tells the dispatch loop what to do with the reader stack after an event. `child` is filled only
// for push and replace, and `problem` only for fail.
struct Step {
    enum class Kind { more, done, push, replace, fail };
    Kind kind = Kind::more;
    std::unique_ptr<Reader> child;  // push, replace
    std::string problem;            // fail
};

// The same reader stays on top and gets the next event.
Step more() {
    return {};
}
// The reader is popped and its parent is not called back. A parent that pushes a child must
// therefore set its own next state before it returns push.
Step done() {
    return {Step::Kind::done, nullptr, {}};
}
// The child reads the nested value that begins with this same event.
Step push(std::unique_ptr<Reader> child) {
    return {Step::Kind::push, std::move(child), {}};
}
// The child reads the whole of this reader's value, beginning with this same event.
Step replace(std::unique_ptr<Reader> child) {
    return {Step::Kind::replace, std::move(child), {}};
}
// Stops the whole read. The handler adds the position of the event that failed.
Step fail(std::string problem) {
    return {Step::Kind::fail, nullptr, std::move(problem)};
}

using ReaderFactory = std::function<std::unique_ptr<Reader>()>;

class U32Reader final : public Reader {
public:
    explicit U32Reader(std::uint32_t& out) : out_(out) {}
    Step on_event(const Event& event) override {
        if (event.kind == EventKind::unsigned_integer) {
            // 4294967296, one above the u32 range, fails here with "invalid value: integer
            // `4294967296`, expected u32".
            if (event.unsigned_value > std::numeric_limits<std::uint32_t>::max()) {
                return fail("invalid value: " + describe(event) + ", expected u32");
            }
            out_ = static_cast<std::uint32_t>(event.unsigned_value);
            return done();
        }
        if (event.kind == EventKind::negative_integer) {
            // A negative integer event with value zero is taken as 0. Every other negative number
            // is refused as out of range.
            if (event.negative_value == 0) {  // -0
                out_ = 0;
                return done();
            }
            return fail("invalid value: " + describe(event) + ", expected u32");
        }
        return fail(invalid_type(event, "u32"));
    }

private:
    std::uint32_t& out_;
};

class F64Reader final : public Reader {
public:
    explicit F64Reader(double& out) : out_(out) {}
    Step on_event(const Event& event) override {
        switch (event.kind) {
            case EventKind::unsigned_integer:
                // Integers are accepted for f64 fields. An unsigned value above 2^53 may round to
                // the nearest double.
                out_ = static_cast<double>(event.unsigned_value);
                return done();
            case EventKind::negative_integer:
                out_ = static_cast<double>(event.negative_value);
                return done();
            case EventKind::floating:
                out_ = event.float_value;
                return done();
            default:
                return fail(invalid_type(event, "f64"));
        }
    }

private:
    double& out_;
};

class StringReader final : public Reader {
public:
    explicit StringReader(std::string& out) : out_(out) {}
    Step on_event(const Event& event) override {
        if (event.kind != EventKind::string) {
            return fail(invalid_type(event, "a string"));
        }
        // Copied, because the event's view does not outlive the handler call.
        out_ = std::string(event.text);
        return done();
    }

private:
    std::string& out_;
};

// The value of a unit variant: null only.
class UnitReader final : public Reader {
public:
    Step on_event(const Event& event) override {
        return event.kind == EventKind::null ? done() : fail(invalid_type(event, "unit"));
    }
};

// null gives an absent value; anything else is read into a fresh value.
template <class T>
class OptionalReader final : public Reader {
public:
    using Make = std::function<std::unique_ptr<Reader>(T&)>;
    OptionalReader(std::optional<T>& out, Make make) : out_(out), make_(std::move(make)) {}
    Step on_event(const Event& event) override {
        if (event.kind == EventKind::null) {
            out_.reset();
            return done();
        }
        // `emplace` resets the optional to a fresh default value. `replace` then lets the value's
        // reader take the same event, so it reads the whole value, for example the string event of
        // "target_id": "x".
        return replace(make_(out_.emplace()));
    }

private:
    std::optional<T>& out_;
    Make make_;
};

// Object members with their duplicates tracked, nested to any depth: a value that is read past.
class SkipReader final : public Reader {
public:
    // Reads past any value while still refusing a key repeated in one object. Each open container
    // gets its own key set, and arrays simply never receive keys.
    Step on_event(const Event& event) override {
        switch (event.kind) {
            case EventKind::start_object:
            case EventKind::start_array:
                open_.emplace_back();
                return more();
            case EventKind::key:
                // `back()` is always an open container here, because the parser sends keys only
                // inside an object.
                if (!open_.back().insert(std::string(event.text)).second) {
                    return fail("duplicate field " + quoted(event.text));
                }
                return more();
            case EventKind::end_object:
            case EventKind::end_array:
                open_.pop_back();
                // The reader finishes when the container that began the skipped value closes, and
                // not at an inner close.
                return open_.empty() ? done() : more();
            default:
                // A scalar with no container open is the whole skipped value. Inside a container
                // it is just one member or element.
                return open_.empty() ? done() : more();
        }
    }

private:
    std::vector<std::set<std::string>> open_;  // keys seen per open container
};

// A record read from an object with named members or from an array of its values in field
// order. Fields without `required` keep the value the record already holds when left out.
class StructReader final : public Reader {
public:
    // `name` is matched against object keys. An array gives values by position in the order of
    // `fields_`.
    struct Field {
        std::string_view name;
        bool required = false;
        ReaderFactory make;
    };

    // `expecting` names the record in "invalid type" messages, and `array_expecting` names it in
    // length messages for the array form.
    StructReader(std::string_view expecting, std::string_view array_expecting,
                 std::vector<Field> fields, bool skip_unknown)
        : expecting_(expecting),
          array_expecting_(array_expecting),
          fields_(std::move(fields)),
          skip_unknown_(skip_unknown) {}

    Step on_event(const Event& event) override {
        switch (state_) {
            case State::start:
                if (event.kind == EventKind::start_object) {
                    state_ = State::key;
                    return more();
                }
                if (event.kind == EventKind::start_array) {
                    state_ = State::element;
                    return more();
                }
                return fail(invalid_type(event, expecting_));
            case State::key:
                return on_key(event);
            // This event is the first of the member's value. The state goes back to `key` before
            // the push, because the child's finish is never reported to this reader.
            case State::value:
                state_ = State::key;
                if (pending_ == kSkipped) {
                    return push(std::make_unique<SkipReader>());
                }
                return push(fields_[pending_].make());
            case State::element:
                return on_element(event);
        }
        return fail("internal error");
    }

private:
    enum class State { start, key, value, element };
    // Stands in `pending_` for a key that matched no field and whose value is read past.
    static constexpr std::size_t kSkipped = std::numeric_limits<std::size_t>::max();

    Step on_key(const Event& event) {
        if (event.kind == EventKind::end_object) {
            // Only fields listed in `required` must appear. Others keep the value the record was
            // created with.
            for (std::size_t i = 0; i < fields_.size(); ++i) {
                if (fields_[i].required && !keys_.contains(std::string(fields_[i].name))) {
                    return fail("missing field " + quoted(fields_[i].name));
                }
            }
            return done();
        }
        // Only keys and the end arrive here: the parser guarantees the object's shape.
        if (!keys_.insert(std::string(event.text)).second) {
            return fail("duplicate field " + quoted(event.text));
        }
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (fields_[i].name == event.text) {
                pending_ = i;
                state_ = State::value;
                return more();
            }
        }
        // Without skipping, an unknown key is refused with the list of every field name.
        if (!skip_unknown_) {
            std::vector<std::string_view> names;
            for (const Field& field : fields_) {
                names.push_back(field.name);
            }
            return fail("unknown field " + quoted(event.text) + ", expected " + name_list(names));
        }
        pending_ = kSkipped;
        state_ = State::value;
        return more();
    }

    Step on_element(const Event& event) {
        if (event.kind == EventKind::end_array) {
            // Required fields must come first in `fields_` for an array form to stop early. A
            // missing required element reports the count read so far, for example "invalid length
            // 1, expected struct PixelSize with 2 elements".
            for (std::size_t i = count_; i < fields_.size(); ++i) {
                if (fields_[i].required) {
                    return fail(length_problem(count_));
                }
            }
            return done();
        }
        // One element too many reports that element's count: a third element for DimensionsMm
        // gives "invalid length 3".
        if (count_ == fields_.size()) {
            return fail(length_problem(count_ + 1));
        }
        // The element reader gets this same event. The state stays `element`, so the next event
        // after the child finishes comes back here.
        return push(fields_[count_++].make());
    }

    std::string length_problem(std::size_t count) const {
        return "invalid length " + std::to_string(count) + ", expected " +
               std::string(array_expecting_);
    }

    std::string_view expecting_;
    std::string_view array_expecting_;
    std::vector<Field> fields_;
    bool skip_unknown_ = false;
    State state_ = State::start;
    std::set<std::string> keys_;  // every key of the object so far
    std::size_t pending_ = 0;
    std::size_t count_ = 0;
};

// An enumeration read directly from JSON: a variant's name as a string (unit variants), or an
// object with exactly one key, the variant's name, and its value.
class EnumReader : public Reader {
public:
    // unit variants carry null or nothing, newtype variants carry one value, and struct_variant
    // variants carry a record.
    enum class Form { unit, newtype, struct_variant };
    struct Variant {
        std::string_view name;
        Form form = Form::unit;
    };

    EnumReader(std::string_view expecting, std::vector<Variant> variants)
        : expecting_(expecting), variants_(std::move(variants)) {}

    Step on_event(const Event& event) override {
        switch (state_) {
            case State::start:
                if (event.kind == EventKind::string) {
                    const auto index = find(event.text);
                    if (!index) {
                        return fail(unknown_variant(event.text));
                    }
                    // The bare string form is only for unit variants: "display" for
                    // ReferenceSource fails with "invalid type: unit variant, expected newtype
                    // variant".
                    if (variants_[*index].form != Form::unit) {
                        return fail(std::string("invalid type: unit variant, expected ") +
                                    (variants_[*index].form == Form::newtype ? "newtype variant"
                                                                             : "struct variant"));
                    }
                    on_unit(*index);
                    return done();
                }
                if (event.kind == EventKind::start_object) {
                    state_ = State::key;
                    return more();
                }
                return fail(invalid_type(event, expecting_));
            case State::key: {
                // The only event that can arrive here other than a key is end_object, so `{}` is
                // refused as an object without its single key.
                if (event.kind != EventKind::key) {
                    return fail(single_key_problem());
                }
                const auto index = find(event.text);
                if (!index) {
                    return fail(unknown_variant(event.text));
                }
                chosen_ = *index;
                state_ = State::value;
                return more();
            }
            case State::value:
                state_ = State::end;
                // In the object form a unit variant still needs a value, and UnitReader accepts
                // only null. The variant is recorded before that value is checked, but a wrong
                // value fails the whole read.
                if (variants_[chosen_].form == Form::unit) {
                    on_unit(chosen_);
                    return push(std::make_unique<UnitReader>());
                }
                return push(value_reader(chosen_));
            case State::end:
                // A second key in the object arrives here instead of the end and is refused.
                if (event.kind != EventKind::end_object) {
                    return fail(single_key_problem());
                }
                finish(chosen_);
                return done();
        }
        return fail("internal error");
    }

protected:
    // Called with the index of the variant in `variants_` when a unit variant is chosen, in either
    // form.
    virtual void on_unit(std::size_t index) = 0;
    // For newtype and struct variants: reads the variant's value.
    virtual std::unique_ptr<Reader> value_reader(std::size_t index) = 0;
    // After the variant's value was read.
    virtual void finish(std::size_t /*index*/) {}

private:
    enum class State { start, key, value, end };

    std::optional<std::size_t> find(std::string_view name) const {
        for (std::size_t i = 0; i < variants_.size(); ++i) {
            if (variants_[i].name == name) {
                return i;
            }
        }
        return std::nullopt;
    }
    // Lists every variant name, for example "unknown variant `deg45`, expected one of `deg0`,
    // `deg90`, `deg180`, `deg270`".
    std::string unknown_variant(std::string_view name) const {
        std::vector<std::string_view> names;
        for (const Variant& variant : variants_) {
            names.push_back(variant.name);
        }
        return "unknown variant " + quoted(name) + ", expected " + name_list(names);
    }
    std::string single_key_problem() const {
        return "expected an object with a single key for " + std::string(expecting_);
    }

    std::string_view expecting_;
    std::vector<Variant> variants_;
    State state_ = State::start;
    std::size_t chosen_ = 0;
};

class RotationReader final : public EnumReader {
public:
    explicit RotationReader(Rotation& out)
        : EnumReader("enum Rotation", {{"deg0"}, {"deg90"}, {"deg180"}, {"deg270"}}), out_(out) {}

private:
    // The index is cast straight to Rotation, so the order of the names passed to EnumReader must
    // match the enumeration's order.
    void on_unit(std::size_t index) override { out_ = static_cast<Rotation>(index); }
    // All four variants are unit variants, so EnumReader never asks this for a value reader.
    std::unique_ptr<Reader> value_reader(std::size_t) override { return nullptr; }
    Rotation& out_;
};

// Also takes null, for the optional field that holds it: null gives no reference source.
class ReferenceSourceReader final : public EnumReader {
public:
    explicit ReferenceSourceReader(std::optional<ReferenceSource>& out)
        : EnumReader("enum ReferenceSource", {{"display", Form::newtype}, {"manual", Form::unit}}),
          out_(out) {}

    Step on_event(const Event& event) override {
        // null counts only as the first event. After that the enum reading takes over, and a null
        // in the value position is handled like any other value.
        if (first_ && event.kind == EventKind::null) {
            out_.reset();
            return done();
        }
        first_ = false;
        return EnumReader::on_event(event);
    }

private:
    void on_unit(std::size_t) override { out_ = ReferenceSource::manual(); }
    std::unique_ptr<Reader> value_reader(std::size_t) override {
        return std::make_unique<StringReader>(id_);
    }
    // Index 0 is "display", whose id was read into `id_` by the StringReader. "manual" was already
    // set in `on_unit`, so it needs nothing here.
    void finish(std::size_t index) override {
        if (index == 0) {
            out_ = ReferenceSource::display(std::move(id_));
        }
    }

    std::optional<ReferenceSource>& out_;
    std::string id_;
    bool first_ = true;
};

std::unique_ptr<Reader> dimensions_reader(DimensionsMm& out) {
    // The only record here that reads past unknown keys instead of refusing them. Width and height
    // are both required, in object and array form.
    return std::make_unique<StructReader>(
        "struct variant PhysicalMeasurement::DimensionsMm",
        "struct variant PhysicalMeasurement::DimensionsMm with 2 elements",
        std::vector<StructReader::Field>{
            {"width", true, [&out] { return std::make_unique<F64Reader>(out.width); }},
            {"height", true, [&out] { return std::make_unique<F64Reader>(out.height); }},
        },
        /*skip_unknown=*/true);
}

class PhysicalReader final : public EnumReader {
public:
    explicit PhysicalReader(PhysicalMeasurement& out)
        : EnumReader("enum PhysicalMeasurement",
                     {{"dimensions_mm", Form::struct_variant}, {"diagonal_mm", Form::newtype}}),
          out_(out) {}

private:
    void on_unit(std::size_t) override {}
    // Emplacing picks the alternative before its value is read, so the readers write straight into
    // the measurement.
    std::unique_ptr<Reader> value_reader(std::size_t index) override {
        if (index == 0) {
            return dimensions_reader(out_.emplace<DimensionsMm>());
        }
        return std::make_unique<F64Reader>(out_.emplace<DiagonalMm>().diagonal_mm);
    }
    PhysicalMeasurement& out_;
};

// ----- the strategy: a value buffered whole, then matched against the current and legacy forms

struct ContentMember;

// Keeps just what the strategy forms test: kind, unsigned value, text and the nested items and
// members. Booleans, negative integers and floats keep only their kind.
struct Content {
    EventKind kind = EventKind::null;
    std::uint64_t unsigned_value = 0;
    std::string text;
    std::vector<Content> items;          // array
    std::vector<ContentMember> members;  // object, in order, repeats kept
};

struct ContentMember {
    std::string key;
    Content value;
};

// One message for every value that fits no accepted form, including any value with a repeated key.
constexpr std::string_view kUntaggedProblem =
    "data did not match any variant of untagged enum Compatible";

// The order here gives the numeric form: 0, 1 and 2 stand for the three strategies in this order.
constexpr std::array kStrategies = {SizingStrategy::match_physical_size,
                                    SizingStrategy::rounded_scale, SizingStrategy::integer_scale};

std::optional<SizingStrategy> strategy_by_name(std::string_view name) {
    for (const SizingStrategy strategy : kStrategies) {
        if (sizing_strategy_name(strategy) == name) {
            return strategy;
        }
    }
    return std::nullopt;
}

// Accepts "rounded_scale", the index 1, or {"rounded_scale": null}. An object with more than one
// member, or a non-null member value, is not the current form.
std::optional<SizingStrategy> current_strategy_form(const Content& value) {
    switch (value.kind) {
        case EventKind::string:
            return strategy_by_name(value.text);
        case EventKind::unsigned_integer:
            if (value.unsigned_value < kStrategies.size()) {
                return kStrategies[value.unsigned_value];
            }
            return std::nullopt;
        case EventKind::start_object:
            if (value.members.size() == 1 && value.members[0].value.kind == EventKind::null) {
                return strategy_by_name(value.members[0].key);
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// {"integer_scale": {"max_scale": n, ...}} or {"integer_scale": [n]}: n as 0 to 255.
std::optional<std::uint32_t> legacy_max_scale(const Content& value) {
    // Only an object with the single key "integer_scale" can be the legacy form. Inside it, other
    // keys next to "max_scale" are ignored.
    if (value.kind != EventKind::start_object || value.members.size() != 1 ||
        value.members[0].key != "integer_scale") {
        return std::nullopt;
    }
    const Content& inner = value.members[0].value;
    const Content* max_scale = nullptr;
    if (inner.kind == EventKind::start_object) {
        for (const auto& [key, member] : inner.members) {
            if (key == "max_scale") {
                if (max_scale != nullptr) {
                    return std::nullopt;
                }
                max_scale = &member;
            }
        }
    } else if (inner.kind == EventKind::start_array && inner.items.size() == 1) {
        max_scale = &inner.items[0];
    }
    // A max_scale that is missing, not an unsigned integer, or above 255 makes the value fit no
    // form, so [300] ends in the untagged problem, not the range message.
    if (max_scale == nullptr || max_scale->kind != EventKind::unsigned_integer ||
        max_scale->unsigned_value > 255) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(max_scale->unsigned_value);
}

// Buffers the whole value into `root_` before deciding, because the legacy and current forms can
// only be told apart once the value is complete. `open_` points at the containers still open,
// innermost last.
class StrategyReader final : public Reader {
public:
    explicit StrategyReader(SizingStrategy& out) : out_(out) {}

    // Only the innermost open container grows while it is open. The vectors that hold the pointers
    // in `open_` therefore never reallocate while those pointers are in use.
    Step on_event(const Event& event) override {
        Content* target = nullptr;
        if (open_.empty()) {
            target = &root_;
        } else if (open_.back()->kind == EventKind::start_array) {
            if (event.kind != EventKind::end_array) {
                target = &open_.back()->items.emplace_back();
            }
        } else if (event.kind == EventKind::key) {
            Content& object = *open_.back();
            for (const auto& member : object.members) {
                if (member.key == event.text) {
                    // A repeat is only noted here. The value goes on being buffered and fails in
                    // evaluate.
                    repeated_key_ = true;
                }
            }
            object.members.push_back({std::string(event.text), Content{}});
            return more();
        } else if (event.kind != EventKind::end_object) {
            // Inside an object, each value event belongs to the member whose key came just before
            // it.
            target = &open_.back()->members.back().value;
        }

        switch (event.kind) {
            case EventKind::start_object:
            case EventKind::start_array:
                target->kind = event.kind;
                open_.push_back(target);
                return more();
            case EventKind::end_object:
            case EventKind::end_array:
                open_.pop_back();
                // The value ends when its outermost container closes. A scalar at the top is a
                // complete value at once.
                return open_.empty() ? evaluate() : more();
            default:
                target->kind = event.kind;
                target->unsigned_value = event.unsigned_value;
                target->text = std::string(event.text);
                return open_.empty() ? evaluate() : more();
        }
    }

private:
    Step evaluate() {
        // The current form is tried before the legacy one, so {"integer_scale": null} is read as
        // the current form.
        if (repeated_key_) {
            return fail(std::string(kUntaggedProblem));
        }
        if (auto strategy = current_strategy_form(root_)) {
            out_ = *strategy;
            return done();
        }
        if (auto max_scale = legacy_max_scale(root_)) {
            // The legacy form maps to integer_scale and drops the number itself. {"integer_scale":
            // {"max_scale": 4}} gives integer_scale, and {"integer_scale": [0]} fails with the
            // range message.
            if (*max_scale < 1 || *max_scale > 8) {
                return fail("legacy max_scale must be between 1 and 8");
            }
            out_ = SizingStrategy::integer_scale;
            return done();
        }
        return fail(std::string(kUntaggedProblem));
    }

    SizingStrategy& out_;
    Content root_;
    std::vector<Content*> open_;
    bool repeated_key_ = false;
};

// ----- the records

std::unique_ptr<Reader> pixel_pair_reader(std::string_view name, std::string_view array_name,
                                          std::uint32_t& width, std::uint32_t& height) {
    // Width and height are both required and unknown keys are refused. Each call builds a fresh
    // reader bound to the given fields.
    return std::make_unique<StructReader>(
        name, array_name,
        std::vector<StructReader::Field>{
            {"width", true, [&width] { return std::make_unique<U32Reader>(width); }},
            {"height", true, [&height] { return std::make_unique<U32Reader>(height); }},
        },
        false);
}

std::unique_ptr<Reader> geometry_reader(DisplayGeometry& out) {
    // In array form the four elements go in field order; aspect_ratio and rotation may be left off
    // the end.
    return std::make_unique<StructReader>(
        "struct DisplayGeometry", "struct DisplayGeometry with 4 elements",
        std::vector<StructReader::Field>{
            {"native_pixels", true,
             [&out] {
                 return pixel_pair_reader("struct PixelSize", "struct PixelSize with 2 elements",
                                          out.native_pixels.width, out.native_pixels.height);
             }},
            {"physical", true, [&out] { return std::make_unique<PhysicalReader>(out.physical); }},
            {"aspect_ratio", false,
             [&out] {
                 return std::make_unique<OptionalReader<AspectRatio>>(
                     out.aspect_ratio, [](AspectRatio& ratio) {
                         return pixel_pair_reader("struct AspectRatio",
                                                  "struct AspectRatio with 2 elements", ratio.width,
                                                  ratio.height);
                     });
             }},
            {"rotation", false, [&out] { return std::make_unique<RotationReader>(out.rotation); }},
        },
        false);
}

std::unique_ptr<Reader> sizing_reader(SizingRequest& out) {
    // Only the two geometries are required. strategy, alignment and the refresh rate keep their
    // defaults when absent.
    return std::make_unique<StructReader>(
        "struct SizingRequest", "struct SizingRequest with 5 elements",
        std::vector<StructReader::Field>{
            {"reference", true, [&out] { return geometry_reader(out.reference); }},
            {"target", true, [&out] { return geometry_reader(out.target); }},
            {"strategy", false, [&out] { return std::make_unique<StrategyReader>(out.strategy); }},
            {"alignment", false, [&out] { return std::make_unique<U32Reader>(out.alignment); }},
            {"preferred_refresh_millihz", false,
             [&out] {
                 return std::make_unique<OptionalReader<std::uint32_t>>(
                     out.preferred_refresh_millihz,
                     [](std::uint32_t& value) { return std::make_unique<U32Reader>(value); });
             }},
        },
        false);
}

std::unique_ptr<Reader> config_reader(AppConfig& out) {
    // Only version is required. The other members keep the defaults of the AppConfig held by the
    // handler.
    return std::make_unique<StructReader>(
        "struct AppConfig", "struct AppConfig with 4 elements",
        std::vector<StructReader::Field>{
            {"version", true, [&out] { return std::make_unique<U32Reader>(out.version); }},
            {"target_id", false,
             [&out] {
                 return std::make_unique<OptionalReader<std::string>>(
                     out.target_id,
                     [](std::string& id) { return std::make_unique<StringReader>(id); });
             }},
            {"reference_source", false,
             [&out] { return std::make_unique<ReferenceSourceReader>(out.reference_source); }},
            {"sizing", false,
             [&out] {
                 return std::make_unique<OptionalReader<SizingRequest>>(out.sizing, sizing_reader);
             }},
        },
        false);
}

// ----- positions

// How far the parser has read: the input iterator below moves it.
struct ReadProgress {
    const char* begin = nullptr;
    const char* consumed = nullptr;  // one past the last character handed to the parser
    bool reached_end = false;        // the parser asked for a character beyond the text
};

// A character iterator that records the parser's progress in a shared ReadProgress.
class TrackingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // Every copy shares one ReadProgress, so the parser's copies all update the same record of
    // progress.
    TrackingIterator(const char* position, ReadProgress* progress)
        : position_(position), progress_(progress) {}

    reference operator*() const { return *position_; }
    TrackingIterator& operator++() {
        ++position_;
        // Set after each step, so `consumed - begin` counts the characters handed over so far.
        progress_->consumed = position_;
        return *this;
    }
    TrackingIterator operator++(int) {
        TrackingIterator before = *this;
        ++*this;
        return before;
    }
    friend bool operator==(const TrackingIterator& a, const TrackingIterator& b) {
        const bool equal = a.position_ == b.position_;
        if (equal) {
            // Comparing equal to the end iterator means the parser tried to read past the text.
            // number_end uses this flag.
            a.progress_->reached_end = true;
        }
        return equal;
    }

private:
    const char* position_;
    ReadProgress* progress_;
};

JsonProblem problem_at(std::string message, std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    JsonProblem problem{std::move(message), 1, 0};
    for (std::size_t i = 0; i < offset; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++problem.line;
            problem.column = 0;
        } else if ((c & 0xC0) != 0x80) {  // count characters, not UTF-8 continuation bytes
            ++problem.column;
        }
    }
    return problem;
}

constexpr std::string_view kUnexpectedEnd = "unexpected end of input";

// Our words for the parser's syntax errors.
std::string syntax_message(const nlohmann::detail::exception& error) {
    // This one error is chosen by its id rather than by its text.
    if (error.id == 406) {
        return "number out of range";
    }
    std::string_view what = error.what();
    // The parser's own text ends with the token it read, which may hold anything.
    if (const auto token = what.find("; last read: '"); token != std::string_view::npos) {
        what = what.substr(0, token);
    }
    // The first phrase found wins, so the table's order decides between messages whose phrases
    // could both appear.
    static constexpr std::pair<std::string_view, std::string_view> kMessages[] = {
        {"missing closing quote", "unterminated string"},
        {"control character", "control character in string must be escaped"},
        {"forbidden character after backslash", "invalid escape in string"},
        {"must be followed by 4 hex digits", "invalid unicode escape in string"},
        {"surrogate", "unpaired surrogate in string"},
        {"ill-formed UTF-8", "invalid UTF-8 in string"},
        {"invalid number", "invalid number"},
        {"invalid literal", "unexpected character"},
        {"- unexpected end of input", kUnexpectedEnd},
        {"; expected end of input", "trailing characters after the JSON value"},
        {"; expected ':'", "expected `:` after an object key"},
        {"; expected '}'", "expected `,` or `}` after an object member"},
        {"; expected ']'", "expected `,` or `]` after an array element"},
        {"; expected string literal", "expected a string as object key"},
        {"; expected '[', '{', or a literal", "expected a JSON value"},
    };
    for (const auto& [needle, message] : kMessages) {
        if (what.find(needle) != std::string_view::npos) {
            return std::string(message);
        }
    }
    return "malformed JSON";
}

// Receives the parser's events and feeds them to the reader stack.
class MappingHandler {
public:
    using json = nlohmann::json;

    MappingHandler(std::string_view text, const ReadProgress& progress)
        : text_(text), progress_(progress) {
        // The readers hold references into `config_`, which is already constructed here, so the
        // handler must stay in place while it reads.
        readers_.push_back(config_reader(config_));
    }

    // Strings and literals end at their last character, so the characters read so far give the
    // offset.
    bool null() { return dispatch(event_of(EventKind::null), token_end()); }
    bool boolean(bool value) {
        Event event = event_of(EventKind::boolean);
        event.boolean = value;
        return dispatch(event, token_end());
    }
    bool number_integer(json::number_integer_t value) {
        Event event = event_of(EventKind::negative_integer);
        event.negative_value = value;
        // Numbers end only when the parser sees the following character, so their offset comes
        // from number_end.
        return dispatch(event, number_end());
    }
    bool number_unsigned(json::number_unsigned_t value) {
        Event event = event_of(EventKind::unsigned_integer);
        event.unsigned_value = value;
        return dispatch(event, number_end());
    }
    bool number_float(json::number_float_t value, const json::string_t&) {
        Event event = event_of(EventKind::floating);
        event.float_value = value;
        return dispatch(event, number_end());
    }
    bool string(json::string_t& value) {
        Event event = event_of(EventKind::string);
        event.text = value;
        return dispatch(event, token_end());
    }
    // Binary values never occur in JSON text, so this callback just refuses one if it arrives.
    bool binary(json::binary_t&) { return fail_at("malformed JSON", token_end()); }
    bool start_object(std::size_t) {
        // The depth is checked before the event is dispatched, so a container that is too deep
        // fails at its own start.
        return open_container() && dispatch(event_of(EventKind::start_object), token_end());
    }
    bool key(json::string_t& name) {
        Event event = event_of(EventKind::key);
        event.text = name;
        return dispatch(event, token_end());
    }
    bool end_object() {
        // Kept in step with open_container, so depth_ counts the containers open right now.
        --depth_;
        return dispatch(event_of(EventKind::end_object), token_end());
    }
    bool start_array(std::size_t) {
        return open_container() && dispatch(event_of(EventKind::start_array), token_end());
    }
    bool end_array() {
        --depth_;
        return dispatch(event_of(EventKind::end_array), token_end());
    }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& error) {
        // The parser takes a NUL byte outside a string for the end of the text; the text goes
        // on, so the NUL is a character that does not belong there.
        if (const std::size_t read = token_end(); read > 0 && read <= text_.size() &&
                                                  text_[read - 1] == '\0' &&
                                                  syntax_message(error) == kUnexpectedEnd) {
            return fail_at("unexpected character", read);
        }
        // Once the value is complete, whatever the parser stumbles over follows it.
        return fail_at(
            readers_.empty() ? "trailing characters after the JSON value" : syntax_message(error),
            position);
    }

    [[nodiscard]] std::expected<AppConfig, JsonProblem> result(bool parsed) && {
        // A problem recorded during the parse takes precedence over every later check.
        if (problem_) {
            return std::unexpected(std::move(*problem_));
        }
        // Covers a parse that stopped without a recorded problem, or text that ended before the
        // root value was complete. The report points at the end of the text.
        if (!parsed || !readers_.empty()) {
            return std::unexpected(problem_at("malformed JSON", text_, text_.size()));
        }
        // The parser stopped at a NUL byte after the value as if the text ended there.
        if (const std::size_t nul = text_.find('\0'); nul != std::string_view::npos) {
            // The offset counts the NUL as read, matching the offset parse_error gives a NUL.
            return std::unexpected(
                problem_at("trailing characters after the JSON value", text_, nul + 1));
        }
        return std::move(config_);
    }

private:
    std::size_t token_end() const {
        return static_cast<std::size_t>(progress_.consumed - progress_.begin);
    }
    // The parser reads one character past a number unless the text ends there.
    std::size_t number_end() const {
        // Reaching the end means nothing follows the number. If 4 characters have been read when a
        // number at the end of "[12," is reported, its offset becomes 3.
        const std::size_t end = token_end();
        return progress_.reached_end || end == 0 ? end : end - 1;
    }

    bool open_container() {
        // Sixty-four nested containers are accepted. The sixty-fifth fails at its opening
        // character.
        if (++depth_ > kMaxJsonNesting) {
            return fail_at("nesting deeper than " + std::to_string(kMaxJsonNesting) + " levels",
                           token_end());
        }
        return true;
    }

    bool fail_at(std::string message, std::size_t offset) {
        problem_ = problem_at(std::move(message), text_, offset);
        return false;
    }

    // One event can pass through several readers: each push or replace hands the same event to the
    // new top reader before the loop returns.
    bool dispatch(const Event& event, std::size_t offset) {
        for (;;) {
            if (readers_.empty()) {
                // An event arriving after the root reader has finished has no reader to take it.
                return fail_at("malformed JSON", offset);
            }
            Step step = readers_.back()->on_event(event);
            switch (step.kind) {
                case Step::Kind::more:
                    return true;
                case Step::Kind::done:
                    readers_.pop_back();
                    return true;
                case Step::Kind::push:
                    readers_.push_back(std::move(step.child));
                    continue;
                case Step::Kind::replace:
                    // The old reader is destroyed here. Any reader that replaces itself must have
                    // nothing left to do.
                    readers_.back() = std::move(step.child);
                    continue;
                case Step::Kind::fail:
                    return fail_at(std::move(step.problem), offset);
            }
        }
    }

    std::string_view text_;
    const ReadProgress& progress_;
    AppConfig config_;
    std::vector<std::unique_ptr<Reader>> readers_;
    std::size_t depth_ = 0;
    std::optional<JsonProblem> problem_;
};

}  // namespace

std::expected<AppConfig, JsonProblem> config_from_json(std::string_view text) {
    // The parser would skip a byte order mark; the file format has none.
    if (text.starts_with("\xEF\xBB\xBF")) {
        // Offset 3 puts the report after the whole mark.
        return std::unexpected(problem_at("unexpected byte order mark", text, 3));
    }
    // The parser reads through iterators, so its progress is visible to the handler in `progress`.
    ReadProgress progress{text.data(), text.data(), false};
    MappingHandler handler(text, progress);
    const bool parsed =
        nlohmann::json::sax_parse(TrackingIterator(text.data(), &progress),
                                  TrackingIterator(text.data() + text.size(), &progress), &handler,
                                  nlohmann::json::input_format_t::json,
                                  /*strict=*/true, /*ignore_comments=*/false);
    // The handler is moved from, which moves the finished record out without a copy.
    return std::move(handler).result(parsed);
}

}  // namespace zarn
