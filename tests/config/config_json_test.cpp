/*
 * Tests the JSON reading and writing of AppConfig: config_to_pretty_json writes a record as
 * indented JSON, config_from_json turns text back into a record or a JsonProblem with message,
 * line and column, and format_json_double lays out single doubles. The helpers build texts
 * (kExample, sizing_with) and unwrap results (parse, problem_of), so each test states only an
 * input and the record or problem it expects. Writing tests pin exact bytes and round trips.
 * Reading tests cover the object and array forms, defaults and the strategy forms. Problem tests
 * pin each message together with the position where reading stopped, including the nesting cap and
 * NUL bytes.
 */
#include "config/config_json.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace zarn {
namespace {

constexpr const char* kExample = R"({
  "version": 1,
  "target_id": null,
  "reference_source": "manual",
  "sizing": {
    "reference": {
      "native_pixels": {
        "width": 3840,
        "height": 2160
      },
      "physical": {
        "diagonal_mm": 685.8
      },
      "rotation": "deg0"
    },
    "target": {
      "native_pixels": {
        "width": 2560,
        "height": 1440
      },
      "physical": {
        "dimensions_mm": {
          "width": 597.0,
          "height": 336.0
        }
      },
      "aspect_ratio": {
        "width": 16,
        "height": 9
      },
      "rotation": "deg0"
    },
    "strategy": "match_physical_size",
    "alignment": 2,
    "preferred_refresh_millihz": null
  }
})";

// Strategy, alignment and preferred_refresh_millihz stay at SizingRequest's defaults, which
// ExampleRecordIsWrittenByteForByte shows are written as "match_physical_size", 2 and null.
AppConfig example_config() {
    AppConfig config;
    config.reference_source = ReferenceSource::manual();
    SizingRequest sizing;
    // The braces fill DisplayGeometry as native_pixels, physical, aspect_ratio, rotation, the same
    // order the array form uses. The reference has no aspect ratio, and kExample's reference
    // accordingly has no aspect_ratio member at all, while preferred_refresh_millihz is written as
    // null.
    sizing.reference = {{3840, 2160}, DiagonalMm{685.8}, std::nullopt, Rotation::deg0};
    sizing.target = {{2560, 1440}, DimensionsMm{597, 336}, AspectRatio{16, 9}, Rotation::deg0};
    config.sizing = sizing;
    return config;
}

// A valid sizing object with `strategy_member` (e.g. `"strategy": 1`) appended.
std::string sizing_with(const std::string& extra_members) {
    // The result ends in "}}", closing sizing and then the record, so other tests cut off the last
    // two characters to add members inside sizing. extra_members must start with a comma. Pixels
    // and dimensions use the array form, and strategy, alignment, refresh, rotation and aspect
    // ratio are left out so that their defaults apply.
    return R"({"version": 1, "sizing": {"reference": {"native_pixels": [3840, 2160], )"
           R"("physical": {"diagonal_mm": 685.8}}, "target": {"native_pixels": [2560, 1440], )"
           R"("physical": {"dimensions_mm": [597, 336]}})" +
           extra_members + "}}";
}

// If the text parses, the expectation fails and a "<parsed>" problem at 0, 0 is returned in place
// of calling error() on a value, so the caller's comparisons fail without crashing.
JsonProblem problem_of(std::string_view text) {
    auto parsed = config_from_json(text);
    EXPECT_FALSE(parsed.has_value()) << text;
    return parsed.has_value() ? JsonProblem{"<parsed>", 0, 0} : parsed.error();
}

AppConfig parse(std::string_view text) {
    auto parsed = config_from_json(text);
    // GoogleTest builds the streamed message only when the expectation fails, so error() is read
    // only when there is an error to read.
    EXPECT_TRUE(parsed.has_value()) << text << "\n" << parsed.error().display();
    // On failure the default record is returned, so the caller's equality check still runs and
    // reports the difference.
    return parsed.value_or(AppConfig{});
}

// ----- writing

TEST(ConfigJsonWrite, ExampleRecordIsWrittenByteForByte) {
    // The whole string is compared, so any change of member order, indentation or number layout
    // fails here.
    EXPECT_EQ(config_to_pretty_json(example_config()), kExample);
}

TEST(ConfigJsonWrite, DefaultRecord) {
    // A default record writes all four members, with version 1 and the three optional members as
    // null.
    EXPECT_EQ(config_to_pretty_json(AppConfig{}),
              "{\n  \"version\": 1,\n  \"target_id\": null,\n  \"reference_source\": null,\n"
              "  \"sizing\": null\n}");
}

TEST(ConfigJsonWrite, DisplayReferenceIsAOneKeyObject) {
    AppConfig config;
    // The C++ literal holds two backslashes at the start. The writer doubles each one, which is
    // why the expected literal carries eight backslashes for them.
    config.target_id = "\\\\?\\DISPLAY#ABC";
    // A display reference is written as a one-key object spread over lines, while the manual
    // reference in kExample is written as the bare string "manual".
    config.reference_source = ReferenceSource::display("id \"2\"");
    EXPECT_EQ(config_to_pretty_json(config),
              "{\n  \"version\": 1,\n  \"target_id\": \"\\\\\\\\?\\\\DISPLAY#ABC\",\n"
              "  \"reference_source\": {\n    \"display\": \"id \\\"2\\\"\"\n  },\n"
              "  \"sizing\": null\n}");
}

