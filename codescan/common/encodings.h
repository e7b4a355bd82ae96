// codescan/common/encodings.h
//
// Character sets of decoded byte segments:
//  - the encoding identifiers (one int32 names a character set everywhere in the
//    reader) and the charset name under which the Java runtime converts each;
//  - linnwader::EncodingsConverter, the pluggable conversion to UTF-8, whose base
//    form keeps valid UTF-8 and replaces ill-formed sequences with U+FFFD;
//  - linnwader::Encodings: UTF-8 validation, guessing a character set, decoding,
//    and the ECI designator table.
//
// Example:
//   linnwader::Encodings::GuessEncoding("\x82\xA0");    // 15 (Shift JIS)
//   linnwader::Encodings::GetECIEncoding(26);           // 14 (UTF-8)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace linnwader {

enum EncodingId : int32_t {
  kEncodingUnknown = 0,
  kEncodingIso8859_1 = 1,  // 1 ... 9 are ISO/IEC 8859-1 ... 8859-9
  kEncodingIso8859_10 = 10,
  kEncodingIso8859_11 = 11,
  kEncodingIso8859_13 = 12,
  kEncodingIso8859_15 = 13,
  kEncodingUtf8 = 14,
  kEncodingShiftJis = 15,
  kEncodingGb = 16,
  kEncodingWindows1250 = 17,
  kEncodingWindows1251 = 18,
  kEncodingWindows1252 = 19,
  kEncodingWindows1256 = 20,
  kEncodingUtf16Be = 21,
  kEncodingUsAscii = 22,
  kEncodingBig5 = 23,
  kEncodingEucKr = 24,
  kEncodingCp437 = 25,
};

// The Java charset name of an encoding id, or null when the runtime has none
// for it (0, 10, UTF-8 itself and ids out of range).
const char* JavaCharsetName(int32_t id);

// EncodingsConverter
//
// Turns bytes in a character set into UTF-8 text. The base implementation
// ignores the id: valid UTF-8 is returned unchanged, anything else is decoded
// as UTF-8 with each maximal ill-formed subsequence replaced by U+FFFD.
class EncodingsConverter {
 public:
  virtual ~EncodingsConverter() = default;
  virtual std::string Convert(std::string_view bytes, int32_t encoding);
};

class Encodings {
 public:
  // Well-formed UTF-8 as Unicode defines it (NUL allowed, empty valid).
  static bool IsValidUtf8(std::string_view bytes);
  // 14 (valid UTF-8), 1 (no byte in 127...159), 15 (passes as Shift JIS) or 0.
  static int32_t GuessEncoding(std::string_view bytes);
  // Guesses the character set when `encoding` is 0, then converts with the
  // converter, or with the base conversion when it is null.
  static std::string Decode(std::string_view bytes, int32_t encoding,
                            EncodingsConverter* converter);
  static std::string ConvertToUTF8(std::string_view bytes, EncodingsConverter* converter) {
    return Decode(bytes, kEncodingUnknown, converter);
  }
  // The encoding of an ECI designator; 0 for designators without one, negative
  // ones and those above 30.
  static int32_t GetECIEncoding(int32_t designator);
};

}  // namespace linnwader
