#include "dockui/images/image_url_options.h"

#include <google/protobuf/text_format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace dockui::images {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::set<int> FlagsSet(const SignatureFlags& flags) {
  std::set<int> set;
  for (int i = 0; i < kImageUrlOptionCount; ++i) {
    if (flags[static_cast<size_t>(i)]) set.insert(i);
  }
  return set;
}

// The record in protobuf text form; `size` may be absent.
bool ParseRecord(const std::string& text, ImageUrlOptions* options) {
  google::protobuf::TextFormat::Parser parser;
  parser.AllowPartialMessage(true);
  return parser.ParseFromString(text, options);
}

// --- The record ------------------------------------------------------------

TEST(ImageUrlOptionsRecord, NewRecordIsEmptyMergeAndCloneKeepValues) {
  ImageUrlOptions options = CreateImageUrlOptions();
  EXPECT_EQ(options.ByteSizeLong(), 0u);
  EXPECT_FALSE(options.has_width());
  EXPECT_EQ(options.width(), 0);

  options.set_width(10);
  options.set_height(20);
  ImageUrlOptions other;
  other.set_width(30);
  MergeImageUrlOptions(options, other);
  EXPECT_EQ(options.width(), 30);
  EXPECT_EQ(options.height(), 20);

  ImageUrlOptions copy = CloneImageUrlOptions(options);
  copy.set_height(99);
  EXPECT_EQ(options.height(), 20);
  EXPECT_EQ(copy.width(), 30);
}

TEST(ImageUrlOptionsRecord, CheckedSettersRefuseOutOfRangeAndKeepTheField) {
  ImageUrlOptions options;
  options.set_width(5);
  EXPECT_THROW(SetInt32Option(options, "width", int64_t{1} << 31), toolkit::ArgumentError);
  EXPECT_THROW(SetInt32Option(options, "width", -(int64_t{1} << 31) - 1), toolkit::ArgumentError);
  EXPECT_EQ(options.width(), 5);
  SetInt32Option(options, "width", -(int64_t{1} << 31));
  EXPECT_EQ(options.width(), std::numeric_limits<int32_t>::min());

  options.set_pitch_degrees(1.5f);
  EXPECT_THROW(SetFloatOption(options, "pitch_degrees", 3.5e38), toolkit::ArgumentError);
  EXPECT_THROW(SetFloatOption(options, "pitch_degrees", -1e300), toolkit::ArgumentError);
  EXPECT_EQ(options.pitch_degrees(), 1.5f);
  SetFloatOption(options, "pitch_degrees", std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isinf(options.pitch_degrees()));
  SetFloatOption(options, "pitch_degrees", std::nan(""));
  EXPECT_TRUE(std::isnan(options.pitch_degrees()));
  SetFloatOption(options, "pitch_degrees", 3.4028234663852886e38);
  EXPECT_EQ(options.pitch_degrees(), std::numeric_limits<float>::max());

  EXPECT_THROW(SetInt32Option(options, "crop", 1), toolkit::ArgumentError);
  EXPECT_THROW(SetFloatOption(options, "no_such_field", 1), toolkit::ArgumentError);
}

TEST(ImageUrlOptionsRecord, OptionTypeText) {
  EXPECT_EQ(OptionTypeText(OptionType::kBool), "_OptionType.Bool");
  EXPECT_EQ(OptionTypeText(OptionType::kBase64), "_OptionType.Base64");
  EXPECT_EQ(OptionTypeText(OptionType::kInt64), "_OptionType.Int64");
}

// --- Parsing ---------------------------------------------------------------

struct ParseCase {
  std::string input;
  std::string fields;  // the record in protobuf text form
  std::set<int> flags;
};