TEST(ConfigJsonWrite, StringEscapes) {
    AppConfig config;
    config.target_id = "q\" b\\ \b\t\n\f\r \x01\x1f\x7f /\xC3\xA9\xE2\x80\xA6";
    const std::string text = config_to_pretty_json(config);
    EXPECT_NE(text.find(R"("q\" b\\ \b\t\n\f\r \u0001\u001f)"
                        "\x7f /\xC3\xA9\xE2\x80\xA6\""),
              std::string::npos)
        << text;
    // Reading the written text must give back an equal record, so every escape the writer produces
    // is one the reader understands.
    EXPECT_EQ(parse(text), config);
}

TEST(ConfigJsonWrite, IllFormedUtf8IsWrittenAsReplacementCharacters) {
    AppConfig config;
    // 0xFF cannot occur in well-formed UTF-8. The writer puts U+FFFD (bytes EF BF BD) in its
    // place, so the text that is read back equals the replaced string and not the original field.
    config.target_id =
        "a\xFF"
        "b";
    const std::string text = config_to_pretty_json(config);
    EXPECT_NE(text.find("\"a\xEF\xBF\xBD"
                        "b\""),
              std::string::npos)
        << text;
    EXPECT_EQ(parse(text).target_id,
              "a\xEF\xBF\xBD"
              "b");
}

TEST(ConfigJsonWrite, NonFiniteMillimetresAreNull) {
    AppConfig config = example_config();
    // Infinity is written as null, the same as format_json_double gives for non-finite values.
    config.sizing->reference.physical = DiagonalMm{std::numeric_limits<double>::infinity()};
    EXPECT_NE(config_to_pretty_json(config).find("\"diagonal_mm\": null"), std::string::npos);
}

TEST(ConfigJsonWrite, WrittenRecordsReadBackEqual) {
    std::vector<AppConfig> records;
    records.push_back(AppConfig{});
    records.push_back(example_config());
    // Two strategies times three rotations give six records, plus the default and the example,
    // eight in all. 4294967295 is the largest u32. 10.000000000000002 and 0.1 + 0.2 need seventeen
    // significant digits, so equality after reading checks that no precision is lost. Alignment
    // 256 is not checked when reading.
    for (auto strategy : {SizingStrategy::rounded_scale, SizingStrategy::integer_scale}) {
        for (auto rotation : {Rotation::deg90, Rotation::deg180, Rotation::deg270}) {
            AppConfig config = example_config();
            config.target_id = "\\\\?\\DISPLAY#GSM5B7F#5&1a2b&0&UID4353#{e6f07b5f}\t\"x\"";
            config.reference_source = ReferenceSource::display("ref \xE2\x80\xA6");
            config.sizing->strategy = strategy;
            config.sizing->target.rotation = rotation;
            config.sizing->reference.aspect_ratio = AspectRatio{4294967295u, 1};
            config.sizing->reference.physical = DimensionsMm{10.000000000000002, 9999.999};
            config.sizing->target.physical = DiagonalMm{0.1 + 0.2};
            config.sizing->alignment = 256;
            config.sizing->preferred_refresh_millihz = 4294967295u;
            records.push_back(config);
        }
    }
    for (const AppConfig& config : records) {
        const std::string text = config_to_pretty_json(config);
        EXPECT_EQ(parse(text), config) << text;
    }
}

// ----- floating-point numbers

TEST(FormatJsonDouble, LayoutOfTheShortestForm) {
    // Digits are the shortest that read back exactly. Magnitudes from 1e-5 up to just below 1e16
    // use plain notation that always has a point ("597.0"). All others are scientific, with a
    // signed exponent that has no leading zeros and no point when there is only one digit
    // ("1e+16", "5e-324"). Zero keeps its sign, and NaN or infinity gives null.
    const std::pair<double, const char*> cases[] = {
        {597.0, "597.0"},
        {685.8, "685.8"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1e16, "1e+16"},
        {1.5e-7, "1.5e-7"},
        {1e-5, "0.00001"},
        {1.25e-5, "0.0000125"},
        {9.9e-6, "9.9e-6"},
        {9999999999999998.0, "9999999999999998.0"},
        {123456789012345680.0, "1.2345678901234568e+17"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-2.5, "-2.5"},
        {1e300, "1e+300"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(format_json_double(value), text);
    }
}

// The digits of std::to_chars' shortest scientific form, without sign, point and exponent.
std::string shortest_digits(double value) {
    // Scientific to_chars with no precision gives the shortest digits that round-trip. For example
    // 685.8 becomes "6.858e+02" and the loop keeps "6858", while zero gives "0e+00" and keeps "0".
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::abs(value),
                                   std::chars_format::scientific);
    std::string digits;
    for (const char* p = buffer; p != end && *p != 'e'; ++p) {
        if (*p != '.') {
            digits += *p;
        }
    }
    return digits;
}

