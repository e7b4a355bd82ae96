// The option table, the option string parser and the formatter.
#include "dockui/images/image_url_options.h"

#include <absl/strings/escaping.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <map>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>

namespace dockui::images {
namespace {

using google::protobuf::FieldDescriptor;

// The index of an entry in kFields is its format position, which is also its index in
// signatureFlags. The type selects both the parser and the formatter branch and has to fit the
// field's protobuf type: kInt and kHex use int32 fields, kBase64 uint64, kDouble float, kInt64
// int64.
struct FieldEntry {
  const char* field;  // the field's name in the schema
  const char* key;    // the option key, lower case
  OptionType type;
};

// Every field by format position.
constexpr std::array<FieldEntry, kImageUrlOptionCount> kFields = {{
    {"size", "s", OptionType::kInt},  // 0
    {"width", "w", OptionType::kInt},  // 1
    {"height", "h", OptionType::kInt},  // 2
    {"stretch", "s", OptionType::kBool},  // 3
    {"crop", "c", OptionType::kBool},  // 4
    {"circle_crop", "cc", OptionType::kBool},  // 5
    {"image_crop", "ci", OptionType::kBool},  // 6
    {"smart_crop", "p", OptionType::kBool},  // 7
    {"smart_crop_no_clip", "pp", OptionType::kBool},  // 8
    {"smart_crop_use_face", "pf", OptionType::kBool},  // 9
    {"detect_faces", "df", OptionType::kBool},  // 10
    {"center_crop", "n", OptionType::kBool},  // 11
    {"pad", "pd", OptionType::kBool},  // 12
    {"download", "d", OptionType::kBool},  // 13
    {"html", "h", OptionType::kBool},  // 14
    {"object_id", "o", OptionType::kBase64},  // 15
    {"loose_face_crop", "lf", OptionType::kBool},  // 16
    {"face_crop_version", "cv", OptionType::kInt},  // 17
    {"frame_id", "j", OptionType::kBase64},  // 18
    {"tile_x", "x", OptionType::kInt},  // 19
    {"tile_y", "y", OptionType::kInt},  // 20
    {"tile_zoom", "z", OptionType::kInt},  // 21
    {"tile_generation", "g", OptionType::kBool},  // 22
    {"force_tile_generation", "fg", OptionType::kBool},  // 23
    {"tile_pyramid_as_proto", "pg", OptionType::kBool},  // 24
    {"expiration_time", "e", OptionType::kInt},  // 25
    {"image_filter", "f", OptionType::kString},  // 26
    {"kill_animation", "k", OptionType::kBool},  // 27
    {"unfiltered", "u", OptionType::kBool},  // 28
    {"unfiltered_with_transforms", "ut", OptionType::kBool},  // 29
    {"include_metadata", "i", OptionType::kBool},  // 30
    {"include_public_metadata", "ip", OptionType::kBool},  // 31
    {"strip_veltra_data", "sg", OptionType::kBool},  // 32
    {"preserve_veltra_data", "gd", OptionType::kBool},  // 33
    {"strip_metadata", "sm", OptionType::kBool},  // 34
    {"strip_geoinfo", "ng", OptionType::kBool},  // 35
    {"es_portrait_approved_only", "a", OptionType::kBool},  // 36
    {"bypass_takedown", "b", OptionType::kBool},  // 37
    {"token", "t", OptionType::kString},  // 38
    {"versioned_token", "nt0", OptionType::kString},  // 39
    {"skip_referer_check", "r", OptionType::kBool},  // 40
    {"rotate", "r", OptionType::kInt},  // 41
    {"horizontal_flip", "fh", OptionType::kBool},  // 42
    {"vertical_flip", "fv", OptionType::kBool},  // 43
    {"overlay", "o", OptionType::kBool},  // 44
    {"query_string", "q", OptionType::kString},  // 45
    {"request_jpeg", "rj", OptionType::kBool},  // 46
    {"request_png", "rp", OptionType::kBool},  // 47
    {"request_gif", "rg", OptionType::kBool},  // 48
    {"request_avif", "ra", OptionType::kBool},  // 49
    {"request_webp", "rw", OptionType::kBool},  // 50
    {"request_webp_unless_maybe_transparent", "rwu", OptionType::kBool},  // 51
    {"request_animated_webp", "rwa", OptionType::kBool},  // 52
    {"no_webp", "nw", OptionType::kBool},  // 53
    {"request_h264", "rh", OptionType::kBool},  // 54
    {"lossy", "lo", OptionType::kBool},  // 55
    {"no_overlay", "no", OptionType::kBool},  // 56
    {"border_size", "b", OptionType::kInt},  // 57
    {"border_radius", "br", OptionType::kInt},  // 58
    {"border_color", "c", OptionType::kHex},  // 59
    {"background_color", "bc", OptionType::kHex},  // 60
    {"pad_color", "pc", OptionType::kHex},  // 61
    {"substitution_color", "sc", OptionType::kHex},  // 62
    {"no_silhouette", "ns", OptionType::kBool},  // 63
    {"focus_blur", "k", OptionType::kInt},  // 64
    {"focal_plane", "p", OptionType::kInt},  // 65
    {"quality_level", "l", OptionType::kInt},  // 66
    {"quality_bucket", "v", OptionType::kInt},  // 67
    {"no_upscale", "nu", OptionType::kBool},  // 68
    {"preserve_aspect_ratio", "pa", OptionType::kBool},  // 69
    {"force_transformation", "ft", OptionType::kBool},  // 70
    {"no_default_image", "nd", OptionType::kBool},  // 71
    {"no_correct_exif_orientation", "nc", OptionType::kBool},  // 72
    {"select_frame_number", "a", OptionType::kInt},  // 73
    {"video_format", "m", OptionType::kInt},  // 74
    {"video_multi_format", "mm", OptionType::kString},  // 75
    {"video_manifest", "vm", OptionType::kBool},  // 76
    {"download_video", "dv", OptionType::kBool},  // 77
    {"video_begin", "vb", OptionType::kInt64},  // 78
    {"video_length", "vl", OptionType::kInt64},  // 79
    {"match_version", "mv", OptionType::kBool},  // 80
    {"image_digest", "id", OptionType::kBool},  // 81
    {"internal_client", "ic", OptionType::kInt},  // 82
    {"monogram", "mo", OptionType::kBool},  // 83
    {"force_monogram", "fm", OptionType::kBool},  // 84
    {"monogram_dogfood", "md", OptionType::kBool},  // 85
    {"ignore_low_res_profile_photo", "il", OptionType::kBool},  // 86
    {"autoloop", "al", OptionType::kBool},  // 87
    {"image_version", "iv", OptionType::kInt64},  // 88
    {"pitch_degrees", "pi", OptionType::kDouble},  // 89
    {"yaw_degrees", "ya", OptionType::kDouble},  // 90
    {"roll_degrees", "ro", OptionType::kDouble},  // 91
    {"fov_degrees", "fo", OptionType::kDouble},  // 92
    {"badge", "ba", OptionType::kInt},  // 93
    {"color_profile", "cp", OptionType::kInt},  // 94
    {"deep_crop", "dc", OptionType::kString},  // 95
    {"request_video_fast", "rf", OptionType::kBool},  // 96
    {"video_format_filters", "vf", OptionType::kString},  // 97
    {"dummy_cache_key_modifier", "ckm", OptionType::kBool},  // 98
}};

// A table entry with its field descriptor already looked up, so that parsing does not search the
// schema by name for each option.
struct Meaning {
  int position;
  const FieldDescriptor* field;
  OptionType type;
};

// Key -> meanings in the order they are tried. Where a key has two meanings
// the one of the lower format position is tried first.
const std::map<std::string, std::vector<Meaning>, std::less<>>& OptionTable() {
  // Built on first use and never freed, so references into it stay valid until the process ends.
  // The initialisation of a function-local static is thread-safe.
  static const auto* table = [] {
    auto* map = new std::map<std::string, std::vector<Meaning>, std::less<>>();
    const auto* descriptor = ImageUrlOptions::descriptor();
    // Walking the positions upwards is what puts the meanings of a shared key in order. For "s"
    // the list is size (0), then stretch (3): "s448" is read as a size, while a bare "s" fails as
    // an integer and becomes stretch.
    for (int position = 0; position < kImageUrlOptionCount; ++position) {
      const FieldEntry& entry = kFields[position];
      (*map)[entry.key].push_back({position, descriptor->FindFieldByName(entry.field), entry.type});
    }
    return map;
  }();
  return *table;
}

// The type is checked as well as the name, because protobuf reflection treats a setter of the
// wrong type as a fatal usage error and not as an exception.
const FieldDescriptor* FieldNamed(std::string_view name, FieldDescriptor::CppType type) {
  const auto* field = ImageUrlOptions::descriptor()->FindFieldByName(std::string(name));
  if (field == nullptr || field->cpp_type() != type) {
    throw toolkit::ArgumentError("No such option field", "field", std::string(name));
  }
  return field;
}

// Takes an int64 so that the range is checked before narrowing; 3000000000 is refused here instead
// of wrapping to a negative number.
void SetInt32(ImageUrlOptions& options, const FieldDescriptor* field, int64_t value) {
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    throw toolkit::ArgumentError("Value out of range for an int32 field", field->camelcase_name(),
                                 std::to_string(value));
  }
  options.GetReflection()->SetInt32(&options, field, static_cast<int32_t>(value));
}

void SetFloat(ImageUrlOptions& options, const FieldDescriptor* field, double value) {
  // Infinities and NaN pass, since float has them too. A finite value such as 1e39 is refused,
  // because converting a double beyond the float range is undefined behaviour.
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
    throw toolkit::ArgumentError("Value out of range for a float field", field->camelcase_name(),
                                 FormatDouble(value));
  }
  options.GetReflection()->SetFloat(&options, field, static_cast<float>(value));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits with an optional sign into int64; nothing else.
std::optional<int64_t> ParseDecimal(std::string_view text, bool allowSign) {
  std::string_view digits = text;
  bool negative = false;
  if (allowSign && !digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  // Reached with nothing left for an empty text and also for a lone sign.
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (!IsDigit(c)) return std::nullopt;
  }
  // Accumulate negatively so that the smallest int64 is reachable.
  int64_t value = 0;
  for (char c : digits) {
    int digit = c - '0';
    // Tests whether value * 10 - digit would fall below the smallest int64, without computing it.
    // Division truncates towards zero, so the bound is exact: with value -922337203685477580 the
    // digit 8 still fits and gives the minimum, while 9 makes the bound -922337203685477579 and is
    // refused.
    if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // The magnitude 9223372036854775808 exists only as a negative number; negating it would
    // overflow.
    if (value == std::numeric_limits<int64_t>::min()) return std::nullopt;
    value = -value;
  }
  return value;
}

// The presence of the key is the value, so the result is true or an exception. The exception
// matters for shared keys: in "c0xff000000" it rejects crop and lets border_color have its turn.
bool ParseBool(std::string_view value) {
  if (!value.empty()) {
    throw toolkit::FormatException("Boolean value should be empty. Found instead: " + std::string(value));
  }
  return true;
}

// Accepts a sign, so "+5" is 5. The result stays int64 and the caller checks the int32 range; text
// beyond int64 fails with the same exception as text that is no number.
int64_t ParseInt(std::string_view value) {
  auto parsed = ParseDecimal(value, /*allowSign=*/true);
  if (!parsed) throw toolkit::FormatException("Invalid integer: " + std::string(value));
  return *parsed;
}

// Digits only: even "+7" is refused, unlike in ParseInt.
int64_t ParseInt64(std::string_view value) {
  auto parsed = ParseDecimal(value, /*allowSign=*/false);
  if (!parsed) throw toolkit::FormatException("Invalid 64-bit integer: " + std::string(value));
  return *parsed;
}

// Gives -1 for anything that is not a hex digit, which ParseHex uses as its check before it adds
// up digits.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the first four bytes as a big-endian 32-bit pattern and returns it as a signed number:
// "0xff000000" gives -16777216. Further digits must be valid and even in number but do not change
// the result.
int32_t ParseHex(std::string_view value) {
  if (value.size() <= 2 || value.substr(0, 2) != "0x") {
    throw toolkit::FormatException("Expected hex number to start with 0x. Found: " + std::string(value));
  }
  std::string_view digits = value.substr(2);
  if (digits.size() % 2 != 0) {
    throw toolkit::FormatException("Hex text must have an even number of digits: " + std::string(value));
  }
  for (char c : digits) {
    if (HexDigit(c) < 0) throw toolkit::FormatException("Invalid hex digit in: " + std::string(value));
  }
  // Comes after the digit checks, so a short but well-formed text such as "0xff" is a RangeError,
  // while a malformed one is a FormatException.
  if (digits.size() < 8) {
    throw toolkit::RangeError("Hex value must hold at least four bytes: " + std::string(value));
  }
  // Collected in an unsigned variable because the top bit may be set, and shifting into the sign
  // bit of a signed one is best avoided.
  uint32_t bits = 0;
  for (size_t i = 0; i < 8; ++i) bits = (bits << 4) | static_cast<uint32_t>(HexDigit(digits[i]));
  return static_cast<int32_t>(bits);
}

// Eight bytes take 11 base 64 characters, or 12 with padding, hence the fixed length. An empty
// value needs no padding, stays at length 0 and is refused, which is how a bare "o" gets past
// object_id and becomes overlay.
uint64_t ParseBase64(std::string_view value) {
  std::string padded(value);
  while (padded.size() % 4 != 0) padded += '=';
  if (padded.size() != 12) {
    throw toolkit::FormatException(
        "Fixed length base 64 encoded number must have a padded length of 12. Found: <" + padded + ">");
  }
  std::clog << "Parsing " << padded << "\n";
  std::string bytes;
  // Padding only at the end, and only what the decoder accepts.
  if (!absl::WebSafeBase64Unescape(padded, &bytes)) {
    throw toolkit::FormatException("Invalid base 64 text: " + padded);
  }
  // The padded length alone does not settle the byte count: ten characters and two padding signs
  // hold only seven bytes.
  if (bytes.size() < 8) {
    throw toolkit::RangeError("Base 64 value must hold at least eight bytes: " + padded);
  }
  uint64_t number = 0;
  // The first byte becomes the most significant one, the order format() writes. The cast to
  // uint8_t keeps a byte of 0x80 or more from being sign-extended over the bits already collected.
  for (size_t i = 0; i < 8; ++i) number = (number << 8) | static_cast<uint8_t>(bytes[i]);
  return number;
}

std::string ParseString(std::string_view value) {
  if (value.empty()) throw toolkit::FormatException("String option must not be empty");
  return std::string(value);
}

// The words in which the formatter writes the values that have no decimal
// text; they read back as those values.
constexpr std::string_view kInfinityText = "Infinity";

// A decimal floating-point number: optional sign, digits with an optional
// fraction (at least one digit in all), optional exponent; or "Infinity",
// "-Infinity" or "NaN", the formatter's texts of the values without digits,
// so that every angle it writes reads back.
double ParseDouble(std::string_view value) {
  // The word has to be matched before the scan below, which accepts nothing but signs, digits, a
  // point and an exponent.
  if (value == kInfinityText) return std::numeric_limits<double>::infinity();
  if (value.size() == kInfinityText.size() + 1 && value[0] == '-' && value.substr(1) == kInfinityText) {
    return -std::numeric_limits<double>::infinity();
  }
  if (value == "NaN") return std::numeric_limits<double>::quiet_NaN();
  // The scan fixes the grammar before strtod sees the text, because strtod alone would also take
  // leading spaces, hexadecimal numbers and words such as "inf".
  size_t i = 0;
  // Moves the given index past a run of digits and returns the length of the run, so an empty run
  // can be told from a real one.
  auto digitsFrom = [&](size_t& at) {
    size_t start = at;
    while (at < value.size() && IsDigit(value[at])) ++at;
    return at - start;
  };
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
  size_t mantissaDigits = digitsFrom(i);
  if (i < value.size() && value[i] == '.') {
    ++i;
    mantissaDigits += digitsFrom(i);
  }
  // Digits on either side of the point are enough: "5." and ".5" pass, while "." and a lone sign
  // do not.
  bool valid = mantissaDigits > 0;
  if (valid && i < value.size() && (value[i] == 'e' || value[i] == 'E')) {
    ++i;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
    // An exponent mark needs at least one digit after it, so "1e" and "1e+" are refused.
    valid = digitsFrom(i) > 0;
  }
  if (!valid || i != value.size()) {
    throw toolkit::FormatException("Invalid double: " + std::string(value));
  }
  // strtod gives the infinities for magnitudes beyond double.
  std::string text(value);
  // strtod needs a terminating zero, which a string_view does not promise; hence the copy.
  return std::strtod(text.c_str(), nullptr);
}

// The text of a float option. The parser reads a value as a double, refuses
// magnitudes above the float range and narrows the rest to float, and a few
// floats do not survive that from their shortest text: the largest float,
// whose shortest text "3.4028235e+38" lies above it, and the rare float whose
// shortest text sits so close to the midpoint to its neighbour that the double
// nearest to it falls on the neighbour's side. Those are written as the double
// that holds them exactly, which reads back unchanged.
std::string FormatFloatOption(float value) {
  std::string text = FormatFloat(value);
  // Infinities and NaN have fixed words that read back directly, and NaN would fail the equality
  // test below.
  if (!std::isfinite(value)) return text;
  double wide = ParseDouble(text);
  // Replays what the parser will do. The range test has to stand before the cast, which is
  // undefined for a finite double outside the float range.
  if (std::fabs(wide) <= std::numeric_limits<float>::max() && static_cast<float>(wide) == value) return text;
  // For the largest float this writes "3.4028234663852886e+38", which is not above the limit and
  // narrows to the same float.
  return FormatDouble(value);
}

bool IsFirstCharUpper(std::string_view text) {
  return !text.empty() && text[0] >= 'A' && text[0] <= 'Z';
}

// The length of the longest prefix of the token that is a key.
size_t ValueIndex(std::string_view token) {
  std::string lowered(token);
  // Only the first letter is lowered, because only there does a capital have a meaning. "SM"
  // therefore matches "s" with the value "M", not the key "sm".
  if (IsFirstCharUpper(lowered)) lowered[0] = static_cast<char>(lowered[0] - 'A' + 'a');
  const auto& table = OptionTable();
  size_t length = 0;
  // Tries every prefix instead of stopping at the first miss, since a long key may have a prefix
  // that is no key: "nt0abc" matches "n", misses "nt" and then matches "nt0". The longest match
  // wins, so "fh" is a horizontal flip and never an image filter with the value "h".
  for (size_t n = 1; n <= lowered.size(); ++n) {
    if (table.find(std::string_view(lowered).substr(0, n)) != table.end()) length = n;
  }
  if (length == 0) throw InvalidOptionStringException("Unrecognized url option: " + std::string(token));
  return length;
}

// Each value is parsed and checked before its field is written. A meaning that fails leaves the
// options as they were, so the caller can try the next one with nothing to undo.
void ParseAndSet(ImageUrlOptions& options, const Meaning& meaning, std::string_view value) {
  const auto* reflection = options.GetReflection();
  switch (meaning.type) {
    case OptionType::kBool:
      reflection->SetBool(&options, meaning.field, ParseBool(value));
      break;
    case OptionType::kInt:
      SetInt32(options, meaning.field, ParseInt(value));
      break;
    case OptionType::kHex:
      SetInt32(options, meaning.field, ParseHex(value));
      break;
    case OptionType::kBase64:
      reflection->SetUInt64(&options, meaning.field, ParseBase64(value));
      break;
    case OptionType::kString:
      reflection->SetString(&options, meaning.field, ParseString(value));
      break;
    case OptionType::kDouble:
      SetFloat(options, meaning.field, ParseDouble(value));
      break;
    case OptionType::kInt64:
      reflection->SetInt64(&options, meaning.field, ParseInt64(value));
      break;
  }
}

// Puts the dashes back between the tokens of the half-open range from begin to end; an empty range
// gives an empty text.
std::string Join(const std::vector<std::string_view>& tokens, size_t begin, size_t end) {
  std::string text;
  for (size_t i = begin; i < end; ++i) {
    if (i > begin) text += '-';
    text += tokens[i];
  }
  return text;
}

// Shows where parsing stopped by putting brackets around the token: for "w448-hx-n" with current 1
// the text is "w448-[hx]-n". The index must be that of an existing token.
std::string MarkedText(const std::vector<std::string_view>& tokens, size_t current) {
  std::string text = Join(tokens, 0, current);
  if (current > 0) text += '-';
  text += "[" + std::string(tokens[current]) + "]";
  if (current + 1 < tokens.size()) text += "-" + Join(tokens, current + 1, tokens.size());
  return text;
}

// Whether a Double value goes on into `token`: a token that starts like a
// number (the digits after a minus sign), or the word of a negative infinity
// ("pi-Infinity").
bool ContinuesDouble(std::string_view token) {
  return (!token.empty() && (IsDigit(token[0]) || token[0] == '.')) || token == kInfinityText;
}

}  // namespace

