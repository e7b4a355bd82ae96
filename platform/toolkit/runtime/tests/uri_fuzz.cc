// Parsing, printing and parsing again gives an equal value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/toolkit/uri.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto uri = toolkit::Uri::TryParse(text);
  if (!uri) return 0;
  std::string printed = uri->toString();
  auto again = toolkit::Uri::TryParse(printed);
  if (!again || !(*again == *uri) || again->toString() != printed) std::abort();
  if (uri->hasScheme()) (void)uri->resolveUri(*again);
  (void)toolkit::Uri::TryParse(toolkit::Uri::EncodeFull(text));
  return 0;
}