TEST(FormatJsonDouble, AgreesWithToCharsOnRandomDoubles) {
    // A fixed seed makes every run draw the same 200000 values.
    std::mt19937_64 random(20261214);
    std::uniform_real_distribution<double> exponent(-30.0, 30.0);
    for (int i = 0; i < 200000; ++i) {
        double value = 0.0;
        // Even iterations reinterpret random 64-bit patterns, which reach subnormals and extreme
        // exponents, and skip infinities and NaNs. Odd iterations take 10 raised to a uniform
        // exponent in [-30, 30) with a random sign, which places many values near the 1e-5 and
        // 1e16 layout thresholds.
        if (i % 2 == 0) {
            std::uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
            if (!std::isfinite(value)) {
                continue;
            }
        } else {
            value = std::pow(10.0, exponent(random)) * ((random() & 1) != 0 ? -1.0 : 1.0);
        }
        const std::string text = format_json_double(value);
        // The first check is exactness: strtod must recover the same double from the text.
        ASSERT_EQ(std::strtod(text.c_str(), nullptr), value) << text;

        // Same digits as the shortest round trip, leading and trailing zeros aside.
        std::string digits;
        // When e is npos the number is plain, and substr(0, npos) takes the whole text.
        const std::size_t e = text.find('e');
        for (char c : text.substr(0, e)) {
            if (c >= '0' && c <= '9') {
                digits += c;
            }
        }
        // Leading zeros of a small plain number are dropped, for example "0.00001" gives digits
        // "000001" and then "1". The min keeps the erase in range when every digit is zero.
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
        while (!digits.empty() && digits.back() == '0') {
            digits.pop_back();
        }
        std::string expected = shortest_digits(value);
        // At least one digit is kept. Zero is then cleared because its text "0.0" strips down to
        // nothing.
        while (expected.size() > 1 && expected.back() == '0') {
            expected.pop_back();
        }
        if (value == 0.0) {
            expected.clear();
        }
        ASSERT_EQ(digits, expected) << text;

        const double magnitude = std::abs(value);
        // The same thresholds as the layout rules, for example 1.5e-7 and 1e16 must be scientific
        // while 1e-5 and 9999999999999998 must be plain.
        if (magnitude >= 1e16 || (magnitude < 1e-5 && magnitude != 0.0)) {
            ASSERT_NE(e, std::string::npos) << text;
            ASSERT_TRUE(text[e + 1] == '+' || text[e + 1] == '-') << text;
            // The first exponent digit is not zero, so "e+5" is allowed and "e+05" is not.
            ASSERT_NE(text[e + 2], '0') << text;
            // The point is absent exactly when there is a single significant digit, as in "1e+16"
            // against "1.5e-7".
            ASSERT_EQ(text.find('.') == std::string::npos, expected.size() == 1) << text;
        } else {
            // Plain numbers carry a point with at least one digit after it, so "597.0" passes and
            // "597." fails.
            ASSERT_EQ(e, std::string::npos) << text;
            ASSERT_NE(text.find('.'), std::string::npos) << text;
            ASSERT_NE(text.back(), '.') << text;
        }
    }
}

// ----- reading: accepted forms

TEST(ConfigJsonRead, ExampleReadsBack) {
    // Reading the writer's exact output gives the example record back, so the reader and the
    // writer agree on every member form in kExample.
    EXPECT_EQ(parse(kExample), example_config());
}

TEST(ConfigJsonRead, VersionAloneIsTheDefaultRecord) {
    // Only version is required. Whitespace before and after the value, including CR and LF, is
    // skipped, and explicit nulls equal absent members.
    EXPECT_EQ(parse(R"({"version": 1})"), AppConfig{});
    EXPECT_EQ(parse(" \t\r\n{\"version\": 1, \"target_id\": null, \"reference_source\": null, "
                    "\"sizing\": null}\n\n"),
              AppConfig{});
    // The reader does not reject a version other than 1.
    EXPECT_EQ(parse(R"({"version": 7})").version, 7u);
}

TEST(ConfigJsonRead, SizingDefaults) {
    // Leaving members out gives strategy match_physical_size, alignment 2, no refresh, rotation
    // deg0 and no aspect ratio. The array form [597, 336] reads as dimensions.
    const AppConfig config = parse(sizing_with(""));
    ASSERT_TRUE(config.sizing.has_value());
    EXPECT_EQ(config.sizing->strategy, SizingStrategy::match_physical_size);
    EXPECT_EQ(config.sizing->alignment, 2u);
    EXPECT_FALSE(config.sizing->preferred_refresh_millihz.has_value());
    EXPECT_EQ(config.sizing->reference.rotation, Rotation::deg0);
    EXPECT_FALSE(config.sizing->reference.aspect_ratio.has_value());
    EXPECT_EQ(config.sizing->target.physical, PhysicalMeasurement(DimensionsMm{597, 336}));
    EXPECT_EQ(parse(sizing_with(R"(, "preferred_refresh_millihz": null)")), parse(sizing_with("")));
}