std::string OptionTypeText(OptionType type) {
  // Indexed by the enumerator's number, so the names have to stand in the order in which
  // OptionType declares its values.
  static constexpr std::array<const char*, 7> kNames = {"Bool", "Int", "Hex", "Base64",
                                                        "String", "Double", "Int64"};
  return std::string("_OptionType.") + kNames[static_cast<size_t>(type)];
}

ImageUrlOptions CreateImageUrlOptions() { return ImageUrlOptions(); }

ImageUrlOptions CloneImageUrlOptions(const ImageUrlOptions& options) {
  ImageUrlOptions copy;
  copy.MergeFrom(options);
  return copy;
}

// Fields set in the source replace those in the target; fields not set in the source leave the
// target alone.
void MergeImageUrlOptions(ImageUrlOptions& into, const ImageUrlOptions& from) { into.MergeFrom(from); }

// The field is given by its schema name, "width" and not "w". Hex options are int32 fields too, so
// colours are set through here as signed numbers: opaque black, 0xff000000, is -16777216.
void SetInt32Option(ImageUrlOptions& options, std::string_view field, int64_t value) {
  SetInt32(options, FieldNamed(field, FieldDescriptor::CPPTYPE_INT32), value);
}

void SetFloatOption(ImageUrlOptions& options, std::string_view field, double value) {
  SetFloat(options, FieldNamed(field, FieldDescriptor::CPPTYPE_FLOAT), value);
}