TEST(ImageUrlOptionsParse, AcceptedStrings) {
  const std::vector<ParseCase> cases = {
      {"", "", {}},
      {"s100", "size: 100", {}},
      {"S100", "size: 100", {0}},
      {"s", "stretch: true", {}},
      {"h", "html: true", {}},
      {"h50", "height: 50", {}},
      {"o", "overlay: true", {}},
      {"a5", "select_frame_number: 5", {}},
      {"w100-h200", "width: 100 height: 200", {}},
      {"pi-12.5", "pitch_degrees: -12.5", {}},
      {"pi.5e1", "pitch_degrees: 5", {}},
      {"Rwu", "request_webp_unless_maybe_transparent: true", {51}},
      {"Nt0abc", "versioned_token: \"abc\"", {39}},
      {"c0xff000000", "border_color: -16777216", {}},
      {"c0xFF0000001234", "border_color: -16777216", {}},
      {"bc0x000000ff", "background_color: 255", {}},
      {"oAAAAAAAAAAE", "object_id: 1", {}},
      {"jAAAAAAAAAAE=", "frame_id: 1", {}},
      // Twelve unpadded characters decode to nine bytes; the ninth is ignored.
      {"jAAAAAAAAAAEA", "frame_id: 1", {}},
      {"iv123", "image_version: 123", {}},
      {"s100-S200", "size: 200", {0}},
      {"S100-s200", "size: 200", {}},
      {"ckm-Ckm", "dummy_cache_key_modifier: true", {98}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    ParsedImageUrlOptions parsed = parseImageUrlOptions(c.input);
    EXPECT_EQ(parsed.options.ShortDebugString(), c.fields);
    EXPECT_EQ(FlagsSet(parsed.signatureFlags), c.flags);
  }
}

enum class Kind { kInvalid, kArgument, kRange };

struct ErrorCase {
  std::string input;
  Kind kind;
  std::string message;
  std::string cause;  // prefix of the cause's message; "" for none
};

TEST(ImageUrlOptionsParse, RefusedStrings) {
  const std::string kValue = "Option value could not be parsed: ";
  const std::vector<ErrorCase> cases = {
      {"s100-", Kind::kInvalid, "Option string must not contain empty tokens: s100-", ""},
      {"-s100", Kind::kInvalid, "Option string must not contain empty tokens: -s100", ""},
      {"w1--h2", Kind::kInvalid, "Option string must not contain empty tokens: w1--h2", ""},
      {"123", Kind::kInvalid, "Unrecognized url option: 123", ""},
      {"w1-_y", Kind::kInvalid, "Unrecognized url option: _y", ""},
      {"zz9", Kind::kInvalid, kValue + "[zz9]", "Invalid integer: z9"},
      {"pi1.5-2", Kind::kInvalid, kValue + "[pi1.5]-2", "Invalid double: 1.5-2"},
      {"w1-RWU-h2", Kind::kInvalid, kValue + "w1-[RWU]-h2", "Invalid integer: WU"},
      {"c0xfff", Kind::kInvalid, kValue + "[c0xfff]", "Hex text must have an even number of digits"},
      {"bc0X00000000", Kind::kInvalid, kValue + "[bc0X00000000]",
       "Expected hex number to start with 0x. Found: 0X00000000"},
      {"bc0x", Kind::kInvalid, kValue + "[bc0x]", "Expected hex number to start with 0x. Found: 0x"},
      {"bc0x0000000g", Kind::kInvalid, kValue + "[bc0x0000000g]", "Invalid hex digit"},
      {"ftrue", Kind::kInvalid, kValue + "[ftrue]", "Boolean value should be empty. Found instead: rue"},
      {"r-90", Kind::kInvalid, "Unrecognized url option: 90", ""},
      {"f", Kind::kInvalid, kValue + "[f]", "String option must not be empty"},
      {"dvx", Kind::kInvalid, kValue + "[dvx]", "Boolean value should be empty. Found instead: x"},
      {"jAAAA", Kind::kInvalid, kValue + "[jAAAA]",
       "Fixed length base 64 encoded number must have a padded length of 12. Found: <AAAA>"},
      {"jAAAAAAAAA!E", Kind::kInvalid, kValue + "[jAAAAAAAAA!E]", "Invalid base 64 text"},
      {"pinan", Kind::kInvalid, kValue + "[pinan]", "Invalid double"},
      {"piinfinity", Kind::kInvalid, kValue + "[piinfinity]", "Invalid double"},
      {"iv-5", Kind::kInvalid, kValue + "[iv]-5", "Invalid 64-bit integer: "},
      {"iv9223372036854775808", Kind::kInvalid, kValue + "[iv9223372036854775808]",
       "Invalid 64-bit integer"},
      {"w99999999999999999999", Kind::kInvalid, kValue + "[w99999999999999999999]", "Invalid integer"},
      {"w2147483648", Kind::kArgument, "", ""},
      {"pi1e39", Kind::kArgument, "", ""},
      {"c0xff", Kind::kRange, "", ""},
      {"oAAAAAAAAAA", Kind::kRange, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    try {
      parseImageUrlOptions(c.input);
      ADD_FAILURE() << "parsed";
    } catch (const InvalidOptionStringException& error) {
      ASSERT_EQ(c.kind, Kind::kInvalid) << error.toString();
      EXPECT_EQ(error.message(), c.message);
      if (c.cause.empty()) {
        EXPECT_FALSE(error.cause().has_value());
        EXPECT_EQ(error.toString(), c.message);
      } else {
        ASSERT_TRUE(error.cause().has_value());
        EXPECT_THAT(error.cause()->message(), StartsWith(c.cause));
        EXPECT_EQ(error.toString(), c.message + "\nCause: FormatException: " + error.cause()->message());
      }
    } catch (const toolkit::RangeError& error) {
      EXPECT_EQ(c.kind, Kind::kRange) << error.toString();
    } catch (const toolkit::ArgumentError& error) {
      EXPECT_EQ(c.kind, Kind::kArgument) << error.toString();
    }
  }
}

TEST(ImageUrlOptionsParse, InvalidOptionStringIsNoFormatError) {
  try {
    parseImageUrlOptions("123");
    FAIL();
  } catch (const toolkit::FormatException&) {
    FAIL() << "caught as a format error";
  } catch (const toolkit::Error& error) {
    EXPECT_EQ(error.kind(), toolkit::ErrorKind::kOther);
    EXPECT_EQ(error.typeName(), "InvalidOptionStringException");
  }
}

TEST(ImageUrlOptionsParse, Base64Continuation) {
  // 0xfbff... encodes with "-" in URL-safe base64.
  ImageUrlOptions options;
  options.set_object_id(0xfbffffffffffffffull);
  ParsedImageUrlOptions written{options, {}};
  written.signatureFlags[15] = true;
  std::string text = written.format();
  ASSERT_THAT(text, HasSubstr("-"));
  ASSERT_EQ(text, "O-_________8");

  // The upper-case key joins the value back.
  auto parsed = parseImageUrlOptions(text + "-w5");
  EXPECT_EQ(parsed.options.object_id(), 0xfbffffffffffffffull);
  EXPECT_EQ(parsed.options.width(), 5);
  EXPECT_EQ(FlagsSet(parsed.signatureFlags), std::set<int>{15});

  // After a lower-case key only the text before "-" is the value: "o" then
  // takes its Bool meaning and fails, and the rest is never reached.
  try {
    parseImageUrlOptions("o-_________8");
    FAIL();
  } catch (const InvalidOptionStringException& error) {
    EXPECT_EQ(error.message(), "Unrecognized url option: _________8");
  }

  // Greedy joining of further options; when the joined value fails the tokens
  // are given back and the Bool meaning takes the key's own token.
  parsed = parseImageUrlOptions("O-w1-h2");
  EXPECT_EQ(parsed.options.ShortDebugString(), "width: 1 height: 2 overlay: true");
  EXPECT_EQ(FlagsSet(parsed.signatureFlags), std::set<int>{44});
}

// --- Formatting ------------------------------------------------------------

TEST(ImageUrlOptionsFormat, FormatOrderAndValueTexts) {
  struct Case {
    std::string fields;  // text form of the record
    std::set<int> flags;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", {}, ""},
      {"width: 200 height: 100", {}, "w200-h100"},
      {"width: 200 height: 100", {1}, "W200-h100"},
      {"size: 100 stretch: true", {}, "s100-s"},
      {"stretch: false", {}, ""},
      {"background_color: 255", {}, "bc0x000000ff"},
      {"border_color: -16777216", {}, "c0xff000000"},
      {"pitch_degrees: -12.5", {}, "pi-12.5"},
      {"yaw_degrees: 90", {}, "ya90.0"},
      {"roll_degrees: 1e-7", {}, "ro1e-7"},
      {"rotate: -90", {}, "r-90"},
      {"object_id: 1", {}, "oAAAAAAAAAAE"},
      {"versioned_token: \"x\" dummy_cache_key_modifier: true", {39, 98}, "Nt0x-Ckm"},
      {"image_filter: \"\"", {}, "f"},
      {"video_begin: -3 image_version: 7", {}, "vb-3-iv7"},
      {"width: 1", {0, 2}, "w1"},  // flags of absent fields are ignored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    ParsedImageUrlOptions parsed;
    ASSERT_TRUE(ParseRecord(c.fields, &parsed.options));
    for (int flag : c.flags) parsed.signatureFlags[static_cast<size_t>(flag)] = true;
    EXPECT_EQ(parsed.format(), c.expected);
  }
}

TEST(ImageUrlOptionsFormat, ParseThenFormat) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"h50-s100-w20", "s100-w20-h50"},
      {"pi-12.5", "pi-12.5"},
      {"Rwu-S5-c0xff000000", "S5-Rwu-c0xff000000"},
      {"j__________8", "j__________8"},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(parseImageUrlOptions(input).format(), expected);
  }
}