TEST(ConfigJsonRead, StrategyForms) {
    // Each strategy is accepted as its name, as an index 0 to 2, as a one-key object with null, or
    // as integer_scale carrying a max_scale object or a one-element array. Extra members next to
    // max_scale are accepted. All of these read as plain integer_scale and no max_scale is kept.
    const std::pair<const char*, SizingStrategy> cases[] = {
        {R"("match_physical_size")", SizingStrategy::match_physical_size},
        {R"("rounded_scale")", SizingStrategy::rounded_scale},
        {R"("integer_scale")", SizingStrategy::integer_scale},
        {"0", SizingStrategy::match_physical_size},
        {"1", SizingStrategy::rounded_scale},
        {"2", SizingStrategy::integer_scale},
        {R"({"rounded_scale": null})", SizingStrategy::rounded_scale},
        {R"({"integer_scale": null})", SizingStrategy::integer_scale},
        // Legacy forms, migrated in memory.
        {R"({"integer_scale": {"max_scale": 4}})", SizingStrategy::integer_scale},
        {R"({"integer_scale": {"max_scale": 1, "other": [1, {"x": 2}]}})",
         SizingStrategy::integer_scale},
        {R"({"integer_scale": {"max_scale": 8}})", SizingStrategy::integer_scale},
        {R"({"integer_scale": [4]})", SizingStrategy::integer_scale},
    };
    for (const auto& [strategy, expected] : cases) {
        const AppConfig config = parse(sizing_with(std::string(", \"strategy\": ") + strategy));
        ASSERT_TRUE(config.sizing.has_value()) << strategy;
        EXPECT_EQ(config.sizing->strategy, expected) << strategy;
    }
}

TEST(ConfigJsonRead, LegacyStrategyIsWrittenInTheCurrentForm) {
    // Once read, a legacy form is written back as the bare name, so saving a config rewrites it in
    // the current form.
    const AppConfig config =
        parse(sizing_with(R"(, "strategy": {"integer_scale": {"max_scale": 4}})"));
    EXPECT_NE(config_to_pretty_json(config).find("\"strategy\": \"integer_scale\""),
              std::string::npos);
}

TEST(ConfigJsonRead, EnumerationAndMeasurementForms) {
    // Enumerations also read as one-key objects: {"manual": null} and {"display": ""}, and an
    // empty display name is accepted.
    EXPECT_EQ(parse(R"({"version": 1, "reference_source": {"manual": null}})").reference_source,
              ReferenceSource::manual());
    EXPECT_EQ(parse(R"({"version": 1, "reference_source": {"display": ""}})").reference_source,
              ReferenceSource::display(""));

    // Sizing as an array of five: reference, target, strategy, alignment, refresh. Each geometry
    // may be an object or an array of four. Rotation may be a one-key object with null. Unknown
    // members inside a dimensions_mm object, such as "note" and "more", are skipped, unlike
    // unknown record fields. The integer 600 reads as the double 600.0.
    const AppConfig rotated =
        parse(R"({"version": 1, "sizing": [{"native_pixels": {"width": 1, "height": 2},)"
              R"( "physical": {"diagonal_mm": 600}, "rotation": {"deg270": null}},)"
              R"( [[3, 4], {"dimensions_mm": {"width": 597, "height": 336, "note": "x",)"
              R"( "more": {"note": 1}}}, [16, 9], "deg90"], "integer_scale", 8, 60000]})");
    ASSERT_TRUE(rotated.sizing.has_value());
    const SizingRequest& sizing = *rotated.sizing;
    EXPECT_EQ(sizing.reference.physical, PhysicalMeasurement(DiagonalMm{600.0}));
    EXPECT_EQ(sizing.reference.rotation, Rotation::deg270);
    EXPECT_EQ(sizing.target.native_pixels, (PixelSize{3, 4}));
    EXPECT_EQ(sizing.target.physical, PhysicalMeasurement(DimensionsMm{597, 336}));
    EXPECT_EQ(sizing.target.aspect_ratio, (AspectRatio{16, 9}));
    EXPECT_EQ(sizing.target.rotation, Rotation::deg90);
    EXPECT_EQ(sizing.strategy, SizingStrategy::integer_scale);
    EXPECT_EQ(sizing.alignment, 8u);
    EXPECT_EQ(sizing.preferred_refresh_millihz, 60000u);
}

TEST(ConfigJsonRead, ArrayFormTakesDefaultsAtTheEnd) {
    AppConfig expected;
    expected.reference_source = ReferenceSource::manual();
    // The record array is [version, target_id, reference_source, sizing]. Later elements may be
    // left off and take their defaults, but [] fails because version is required.
    EXPECT_EQ(parse(R"([1, null, "manual"])"), expected);
    EXPECT_EQ(parse("[1]"), AppConfig{});
    // A sizing the later check rejects still reads.
    EXPECT_EQ(parse(sizing_with(R"(, "alignment": 3)")).sizing->alignment, 3u);
    EXPECT_EQ(parse(R"({"version": 1, "target_id": "a\u00e9\ud83d\ude00\n"})").target_id,
              "a\xC3\xA9\xF0\x9F\x98\x80\n");
    // The integer -0 is read as 0, while -1 is rejected as out of range for u32.
    EXPECT_EQ(parse(R"({"version": -0})").version, 0u);
}

// ----- reading: problems and where they are reported

struct ProblemCase {
    // The exact message config_from_json must report.
    std::string text;
    std::string message;
    // The text up to where reading stopped ends with this fragment (its first occurrence).
    std::string fault;
};

