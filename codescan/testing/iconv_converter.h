// An EncodingsConverter over the C library's iconv, for tests that check
// decoded text without a Java runtime.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

#include "codescan/common/encodings.h"

namespace linnwader::testing {

// Turns bytes in a numbered character set into UTF-8 with one iconv call per conversion. The id
// indexes a fixed table of names; an id outside 0 to 25, or one of the two null slots, gives the
// text "Unknown encoding", which stays distinct from the empty string of a failed conversion.
inline const char* IconvName(int32_t id) {
  static const char* const kNames[] = {
      nullptr,      "ISO-8859-1", "ISO-8859-2", "ISO-8859-3",  "ISO-8859-4", "ISO-8859-5",
      "ISO-8859-6", "ISO-8859-7", "ISO-8859-8", "ISO-8859-9",  nullptr,      "ISO-8859-11",
      "ISO-8859-13", "ISO-8859-15", "UTF-8",    "SHIFT_JIS",   "GB2312",     "CP1250",
      "CP1251",     "CP1252",     "CP1256",     "UTF-16BE",    "ASCII",      "BIG5",
      "EUC-KR",     "CP437",
  };
  return id >= 0 && id < 26 ? kNames[id] : nullptr;
}

// Converts between two iconv character sets; empty on failure.
inline std::string Iconv(std::string_view bytes, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  // iconv takes a non-const input pointer, hence the copy. The output gets 4 bytes per input byte
  // and 16 more: 3 bytes in give 28.
  std::string in(bytes), out(bytes.size() * 4 + 16, '\0');
  char* inp = in.data();
  char* outp = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return "";
  out.resize(out.size() - outLeft);
  return out;
}

class IconvConverter : public EncodingsConverter {
 public:
  std::string Convert(std::string_view bytes, int32_t id) override {
    const char* name = IconvName(id);
    if (name == nullptr) return "Unknown encoding";
    return Iconv(bytes, name, "UTF-8");
  }
};

}  // namespace linnwader::testing
