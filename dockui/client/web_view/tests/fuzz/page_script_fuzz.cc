// Random page-call results and channel messages, as a page may send them. The
// first byte picks the reader (bit 0: even a page-call result, odd a channel
// message) and a depth (the other bits, times 32): with a depth, the text goes
// inside that many arrays under a key the message lacks, so that small inputs
// reach nesting far past the bound. Neither reader may crash or fail other than
// with its own error; a text nested past the bound must be refused, and a
// channel message that is read must carry a payload that is JSON.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "dockui/client/web_view/embedded_javascript.h"
#include "platform/toolkit/runtime/bounded_json.h"
#include "notes/page_script/notes_script.pb.h"
#include "platform/toolkit/runtime/errors.h"

namespace {

using toolkit::kMaxJsonNesting;
namespace internal = ferrane::web_view::internal;

// `text` inside `depth` arrays, as the value of a key neither message has.
std::string Wrapped(const std::string& prefix, const std::string& text, int depth, const std::string& suffix) {
  return prefix + std::string(depth, '[') + text + std::string(depth, ']') + suffix;
}

void ReadResult(const std::string& text, int depth) {
  const std::string result = depth == 0 ? text : Wrapped(R"({"lengthMs":7,"pageOnly":)", text, depth, "}");
  notes::page_script::GetLengthResponse response;
  try {
    internal::MergeResult(result, &response);
  } catch (const toolkit::FormatException&) {
    return;
  }
  // The result object and the arrays around the text.
  if (depth + 1 > kMaxJsonNesting) std::terminate();
}

void ReadChannelMessage(const std::string& text, int depth) {
  const std::string json =
      depth == 0 ? text
                 : Wrapped(R"({"resolvePromiseName":"__ferrane_1","payload":{"text":"x","pageOnly":)", text, depth, "}}");
  internal::ChannelMessage message;
  try {
    message = internal::ParseChannelMessage(json);
  } catch (const toolkit::ArgumentError&) {
    return;
  }
  // The message, its payload and the arrays around the text.
  if (depth + 2 > kMaxJsonNesting) std::terminate();
  if (toolkit::ParseBoundedJson(message.payload).is_discarded()) std::terminate();
  notes::page_script::EditData request;
  try {
    internal::MergePayload(message, &request);
  } catch (const toolkit::ArgumentError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int depth = (data[0] >> 1) * 32;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    ReadResult(text, depth);
  } else {
    ReadChannelMessage(text, depth);
  }
  return 0;
}