// Single-line ASCII texts: the column is the number of characters up to the fault's end.
void expect_problems(const std::vector<ProblemCase>& cases) {
    // The expected column is where the fault's first occurrence ends. A fault must therefore be
    // long enough to be unique, for example R"(1, "version")" for a duplicate key rather than
    // "version", which first occurs at the first key.
    for (const ProblemCase& c : cases) {
        const JsonProblem problem = problem_of(c.text);
        EXPECT_EQ(problem.message, c.message) << c.text;
        const std::size_t at = c.text.find(c.fault);
        ASSERT_NE(at, std::string::npos) << c.fault;
        // Every case here is a single line, so the line number is always 1.
        EXPECT_EQ(problem.line, 1u) << c.text;
        EXPECT_EQ(problem.column, at + c.fault.size()) << c.text << "\nfault: " << c.fault;
    }
}

TEST(ConfigJsonProblems, RecordMapping) {
    // Unknown and duplicate keys are reported at the end of the key, and a missing field at the
    // closing brace. A wrong value is reported at its last character, but a map or a sequence is
    // reported at its opening bracket. Integral decimals and exponents such as 1.0 and 3e0 count
    // as floating point. 4294967296 is an invalid u32 value, while a number beyond 64 bits is read
    // as floating point. The unit variant "display" lacks its name, and {} or two keys break the
    // one-key rule.
    expect_problems({
        {R"({"version": 1, "extra": 0})",
         "unknown field `extra`, expected one of `version`, `target_id`, `reference_source`, "
         "`sizing`",
         R"("extra")"},
        {R"({"version": 1, "version": 1})", "duplicate field `version`", R"(1, "version")"},
        {R"({"target_id": null})", "missing field `version`", "}"},
        {"{}", "missing field `version`", "}"},
        {"[]", "invalid length 0, expected struct AppConfig with 4 elements", "]"},
        {"[1, null, null, null, 5]", "invalid length 5, expected struct AppConfig with 4 elements",
         "5"},
        {"5", "invalid type: integer `5`, expected struct AppConfig", "5"},
        {R"("x")", "invalid type: string \"x\", expected struct AppConfig", R"("x")"},
        {R"({"version": 1.0})", "invalid type: floating point `1.0`, expected u32", "1.0"},
        {R"({"version": 3e0})", "invalid type: floating point `3.0`, expected u32", "3e0"},
        {R"({"version": -1})", "invalid value: integer `-1`, expected u32", "-1"},
        {R"({"version": 4294967296})", "invalid value: integer `4294967296`, expected u32",
         "4294967296"},
        {R"({"version": 18446744073709551616})",
         "invalid type: floating point `18446744073709551616.0`, expected u32",
         "18446744073709551616"},
        {R"({"version": "1"})", "invalid type: string \"1\", expected u32", R"("1")"},
        {R"({"version": null})", "invalid type: null, expected u32", "null"},
        {R"({"version": true})", "invalid type: boolean `true`, expected u32", "true"},
        {R"({"version": [1]})", "invalid type: sequence, expected u32", "["},
        {R"({"version": {}})", "invalid type: map, expected u32", ": {"},
        {R"({"version": 1, "target_id": 5})", "invalid type: integer `5`, expected a string", "5"},
        {R"({"version": 1, "sizing": 5})",
         "invalid type: integer `5`, expected struct SizingRequest", "5"},
        {R"({"version": 1, "reference_source": "display"})",
         "invalid type: unit variant, expected newtype variant", R"("display")"},
        {R"({"version": 1, "reference_source": "auto"})",
         "unknown variant `auto`, expected `display` or `manual`", R"("auto")"},
        {R"({"version": 1, "reference_source": {"screen": "x"}})",
         "unknown variant `screen`, expected `display` or `manual`", R"("screen")"},
        {R"({"version": 1, "reference_source": {"display": 5}})",
         "invalid type: integer `5`, expected a string", "5"},
        {R"({"version": 1, "reference_source": {"manual": 5}})",
         "invalid type: integer `5`, expected unit", "5"},
        {R"({"version": 1, "reference_source": {"manual": null, "display": "x"}})",
         "expected an object with a single key for enum ReferenceSource", R"("display")"},
        {R"({"version": 1, "reference_source": {}})",
         "expected an object with a single key for enum ReferenceSource", "{}"},
        {R"({"version": 1, "reference_source": 1})",
         "invalid type: integer `1`, expected enum ReferenceSource", R"("reference_source": 1)"},
    });
}

