// dockui/images/image_url_options.h
//
// The option string of image-serving URLs: short keys each followed by a value,
// joined by "-" ("s100-c-bc0xff000000"). `parseImageUrlOptions` turns it into
// an `ImageUrlOptions` record plus one signature flag per field (the key was
// written with an upper-case first letter); `ParsedImageUrlOptions::format`
// writes both back in a fixed order.
//
// Example:
//   auto parsed = dockui::images::parseImageUrlOptions("S100-w20");
//   parsed.options.size();          // 100
//   parsed.signatureFlags[0];       // true
//   parsed.format();                // "S100-w20"
#pragma once

#include <bitset>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "photos/image_url_options.pb.h"
#include "platform/toolkit/runtime/errors.h"

namespace dockui::images {

using ImageUrlOptions = photos::ImageUrlOptions;

// The number of fields of `ImageUrlOptions`, which is also the number of format
// positions and of signature flags.
inline constexpr int kImageUrlOptionCount = 99;

// The kind of value an option takes.
enum class OptionType { kBool, kInt, kHex, kBase64, kString, kDouble, kInt64 };
// "_OptionType.Bool" and so on.
std::string OptionTypeText(OptionType type);

// One flag per field, numbered by the field's format position.
using SignatureFlags = std::bitset<kImageUrlOptionCount>;

// The record's helpers. Merging sets every field present in `from`; fields
// absent there stay as they are.
ImageUrlOptions CreateImageUrlOptions();
ImageUrlOptions CloneImageUrlOptions(const ImageUrlOptions& options);
void MergeImageUrlOptions(ImageUrlOptions& into, const ImageUrlOptions& from);

// Range-checked setters by field name ("width", "pitch_degrees"). An int32
// outside its range, or a finite number beyond the float range, fails with a
// toolkit::ArgumentError and leaves the field unchanged; NaN and the
// infinities are stored. A name that is no field of that type is an
// ArgumentError too.
void SetInt32Option(ImageUrlOptions& options, std::string_view field, int64_t value);
void SetFloatOption(ImageUrlOptions& options, std::string_view field, double value);

// A malformed option string. Not a format error: it carries the format error
// of the last meaning tried, if any, as its cause.
class InvalidOptionStringException : public toolkit::Error {
 public:
  explicit InvalidOptionStringException(std::string message,
                                        std::optional<toolkit::FormatException> cause = std::nullopt);
  const std::optional<toolkit::FormatException>& cause() const { return cause_; }
  std::string typeName() const override { return "InvalidOptionStringException"; }
  // The message, then "\nCause: " and the cause's text form when there is one.
  std::string toString() const override;

 private:
  std::optional<toolkit::FormatException> cause_;
};

struct ParsedImageUrlOptions {
  ImageUrlOptions options;
  SignatureFlags signatureFlags;

  int width() const { return options.width(); }
  int height() const { return options.height(); }
  bool hasWidth() const { return options.has_width(); }
  bool hasHeight() const { return options.has_height(); }

  // The option string: one token per present field in format order ("" when
  // nothing is present).
  std::string format() const;
  // Merges a record into `options`; the signature flags stay as they are.
  void mergeFrom(const ImageUrlOptions& other) { MergeImageUrlOptions(options, other); }
};

// Parses an option string. Fails with InvalidOptionStringException, or with
// the ArgumentError or RangeError of a value (an Int beyond int32, a Double
// beyond float, a Hex value of fewer than four bytes, a Base64 value of fewer
// than eight). A Double value is a decimal number or one of the formatter's
// words "Infinity", "-Infinity" and "NaN", so every angle that format()
// writes reads back as the same value.
ParsedImageUrlOptions parseImageUrlOptions(std::string_view text);

// The shortest text that reads back as `value`: whole numbers end in ".0",
// magnitudes from 1e21 and below 1e-6 take an exponent ("1e-7", "1e+21");
// "NaN", "Infinity", "-Infinity".
std::string FormatDouble(double value);
// The same rules for a float: the fewest digits that read back as the same
// float, so 0.1f gives "0.1" where FormatDouble(0.1f) gives
// "0.10000000149011612". The option formatter writes the angles with it.
std::string FormatFloat(float value);

}  // namespace dockui::images
