/*
 * Checks, repairs, guesses and decodes byte segments. One UTF-8 scanner serves both validation and
 * repair: it gives a character's length, or the number of bytes to skip. Decode settles an unknown
 * id by guessing first, then hands bytes and id to the caller's converter or to the base one. The
 * two tables are plain lookups by index, and nothing is kept between calls.
 */
#include "codescan/common/encodings.h"

namespace linnwader {
namespace {

// The index is the encoding id, so the order must follow EncodingId; a null entry marks an id
// without a Java name.
const char* const kCharsetNames[] = {
    nullptr,        "ISO8859_1",     "ISO8859_2",     "ISO8859_3",    "ISO8859_4",
    "ISO8859_5",    "ISO8859_6",     "ISO8859_7",     "ISO8859_8",    "ISO8859_9",
    nullptr,        "x-iso-8859-11", "ISO8859_13",    "ISO8859_15",   nullptr,
    "SJIS",         "EUC_CN",        "windows-1250",  "windows-1251", "windows-1252",
    "windows-1256", "UTF-16BE",      "US-ASCII",      "Big5",         "EUC_KR",
    "cp437",
};

// The index is the ECI designator and 0 means no encoding. GetECIEncoding() repeats the upper
// bound 30, so the two must change together.
const int32_t kEciEncodings[31] = {
    25, 1, 25, 1, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 0, 12,
    0,  13, 0, 0, 15, 17, 18, 19, 20, 21, 14, 22, 23, 16, 24,
};

// Length of the well-formed UTF-8 character at bytes[i], or 0 when the bytes
// there do not start one. On failure *consumed is the length of the maximal
// ill-formed subsequence (at least 1).
int Utf8CharLength(std::string_view bytes, size_t i, size_t* consumed) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
  uint8_t lead = b(i);
  *consumed = 1;
  if (lead < 0x80) return 1;
  int need;
  // Only the second byte has a narrowed range: after E0 and F0 a higher start rejects overlong
  // forms, after ED a lower end rejects surrogates, after F4 it rejects values above U+10FFFF.
  uint8_t lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // *consumed grows only once a byte is accepted. For E2 82 7A the loop fails at 7A with *consumed
  // at 2, so 7A is scanned again as a character of its own.
  for (int k = 1; k <= need; ++k) {
    if (i + k >= bytes.size()) return 0;
    uint8_t c = b(i + k);
    uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (c < l || c > h) return 0;
    *consumed = k + 1;
  }
  return need + 1;
}

}  // namespace

const char* JavaCharsetName(int32_t id) {
  if (id < 0 || id >= static_cast<int32_t>(sizeof(kCharsetNames) / sizeof(kCharsetNames[0]))) {
    return nullptr;
  }
  return kCharsetNames[id];
}

std::string EncodingsConverter::Convert(std::string_view bytes, int32_t) {
  if (Encodings::IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  size_t i = 0;
  while (i < bytes.size()) {
    size_t consumed;
    int n = Utf8CharLength(bytes, i, &consumed);
    if (n > 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      // consumed is at least 1, so the loop advances even past a byte that can start nothing.
      i += consumed;
    }
  }
  return out;
}

bool Encodings::IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    size_t consumed;
    int n = Utf8CharLength(bytes, i, &consumed);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

int32_t Encodings::GuessEncoding(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return kEncodingUtf8;
  bool high = false;
  for (char ch : bytes) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (c >= 127 && c <= 159) {
      high = true;
      break;
    }
  }
  if (!high) return kEncodingIso8859_1;
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(bytes[i]);
    // In Shift JIS these bytes stand alone (ASCII and half-width katakana); the bytes that pass
    // the next tests lead a pair, so ++i below skips the trail byte.
    if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) continue;
    if (c == 0x80 || c == 0xA0 || c >= 0xF0) return kEncodingUnknown;
    if (i + 1 >= bytes.size()) return kEncodingUnknown;
    uint8_t next = static_cast<uint8_t>(bytes[i + 1]);
    if (next < 0x40 || next > 0xFC || next == 0x7F) return kEncodingUnknown;
    ++i;
  }
  return kEncodingShiftJis;
}

std::string Encodings::Decode(std::string_view bytes, int32_t encoding,
                              EncodingsConverter* converter) {
  if (encoding == kEncodingUnknown) encoding = GuessEncoding(bytes);
  if (converter != nullptr) return converter->Convert(bytes, encoding);
  EncodingsConverter base;
  return base.Convert(bytes, encoding);
}

int32_t Encodings::GetECIEncoding(int32_t designator) {
  if (designator < 0 || designator > 30) return kEncodingUnknown;
  return kEciEncodings[designator];
}

}  // namespace linnwader