TEST(ConfigJsonProblems, SizingMapping) {
    const std::string head = sizing_with("");
    // Dropping the final "}}" leaves the text inside the sizing object, and the lambda closes both
    // objects again after the added members.
    const std::string prefix = head.substr(0, head.size() - 2);  // inside the sizing object
    const auto at = [&](const std::string& extra) { return prefix + extra + "}}"; };
    // Too few array elements are reported at the closing bracket and the first element beyond the
    // expected count at that element. A geometry array of two elements (pixels and physical)
    // passes, while one element fails, as does a sizing array with only a reference. Duplicate
    // keys are caught even inside skipped dimensions_mm members. Bare "diagonal_mm" and
    // "dimensions_mm" are unit variants where newtype and struct variants are expected.
    expect_problems({
        {at(R"(, "alignment": 8.0)"), "invalid type: floating point `8.0`, expected u32", "8.0"},
        {at(R"(, "alignment": -8)"), "invalid value: integer `-8`, expected u32", "-8"},
        {at(R"(, "scale": 1)"),
         "unknown field `scale`, expected one of `reference`, `target`, `strategy`, `alignment`, "
         "`preferred_refresh_millihz`",
         R"("scale")"},
        {at(R"(, "target": 1)"), "duplicate field `target`", R"(336]}}, "target")"},
        {at(R"(, "preferred_refresh_millihz": "60")"), "invalid type: string \"60\", expected u32",
         R"("60")"},
        {R"({"version": 1, "sizing": {"reference": {}}})", "missing field `native_pixels`", "{}"},
        {R"({"version": 1, "sizing": {"target": 1}})",
         "invalid type: integer `1`, expected struct DisplayGeometry", R"("target": 1)"},
        {R"({"version": 1, "sizing": [[[1, 1], {"diagonal_mm": 600}]]})",
         "invalid length 1, expected struct SizingRequest with 5 elements", "]]"},
        {R"({"version": 1, "sizing": [[[1, 1]]]})",
         "invalid length 1, expected struct DisplayGeometry with 4 elements", "]]"},
        {R"({"version": 1, "sizing": [[[1]]]})",
         "invalid length 1, expected struct PixelSize with 2 elements", "[1]"},
        {R"({"version": 1, "sizing": [[[1, 2, 3]]]})",
         "invalid length 3, expected struct PixelSize with 2 elements", "3"},
        {R"({"version": 1, "sizing": {"reference": {"native_pixels": {"width": 1, "depth": 2}}}})",
         "unknown field `depth`, expected `width` or `height`", R"("depth")"},
        {R"({"version": 1, "sizing": {"reference": {"native_pixels": {"width": 1}}}})",
         "missing field `height`", "1}"},
        {R"({"version": 1, "sizing": {"reference": {"aspect_ratio": true}}})",
         "invalid type: boolean `true`, expected struct AspectRatio", "true"},
        {R"({"version": 1, "sizing": {"reference": {"aspect_ratio": [16]}}})",
         "invalid length 1, expected struct AspectRatio with 2 elements", "[16]"},
        {R"({"version": 1, "sizing": {"reference": {"colour": 1}}})",
         "unknown field `colour`, expected one of `native_pixels`, `physical`, `aspect_ratio`, "
         "`rotation`",
         R"("colour")"},
        {R"({"version": 1, "sizing": {"reference": {"rotation": 1}}})",
         "invalid type: integer `1`, expected enum Rotation", R"("rotation": 1)"},
        {R"({"version": 1, "sizing": {"reference": {"rotation": null}}})",
         "invalid type: null, expected enum Rotation", "null"},
        {R"({"version": 1, "sizing": {"reference": {"rotation": "deg45"}}})",
         "unknown variant `deg45`, expected one of `deg0`, `deg90`, `deg180`, `deg270`",
         R"("deg45")"},
        {R"({"version": 1, "sizing": {"reference": {"rotation": {"deg0": 1}}}})",
         "invalid type: integer `1`, expected unit", R"("deg0": 1)"},
        {R"({"version": 1, "sizing": {"reference": {"physical": "diagonal_mm"}}})",
         "invalid type: unit variant, expected newtype variant", R"("diagonal_mm")"},
        {R"({"version": 1, "sizing": {"reference": {"physical": "dimensions_mm"}}})",
         "invalid type: unit variant, expected struct variant", R"("dimensions_mm")"},
        {R"({"version": 1, "sizing": {"reference": {"physical": {"radius_mm": 1}}}})",
         "unknown variant `radius_mm`, expected `dimensions_mm` or `diagonal_mm`",
         R"("radius_mm")"},
        {R"({"version": 1, "sizing": {"reference": {"physical": {"diagonal_mm": "x"}}}})",
         "invalid type: string \"x\", expected f64", R"("x")"},
        {R"({"version": 1, "sizing": {"reference": {"physical": {"dimensions_mm": 5}}}})",
         "invalid type: integer `5`, expected struct variant PhysicalMeasurement::DimensionsMm",
         "5"},
        {R"({"version": 1, "sizing": {"reference": {"physical": {"dimensions_mm": [597]}}}})",
         "invalid length 1, expected struct variant PhysicalMeasurement::DimensionsMm with 2 "
         "elements",
         "[597]"},
        {R"({"version": 1, "sizing": {"reference": {"physical": {"dimensions_mm": {"width": 1}}}}})",
         "missing field `height`", "1}"},
        {R"({"version": 1, "sizing": {"reference": {"physical": {"dimensions_mm": {"note": 1, "note": 2}}}}})",
         "duplicate field `note`", R"(1, "note")"},
        {R"({"version": 1, "sizing": {"reference": {"physical": {"dimensions_mm": {"n": {"a": 1, "a": 2}}}}}})",
         "duplicate field `a`", R"(1, "a")"},
        {R"({"version": 1, "sizing": {"reference": {"physical": {"diagonal_mm": 1, "diagonal_mm": 2}}}})",
         "expected an object with a single key for enum PhysicalMeasurement",
         R"(1, "diagonal_mm")"},
        {R"({"version": 1, "sizing": {"reference": {"physical": null}}})",
         "invalid type: null, expected enum PhysicalMeasurement", "null"},
    });
}