InvalidOptionStringException::InvalidOptionStringException(std::string message,
                                                           std::optional<toolkit::FormatException> cause)
    : toolkit::Error(toolkit::ErrorKind::kOther, std::move(message)), cause_(std::move(cause)) {}

// Adds the failure of the last meaning tried, when there was one. An unknown key or an empty token
// has no cause and gives the message alone.
std::string InvalidOptionStringException::toString() const {
  if (!cause_) return message();
  return message() + "\nCause: " + cause_->toString();
}

// Cuts the text at the dashes, then reads one option at a time: find the key, try its meanings in
// table order, and go on behind the tokens the successful one used. A value may span several
// tokens, because '-' is also a minus sign and a base 64 character.
ParsedImageUrlOptions parseImageUrlOptions(std::string_view text) {
  ParsedImageUrlOptions parsed;
  // Without this the split would yield one empty token, and an empty text would be an error
  // instead of no options.
  if (text.empty()) return parsed;
  // The tokens are views into the caller's text and are used only within this call.
  std::vector<std::string_view> tokens;
  for (size_t start = 0;;) {
    size_t dash = text.find('-', start);
    if (dash == std::string_view::npos) {
      // The rest is added even when it is empty, so a trailing dash as in "w5-" ends up as an
      // empty token and is refused below.
      tokens.push_back(text.substr(start));
      break;
    }
    tokens.push_back(text.substr(start, dash - start));
    start = dash + 1;
  }
  const auto& table = OptionTable();
  size_t current = 0;
  while (current < tokens.size()) {
    std::string_view token = tokens[current];
    if (token.empty()) {
      throw InvalidOptionStringException("Option string must not contain empty tokens: " + std::string(text));
    }
    size_t keyLength = ValueIndex(token);
    std::string key(token.substr(0, keyLength));
    // A capital first letter is the mark kept in signatureFlags. It is lowered here because the
    // table holds only lower-case keys; "S448" becomes the key "s" with its flag set.
    bool isSigned = IsFirstCharUpper(key);
    if (isSigned) key[0] = static_cast<char>(key[0] - 'A' + 'a');
    std::optional<toolkit::FormatException> lastError;
    // Zero means that no meaning has fitted yet. It cannot be a real result, as a successful
    // meaning uses at least the current token.
    size_t next = 0;
    // The lookup cannot miss: ValueIndex() has thrown already if no prefix of the token is a key.
    for (const Meaning& meaning : table.find(key)->second) {
      // The value and the token count start afresh for each meaning, so tokens joined for one that
      // failed are not lost to the next.
      std::string value(token.substr(keyLength));
      size_t used = current + 1;
      if (meaning.type == OptionType::kBase64 && isSigned) {
        // The web-safe alphabet contains '-', so the split may have cut an encoded number. Under a
        // capital key the pieces are joined again as long as their lengths add up to no more than
        // 11, the length of eight encoded bytes.
        while (used < tokens.size() && value.size() + tokens[used].size() <= 11) {
          value += "-" + std::string(tokens[used++]);
        }
      } else if (meaning.type == OptionType::kDouble) {
        // For "pi-12.5" the value starts empty, takes "12.5" and becomes "-12.5"; "pi1e-5" is put
        // together from "1e" and "5". No option is swallowed by this: no key begins with a digit
        // or a point, and "Infinity" would not parse as an option of its own.
        while (used < tokens.size() && ContinuesDouble(tokens[used])) {
          value += "-" + std::string(tokens[used++]);
        }
      }
      try {
        ParseAndSet(parsed.options, meaning, value);
      } catch (const toolkit::FormatException& error) {
        lastError = error;  // the tokens taken are given back
        continue;
      }
      // Recorded only after the value was accepted, under the position of the meaning that took
      // it. If an option comes twice, the later value and flag replace the earlier ones: "w5-W6"
      // ends as width 6 with the flag set.
      parsed.signatureFlags[meaning.position] = isSigned;
      next = used;
      break;
    }
    if (next == 0) {
      // Carries the exception of the last meaning tried. For "cX" that is the complaint about the
      // hex number, not the one about the boolean.
      throw InvalidOptionStringException("Option value could not be parsed: " + MarkedText(tokens, current),
                                         std::move(lastError));
    }
    current = next;
  }
  return parsed;
}