TEST(ImageUrlOptionsFormat, StringsThatDoNotParseBack) {
  // Each record formats, but the text reads back differently or not at all.
  const std::vector<std::string> records = {
      "rotate: -90",                   // "-" read as a separator
      "image_version: -1",
      "image_filter: \"a-b\"",         // a String with "-"
      "image_filter: \"\"",            // the bare key
      "image_filter: \"oo\"",          // "fo" is a longer key
      "crop: false",                   // absent after parsing back
      "object_id: 18158513697557839871",  // base64 with "-", lower-case key
  };
  for (const auto& fields : records) {
    SCOPED_TRACE(fields);
    ParsedImageUrlOptions parsed;
    ASSERT_TRUE(ParseRecord(fields, &parsed.options));
    std::string text = parsed.format();
    bool same = false;
    try {
      same = parseImageUrlOptions(text).options.SerializePartialAsString() == parsed.options.SerializePartialAsString();
    } catch (const toolkit::Error&) {
    }
    EXPECT_FALSE(same) << text;
  }
}

TEST(ImageUrlOptionsFormat, MergeKeepsSignatureFlags) {
  auto parsed = parseImageUrlOptions("S100-W5");
  ImageUrlOptions update;
  update.set_width(448);
  update.set_height(250);
  parsed.mergeFrom(update);
  EXPECT_EQ(parsed.format(), "S100-W448-h250");
  EXPECT_TRUE(parsed.hasWidth());
  EXPECT_EQ(parsed.height(), 250);
}