TEST(ConfigJsonProblems, StrategyMatchesNeitherForm) {
    // A strategy value that fits none of the accepted forms gives the untagged message. A legacy
    // max_scale outside 1 to 8 gives the range message, in both the object and the array form. 300
    // gives the untagged message, whereas 9, 0 and 255 give the range message.
    const std::string untagged = "data did not match any variant of untagged enum Compatible";
    const std::string legacy = "legacy max_scale must be between 1 and 8";
    const std::pair<const char*, const std::string*> cases[] = {
        {"3", &untagged},
        {"-1", &untagged},
        {"1.0", &untagged},
        {R"("Rounded")", &untagged},
        {"null", &untagged},
        {"[]", &untagged},
        {R"({"rounded_scale": 1})", &untagged},
        {R"({"rounded_scale": null, "integer_scale": null})", &untagged},
        {R"({"integer_scale": {"max_scale": 300}})", &untagged},
        {R"({"integer_scale": {}})", &untagged},
        {R"({"integer_scale": {"max_scale": 2, "max_scale": 2}})", &untagged},
        {R"({"integer_scale": {"max_scale": 2, "x": [{"a": 1, "a": 1}]}})", &untagged},
        {R"({"integer_scale": {"max_scale": "4"}})", &untagged},
        {R"({"integer_scale": [4, 5]})", &untagged},
        {R"({"integer_scale": []})", &untagged},
        {R"({"rounded_scale": {"max_scale": 4}})", &untagged},
        {R"({"integer_scale": {"max_scale": 9}})", &legacy},
        {R"({"integer_scale": {"max_scale": 0}})", &legacy},
        {R"({"integer_scale": [255]})", &legacy},
    };
    const std::string head = sizing_with("");
    const std::string prefix = head.substr(0, head.size() - 2) + ", \"strategy\": ";
    for (const auto& [strategy, message] : cases) {
        // Reported once the whole value is read: at its last character.
        const std::string text = prefix + strategy + "}}";
        const JsonProblem problem = problem_of(text);
        EXPECT_EQ(problem.message, *message) << strategy;
        // The column is the value's last character: the prefix length plus the length of the
        // strategy text.
        EXPECT_EQ(problem.column, prefix.size() + std::strlen(strategy)) << strategy;
    }
}

TEST(ConfigJsonProblems, PositionsCountLinesAndCharacters) {
    std::string text = kExample;
    // The target's rotation stands on line 31, the target's physical height on line 24.
    const std::string rotation = "\"rotation\": \"deg0\"";
    // rfind picks the last rotation in the text, which is the target's. Column 25 is six spaces,
    // the 12-character key part and the 7-character "deg45".
    text.replace(text.rfind(rotation), rotation.size(), "\"rotation\": \"deg45\"");
    EXPECT_EQ(problem_of(text),
              (JsonProblem{"unknown variant `deg45`, expected one of `deg0`, `deg90`, `deg180`, "
                           "`deg270`",
                           31, 25}));

    text = kExample;
    // find locates the target's height, the only 336.0. Column 23 is ten spaces, the 10-character
    // "height": part and the three characters of "x".
    text.replace(text.find("336.0"), 5, "\"x\"");
    EXPECT_EQ(problem_of(text), (JsonProblem{"invalid type: string \"x\", expected f64", 24, 23}));

    // Columns count characters, not bytes.
    EXPECT_EQ(problem_of("{\"target_id\": \"\xC3\xA9\xE2\x80\xA6\", \"x\": 1}").column, 23u);
    // After a line feed nothing has been read on the new line yet.
    EXPECT_EQ(problem_of("{\"version\": 1,\n"), (JsonProblem{"unexpected end of input", 2, 0}));
}

TEST(ConfigJsonProblems, Syntax) {
    // The empty text reports column 0. In "01" the number ends after the 0, so the 1 is reported
    // as a missing comma. "1." is reported at the character after the point, and "tru" at the '}'
    // that cuts the literal short. A line comment is an unexpected character.
    expect_problems({
        {"", "unexpected end of input", ""},
        {R"({"version": 1} x)", "trailing characters after the JSON value", "x"},
        {R"({"version": 1}{})", "trailing characters after the JSON value", "}{"},
        {R"({"version": 1 "target_id": null})", "expected `,` or `}` after an object member",
         R"("target_id")"},
        {R"([1 2])", "expected `,` or `]` after an array element", "2"},
        {R"({"version" 1})", "expected `:` after an object key", "1"},
        {R"({"version": 1, })", "expected a string as object key", "}"},
        {R"([1, ])", "expected a JSON value", "]"},
        {R"({"version": tru})", "unexpected character", "tru}"},
        {R"({"version": 01})", "expected `,` or `}` after an object member", "01"},
        {R"({"version": 1.})", "invalid number", "1.}"},
        {R"({"version": 1, "target_id": "abc)", "unterminated string", "abc"},
        {"{\"version\": 1, \"target_id\": \"a\tb\"}", "control character in string must be escaped",
         "a\t"},
        {R"({"version": 1, "target_id": "\x"})", "invalid escape in string", R"(\x)"},
        {R"({"version": 1, "target_id": "\ud800"})", "unpaired surrogate in string", R"(\ud800")"},
        {"{\"version\": 1, \"target_id\": \"\xFF\"}", "invalid UTF-8 in string", "\xFF"},
        {R"({"version": 1, "sizing": {"reference": {"physical": {"diagonal_mm": 1e400}}}})",
         "number out of range", "1e400"},
        {"{\"version\": 1 // note\n}", "unexpected character", "/"},
    });
    EXPECT_EQ(problem_of(" \n "), (JsonProblem{"unexpected end of input", 2, 1}));
    // A UTF-8 byte order mark is rejected at column 1 because its three bytes count as one
    // character.
    EXPECT_EQ(problem_of("\xEF\xBB\xBF{\"version\": 1}"),
              (JsonProblem{"unexpected byte order mark", 1, 1}));
}

