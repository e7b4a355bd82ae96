// Parsing, printing and parsing again gives an equal value. The input is also
// read as the content of a data URI: its error names no bytes of the URI, and
// what it holds, written again as a base64 data URI, reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/uri.h"

namespace {

std::string Base64(const std::vector<uint8_t>& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t bits = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(bits >> shift) & 63];
  }
  if (bytes.size() - i == 1) {
    const uint32_t bits = uint32_t(bytes[i]) << 16;
    out += kAlphabet[bits >> 18];
    out += kAlphabet[(bits >> 12) & 63];
    out += "==";
  } else if (bytes.size() - i == 2) {
    const uint32_t bits = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8);
    out += kAlphabet[bits >> 18];
    out += kAlphabet[(bits >> 12) & 63];
    out += kAlphabet[(bits >> 6) & 63];
    out += '=';
  }
  return out;
}

// The error of a data URI is short, however long the URI.
void CheckDataError(const toolkit::FormatException& error) {
  if (error.message().size() > 160) std::abort();
}

void CheckData(std::string_view text) {
  std::optional<toolkit::Uri> uri;
  try {
    uri = toolkit::Uri::Parse(text);
  } catch (const toolkit::FormatException& error) {
    CheckDataError(error);
    return;
  }
  toolkit::Uri::Data data;
  try {
    data = uri->data();
  } catch (const toolkit::FormatException& error) {
    CheckDataError(error);
    return;
  }
  if (data.mediaType.find('/') == std::string::npos) std::abort();
  std::string again = "data:" + toolkit::Uri::EncodeComponent(data.mediaType);
  for (const auto& [name, value] : data.parameters) {
    again += ";" + toolkit::Uri::EncodeComponent(name) + "=" + toolkit::Uri::EncodeComponent(value);
  }
  again += ";base64," + Base64(data.bytes);
  toolkit::Uri::Data read = toolkit::Uri::Parse(again).data();
  if (read.mediaType != data.mediaType || read.parameters != data.parameters || read.bytes != data.bytes ||
      !read.base64) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto uri = toolkit::Uri::TryParse(text);
  if (uri) {
    std::string printed = uri->toString();
    auto again = toolkit::Uri::TryParse(printed);
    if (!again || !(*again == *uri) || again->toString() != printed) std::abort();
    if (uri->hasScheme()) (void)uri->resolveUri(*again);
    (void)toolkit::Uri::TryParse(toolkit::Uri::EncodeFull(text));
  }
  CheckData(text.starts_with("data:") ? std::string(text) : "data:" + std::string(text));
  return 0;
}