// For random records restricted to values that round-trip, formatting then
// parsing gives the same record and formatting is stable.
TEST(ImageUrlOptionsFormat, RandomRecordsRoundTrip) {
  std::mt19937_64 random(7);
  const auto* descriptor = ImageUrlOptions::descriptor();
  const auto* reflection = ImageUrlOptions::GetReflection();
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint64_t>(n)); };
  for (int round = 0; round < 300; ++round) {
    ParsedImageUrlOptions parsed;
    for (int i = 0; i < descriptor->field_count(); ++i) {
      if (pick(4) != 0) continue;
      const auto* field = descriptor->field(i);
      using FD = google::protobuf::FieldDescriptor;
      const std::string& name = field->name();
      bool colour = name == "border_color" || name == "background_color" || name == "pad_color" ||
                    name == "substitution_color";
      switch (field->cpp_type()) {
        case FD::CPPTYPE_BOOL: reflection->SetBool(&parsed.options, field, true); break;
        case FD::CPPTYPE_INT32:
          reflection->SetInt32(&parsed.options, field,
                               colour ? static_cast<int32_t>(random()) : static_cast<int32_t>(random() >> 33));
          break;
        case FD::CPPTYPE_INT64:
          reflection->SetInt64(&parsed.options, field, static_cast<int64_t>(random() >> 1));
          break;
        case FD::CPPTYPE_UINT64: {
          // Only values whose base64 text holds no "-" round-trip under a
          // lower-case key.
          ParsedImageUrlOptions single;
          do {
            reflection->SetUInt64(&single.options, field, random());
          } while (single.format().find('-') != std::string::npos);
          reflection->SetUInt64(&parsed.options, field, reflection->GetUInt64(single.options, field));
          break;
        }
        case FD::CPPTYPE_FLOAT: {
          float value = static_cast<float>(random() % 100000) / 64.0f - (pick(2) ? 700.0f : 0.0f);
          reflection->SetFloat(&parsed.options, field, value);
          break;
        }
        case FD::CPPTYPE_STRING: {
          // Digits only: never "-" and never a longer key.
          reflection->SetString(&parsed.options, field, std::to_string(random() % 1000000));
          break;
        }
        default: break;
      }
    }
    for (int i = 0; i < kImageUrlOptionCount; ++i) {
      parsed.signatureFlags[static_cast<size_t>(i)] = pick(3) == 0;
    }
    // A signed bare "O" (overlay) would take the following tokens as an
    // object id whenever they make twelve base 64 characters.
    parsed.signatureFlags[44] = false;
    std::string text = parsed.format();
    SCOPED_TRACE(text);
    ParsedImageUrlOptions back = parseImageUrlOptions(text);
    EXPECT_EQ(back.options.SerializePartialAsString(), parsed.options.SerializePartialAsString());
    EXPECT_EQ(back.format(), text);
  }
}