// Writes the fields that are set in table order, whatever order they were parsed in: "h250-w448"
// comes out as "w448-h250".
std::string ParsedImageUrlOptions::format() const {
  const auto* descriptor = ImageUrlOptions::descriptor();
  const auto* reflection = options.GetReflection();
  std::string text;
  auto append = [&text](const std::string& token) {
    if (!text.empty()) text += '-';
    text += token;
  };
  for (int position = 0; position < kImageUrlOptionCount; ++position) {
    const FieldEntry& entry = kFields[position];
    const auto* field = descriptor->FindFieldByName(entry.field);
    if (!reflection->HasField(options, field)) continue;
    std::string key = entry.key;
    // Plain letter arithmetic, which relies on each key in the table beginning with a lower-case
    // letter.
    if (signatureFlags[position]) key[0] = static_cast<char>(key[0] - 'a' + 'A');
    switch (entry.type) {
      case OptionType::kBool:
        // A boolean that is set to false writes nothing, as the option string has no way to say
        // false.
        if (reflection->GetBool(options, field)) append(key);
        break;
      case OptionType::kInt:
        append(key + std::to_string(reflection->GetInt32(options, field)));
        break;
      case OptionType::kHex: {
        auto bits = static_cast<uint32_t>(reflection->GetInt32(options, field));
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string hex = "0x";
        // Always eight digits, from the highest four bits down, so leading zeros stay: 255 becomes
        // "0x000000ff". ParseHex insists on at least that many. The unsigned copy makes the shifts
        // bring in zeros for negative values.
        for (int shift = 28; shift >= 0; shift -= 4) hex += kDigits[(bits >> shift) & 0xf];
        append(key + hex);
        break;
      }
      case OptionType::kBase64: {
        uint64_t number = reflection->GetUInt64(options, field);
        std::string bytes(8, '\0');
        // Fills the bytes from the last to the first, so that the most significant one comes
        // first, as ParseBase64 expects. The escape function adds no padding; the parser puts it
        // back.
        for (int i = 7; i >= 0; --i, number >>= 8) bytes[static_cast<size_t>(i)] = static_cast<char>(number & 0xff);
        append(key + absl::WebSafeBase64Escape(bytes));
        break;
      }
      case OptionType::kString:
        append(key + reflection->GetString(options, field));
        break;
      case OptionType::kDouble:
        append(key + FormatFloatOption(reflection->GetFloat(options, field)));
        break;
      case OptionType::kInt64:
        append(key + std::to_string(reflection->GetInt64(options, field)));
        break;
    }
  }
  return text;
}