// The parser reads a NUL byte outside a string as the end of the text; the text goes on, so
// wherever the grammar has no place for it the NUL is a problem at its own position.
TEST(ConfigJsonProblems, NulByteOutsideTheGrammar) {
    using namespace std::string_literals;
    // In each case the fault ends at the NUL, whose own column is where the problem is reported.
    // Inside a string a NUL is a control character that needs escaping.
    expect_problems({
        {"{\"version\": 1}\0"s, "trailing characters after the JSON value", "}\0"s},
        {"{\"version\": 1}\0 {\"x\": 1}"s, "trailing characters after the JSON value", "}\0"s},
        {"{\"version\": 1} \t\r \0\0"s, "trailing characters after the JSON value", " \0"s},
        {"{\"version\": 1\0}"s, "unexpected character", "1\0"s},
        {"{\"version\":\0 1}"s, "unexpected character", ":\0"s},
        {"{\"version\": 1,\0 \"target_id\": null}"s, "unexpected character", ",\0"s},
        {"{\"version\": 1, \"target_id\": nu\0ll}"s, "unexpected character", "nu\0"s},
        {"\0{\"version\": 1}"s, "unexpected character", "\0"s},
        {"{\"version\": 1, \"target_id\": \"a\0b\"}"s,
         "control character in string must be escaped", "a\0"s},
    });
    // On a later line the column counts from that line's start.
    EXPECT_EQ(problem_of("{\"version\": 1}\n\0"s),
              (JsonProblem{"trailing characters after the JSON value", 2, 1}));
}

TEST(ConfigJsonProblems, KeyNamesInMessagesHaveTheirControlCharactersEscaped) {
    expect_problems({
        {"{\"version\": 1, \"a\\u001b[2Jb\": 0}",
         "unknown field `a\\u{1b}[2Jb`, expected one of `version`, `target_id`, "
         "`reference_source`, `sizing`",
         "b\""},
        {"{\"version\": 1, \"reference_source\": {\"\\u0007\": 0}}",
         "unknown variant `\\u{7}`, expected `display` or `manual`", "\\u0007\""},
        {"{\"version\": 1, \"sizing\": {\"reference\": {\"physical\": {\"dimensions_mm\": "
         "{\"\\n\": 1, \"\\n\": 2}}}}}",
         "duplicate field `\\n`", "1, \"\\n\""},
    });
    // Printable names stay as they are, non-ASCII included.
    EXPECT_EQ(problem_of("{\"version\": 1, \"M\xC3\xBCller \xE6\x98\xBE\": 0}").message,
              "unknown field `M\xC3\xBCller \xE6\x98\xBE`, expected one of `version`, "
              "`target_id`, `reference_source`, `sizing`");
}

TEST(ConfigJsonProblems, NestingIsCapped) {
    // The strategy takes any value before it is matched, so only the cap stops this text.
    const std::string head = sizing_with("");
    const std::string prefix = head.substr(0, head.size() - 2) + ", \"strategy\": ";
    // The record and sizing objects add two levels above the brackets. 62 brackets stay within the
    // limit and fail only as an unmatched strategy, 63 go past it, and 100000 shows the cap
    // stopping a very deep text before it is matched.
    for (std::size_t brackets : {62u, 63u, 100000u}) {
        const std::string text =
            prefix + std::string(brackets, '[') + std::string(brackets, ']') + "}}";
        auto parsed = config_from_json(text);
        // Depths up to kMaxJsonNesting, the record and sizing objects included, are read in full.
        if (brackets <= kMaxJsonNesting - 2) {
            ASSERT_FALSE(parsed.has_value());
            EXPECT_EQ(parsed.error().message,
                      "data did not match any variant of untagged enum Compatible");
        } else {
            ASSERT_FALSE(parsed.has_value());
            EXPECT_EQ(parsed.error().message, "nesting deeper than 64 levels");
            // Stopped at the first bracket beyond the limit (two objects enclose them).
            EXPECT_EQ(parsed.error().column, prefix.size() + kMaxJsonNesting - 1);
        }
    }
}

TEST(JsonProblem, DisplayAddsThePosition) {
    // display() appends " at line L column C" to the message, so a user sees where reading
    // stopped.
    EXPECT_EQ((JsonProblem{"missing field `version`", 3, 7}).display(),
              "missing field `version` at line 3 column 7");
}

}  // namespace
}  // namespace zarn