// The angles are floats: each is written with the fewest digits that read
// back as the same float, so values that float cannot hold exactly keep the
// text they were given through a parse and a format.
TEST(ImageUrlOptionsFormat, FloatAnglesKeepTheirShortText) {
  struct Case {
    std::string text;
    float value;            // what the text reads as
    std::string formatted;  // when it differs from `text`
  };
  const std::vector<Case> cases = {
      {"pi0.1", 0.1f, ""},
      {"ya33.3", 33.3f, ""},
      {"ro-0.7", -0.7f, ""},
      {"fo1e-7", 1e-7f, ""},
      {"fo-2.5e-8", -2.5e-8f, ""},
      {"pi0.000001", 1e-6f, ""},
      {"ya0.3333333", 0.3333333f, ""},
      {"ro179.99", 179.99f, ""},
      {"pi123456.79", 123456.79f, ""},
      {"ya100000000000000000000.0", 1e20f, ""},
      {"ro1e+21", 1e21f, ""},
      // Floats whose shortest text would read back as another value are
      // written as the double that holds them: the largest float (its short
      // text "3.4028235e+38" is beyond it and refused) and a float whose short
      // text "7.038531e-26", read as a double first, rounds to its neighbour.
      {"fo3.4028234663852886e+38", std::numeric_limits<float>::max(), ""},
      {"ro-3.4028234663852886e+38", std::numeric_limits<float>::lowest(), ""},
      {"pi7.038530691851209e-26", 7.038531e-26f, ""},
      {"pi7.038531e-26", 7.0385313e-26f, "pi7.0385313e-26"},
      {"pi1e-45", std::numeric_limits<float>::denorm_min(), ""},
      {"ya1.1754944e-38", std::numeric_limits<float>::min(), ""},
      // More digits than a float holds: written as the float they read as.
      {"fo16777217.0", 16777216.0f, "fo16777216.0"},
      {"pi0.100000001", 0.1f, "pi0.1"},
      {"ya1.0e1", 10.0f, "ya10.0"},
  };
  const auto* reflection = ImageUrlOptions::GetReflection();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ParsedImageUrlOptions parsed = parseImageUrlOptions(c.text);
    std::vector<const google::protobuf::FieldDescriptor*> present;
    reflection->ListFields(parsed.options, &present);
    ASSERT_EQ(present.size(), 1u);
    EXPECT_EQ(reflection->GetFloat(parsed.options, present[0]), c.value);
    const std::string expected = c.formatted.empty() ? c.text : c.formatted;
    EXPECT_EQ(parsed.format(), expected);
    EXPECT_EQ(parseImageUrlOptions(expected).format(), expected);
  }
}