namespace {

// Lays out the digits of `scientific` (to_chars' "d.ddde[+-]xx" of the
// magnitude) by the number rules: plain notation from 1e-6 up to below 1e21,
// whole numbers ending in ".0", an exponent outside that range.
std::string LayOutShortest(bool negative, std::string_view scientific) {
  std::string sign = negative ? "-" : "";
  size_t e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits += c;
  }
  // atoi copes with the sign and the leading zero that to_chars writes: "+02" is 2.
  int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());
  int point = exponent + 1;  // digits[0 .. point) stand before the decimal point
  auto k = static_cast<int>(digits.size());
  // Whole numbers, padded with zeros up to the point: 100 arrives as "1e+02", so the digits are
  // "1" and point is 3, which gives "100.0".
  if (k <= point && point <= 21) return sign + digits + std::string(static_cast<size_t>(point - k), '0') + ".0";
  if (0 < point && point <= 21) {
    // The point falls among the digits: 12.5 arrives as "1.25e+01", so point is 2 and "125"
    // becomes "12.5".
    return sign + digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
  }
  // Small values get zeros after the point: 0.05 has the digit "5" and point -1, which gives
  // "0.05". The limit lets 1e-6 through as "0.000001", while 1e-7 has point -6 and goes on to the
  // exponent form.
  if (-6 < point && point <= 0) return sign + "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  std::string mantissa = digits.substr(0, 1);
  if (k > 1) mantissa += "." + digits.substr(1);
  int shown = point - 1;
  // The sign of the exponent is always written, and without leading zeros: "1e+21", "1.5e-7".
  return sign + mantissa + "e" + (shown >= 0 ? "+" : "-") + std::to_string(std::abs(shown));
}

// The shortest round-trip text of a double or a float: to_chars picks the
// fewest digits that read back as the same value of the argument's own type.
template <typename Number>
std::string FormatShortest(Number value) {
  // These values are handled first because to_chars writes them without the exponent that
  // LayOutShortest() looks for.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  // Negative zero compares equal to zero, so only signbit can keep its sign in the text.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  // Ample room: the longest shortest form of a double has 17 digits, a point and a five-character
  // exponent, 23 characters in all.
  char buffer[64];
  // fabs keeps the argument's type, so to_chars picks the float or the double overload
  // accordingly. The sign is left out here and put back by the layout.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
  return LayOutShortest(std::signbit(value), std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

}  // namespace

std::string FormatDouble(double value) { return FormatShortest(value); }

// Not the same as widening first: 0.1f gives "0.1" here, but "0.10000000149011612" through
// FormatDouble().
std::string FormatFloat(float value) { return FormatShortest(value); }

}  // namespace dockui::images
