// A transfer's header and body callbacks under arbitrary server bytes, with no
// network. The input: one byte of settings (high bit: no body cap; else a cap
// of 8 bytes per unit of the rest), then header lines (each ending in "\n") up
// to the first NUL, then body pieces separated by NULs. Every line is taken,
// the response arrives, and its body stream ends once: with every byte taken
// in order, or in an error after the cap refused a piece.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/toolkit/http/callback_driver.h"
#include "platform/toolkit/runtime/io_errors.h"
#include "platform/toolkit/runtime/isolate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  toolkit::HttpClientSettings settings;
  if (data[0] & 0x80) {
    settings.maxResponseBytes.reset();
  } else {
    settings.maxResponseBytes = int64_t(data[0]) * 8;
  }
  const size_t headEnd = std::min(input.find('\0'), input.size());
  std::string_view head = input.substr(0, headEnd);
  std::string_view body = headEnd < input.size() ? input.substr(headEnd + 1) : std::string_view();

  toolkit::Isolate isolate;
  {
    toolkit::internal::HttpCallbackDriver driver(toolkit::Uri::Parse("http://fuzz.test/a?b#c"), settings);
    while (!head.empty()) {
      const size_t end = std::min(head.find('\n'), head.size() - 1) + 1;
      if (driver.headerLine(head.substr(0, end)) != end) std::abort();
      head.remove_prefix(end);
    }
    std::string taken;
    bool refused = false;
    for (bool last = body.empty(); !last;) {
      const size_t end = body.find('\0');
      last = end == std::string_view::npos;
      std::string_view piece = body.substr(0, end);
      if (!last) body.remove_prefix(end + 1);
      const size_t answer = driver.body(piece);
      if (answer == piece.size()) {
        taken.append(piece);
      } else if (answer == 0) {
        // Only a piece beyond the cap is refused.
        if (!settings.maxResponseBytes || int64_t(taken.size() + piece.size()) <= *settings.maxResponseBytes) {
          std::abort();
        }
        refused = true;
        break;
      } else {
        std::abort();  // a pause: never before megabytes wait for the listener
      }
    }
    if (settings.maxResponseBytes && int64_t(taken.size()) > *settings.maxResponseBytes) std::abort();
    driver.end();
    isolate.runUntilIdle();
    toolkit::Future<toolkit::HttpClientResponse> response = driver.response();
    if (!response.isCompleted() || response.hasError()) std::abort();
    const toolkit::HttpClientResponse& answer = response.value();
    if (answer.contentLength && *answer.contentLength < 0) std::abort();
    std::string received;
    int ends = 0;
    std::optional<std::string> error;
    auto subscription = answer.body.listen(
        [&](const toolkit::ByteChunk& chunk) { received.append(chunk.begin(), chunk.end()); },
        [&](const toolkit::AsyncError& e) {
          ++ends;
          error = e.text();
        },
        [&] { ++ends; });
    isolate.runUntilIdle();
    if (ends != 1 || received != taken || refused != error.has_value()) std::abort();
    if (error && error->find("exceeds the limit") == std::string::npos) std::abort();
  }
  isolate.runUntilIdle();
  return 0;
}
