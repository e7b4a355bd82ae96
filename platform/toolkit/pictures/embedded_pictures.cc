/*
 * Turns pictures written as text inside documents back into bytes and checks their headers.
 * DataUrlBytes undoes percent escapes first and then passes base64 data to Base64Bytes, which also
 * serves callers that hold bare base64. CheckEmbeddedPicture is a separate step for the resulting
 * bytes.
 */
#include "platform/toolkit/pictures/embedded_pictures.h"

#include <string>

#include "platform/toolkit/images/image_header.h"
#include "platform/toolkit/pictures/vector_picture.h"

namespace toolkit {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
  return -1;
}

// Accepts the standard and the URL alphabet, even mixed in one text; -1 marks any other character.
int Base64Digit(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

}  // namespace

std::vector<uint8_t> DataUrlBytes(std::string_view url) {
  const size_t comma = url.find(',');
  if (comma == std::string_view::npos) return {};
  std::string_view type = url.substr(0, comma);
  const bool base64 = type.size() >= 7 && [&] {
    std::string tail(type.substr(type.size() - 7));
    // Lowercases letters; ';', '6' and '4' already have this bit set and stay unchanged.
    for (char& c : tail) c = char(c | 0x20);
    return tail == ";base64";
  }();
  std::vector<uint8_t> bytes;
  std::string_view data = url.substr(comma + 1);
  for (size_t i = 0; i < data.size(); ++i) {
    // An incomplete or malformed escape is kept as literal text.
    if (data[i] == '%' && i + 2 < data.size() && HexDigit(data[i + 1]) >= 0 && HexDigit(data[i + 2]) >= 0) {
      bytes.push_back(uint8_t(HexDigit(data[i + 1]) * 16 + HexDigit(data[i + 2])));
      i += 2;
    } else {
      bytes.push_back(uint8_t(data[i]));
    }
  }
  return base64 ? Base64Bytes(bytes) : bytes;
}

std::vector<uint8_t> Base64Bytes(std::span<const uint8_t> text) {
  std::vector<uint8_t> decoded;
  decoded.reserve(text.size() / 4 * 3);
  uint32_t bits = 0;
  int count = 0;
  for (uint8_t c : text) {
    const int digit = Base64Digit(c);
    // Padding and line breaks are skipped here too, so '=' does not end the decoding.
    if (digit < 0) continue;
    bits = (bits << 6) | uint32_t(digit);
    if (++count == 4) {
      decoded.push_back(uint8_t(bits >> 16));
      decoded.push_back(uint8_t(bits >> 8));
      decoded.push_back(uint8_t(bits));
      bits = 0;
      count = 0;
    }
  }
  // Two digits left over hold 12 bits, hence one byte: "TQ" gives 'M'. Three give two bytes, and a
  // single one is dropped.
  if (count == 2) decoded.push_back(uint8_t(bits >> 4));
  if (count == 3) {
    decoded.push_back(uint8_t(bits >> 10));
    decoded.push_back(uint8_t(bits >> 2));
  }
  return decoded;
}

void CheckEmbeddedPicture(std::span<const uint8_t> bytes, const char* document) {
  // Translates the exception so that callers handle one type for document failures.
  try {
    CheckImageHeader(bytes, document);
  } catch (const ImageDecodeException& error) {
    throw PictureDecodeException(error.message());
  }
}

}  // namespace toolkit