// Float values spread over the whole finite range, one bit pattern in every
// 32771 of both signs, each read back from its formatted text as the
// same float.
TEST(ImageUrlOptionsFormat, FloatsReadBackFromTheirText) {
  int checked = 0;
  for (uint64_t bits = 0; bits <= 0xffffffffULL; bits += 32771) {
    uint32_t pattern = static_cast<uint32_t>(bits);
    float value = 0;
    std::memcpy(&value, &pattern, sizeof value);
    if (!std::isfinite(value)) continue;
    ParsedImageUrlOptions parsed;
    parsed.options.set_yaw_degrees(value);
    std::string text = parsed.format();
    float back = parseImageUrlOptions(text).options.yaw_degrees();
    uint32_t backPattern = 0;
    std::memcpy(&backPattern, &back, sizeof back);
    ASSERT_EQ(backPattern, pattern) << text;
    ++checked;
  }
  EXPECT_GT(checked, 130000);
}

// Angles without a decimal text (an overflowing number reads as an infinity;
// a record may hold NaN) are written as words, and what is written reads back:
// the same value, the same text again, also beside other options and under a
// signed key.
TEST(ImageUrlOptionsFormat, AnglesWithoutDigitsReadBackFromTheirText) {
  struct Case {
    std::string text;       // parsed; empty: the record holds `value`
    float value;
    std::string formatted;  // what the parsed record formats to
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Case> cases = {
      {"pi1e999", inf, "piInfinity"},
      {"ya-1e999", -inf, "ya-Infinity"},
      {"w100-ro-1e400-h5", -inf, "w100-h5-ro-Infinity"},
      {"Fo1e400", inf, "FoInfinity"},
      {"", nan, "piNaN"},
      {"", -inf, "pi-Infinity"},
  };
  const auto* reflection = ImageUrlOptions::GetReflection();
  auto angleOf = [&](const ParsedImageUrlOptions& parsed) {
    for (const char* name : {"pitch_degrees", "yaw_degrees", "roll_degrees", "fov_degrees"}) {
      const auto* field = ImageUrlOptions::descriptor()->FindFieldByName(name);
      if (reflection->HasField(parsed.options, field)) return reflection->GetFloat(parsed.options, field);
    }
    ADD_FAILURE() << "no angle";
    return 0.0f;
  };
  auto same = [](float a, float b) { return std::isnan(a) ? std::isnan(b) : a == b; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.empty() ? c.formatted : c.text);
    ParsedImageUrlOptions parsed;
    if (c.text.empty()) {
      SetFloatOption(parsed.options, "pitch_degrees", c.value);
    } else {
      parsed = parseImageUrlOptions(c.text);
    }
    EXPECT_TRUE(same(angleOf(parsed), c.value)) << angleOf(parsed);
    ASSERT_EQ(parsed.format(), c.formatted);
    ParsedImageUrlOptions back = parseImageUrlOptions(c.formatted);
    EXPECT_TRUE(same(angleOf(back), c.value)) << angleOf(back);
    EXPECT_EQ(back.signatureFlags, parsed.signatureFlags);
    EXPECT_EQ(back.format(), c.formatted);
  }
}

// --- The double printer ----------------------------------------------------

TEST(FormatDouble, TextRules) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0.0, "0.0"},         {-0.0, "-0.0"},      {90.0, "90.0"},         {-12.5, "-12.5"},
      {0.1, "0.1"},         {1e-6, "0.000001"},  {1e-7, "1e-7"},         {1.5e-7, "1.5e-7"},
      {1e20, "100000000000000000000.0"},         {1e21, "1e+21"},        {1.25e22, "1.25e+22"},
      {123456.789, "123456.789"},                {std::nan(""), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
      {5e-324, "5e-324"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatDouble(value), text);
}

TEST(FormatFloat, ShortestTextOfTheFloat) {
  const std::vector<std::pair<float, std::string>> cases = {
      {0.0f, "0.0"},       {-0.0f, "-0.0"},        {90.0f, "90.0"},   {-12.5f, "-12.5"},
      {0.1f, "0.1"},       {1e-6f, "0.000001"},    {1e-7f, "1e-7"},   {1.5e-7f, "1.5e-7"},
      {1e21f, "1e+21"},    {-33.3f, "-33.3"},      {std::nanf(""), "NaN"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::infinity(), "Infinity"},
      {-std::numeric_limits<float>::infinity(), "-Infinity"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatFloat(value), text);
  // The same float widened to a double has more digits to show.
  EXPECT_EQ(FormatDouble(0.1f), "0.10000000149011612");
}

}  // namespace
}  // namespace dockui::images
