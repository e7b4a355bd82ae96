// Any text read from the engine gives a message of some kind, never a crash;
// answers keep an object body, and evaluation results always print.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/toolkit/webview/engine_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using toolkit::webview::internal::EngineMessage;
  using toolkit::webview::internal::EvaluationResultText;
  using toolkit::webview::internal::Field;
  using toolkit::webview::internal::NetResourceError;
  using toolkit::webview::internal::ParseEngineMessage;
  using toolkit::webview::internal::Str;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  EngineMessage message = ParseEngineMessage(text);
  if (!message.body.is_object()) std::abort();
  if (message.kind == EngineMessage::Kind::kAnswer) (void)EvaluationResultText(Field(message.body, "result"));
  (void)NetResourceError(Str(message.body, "errorText"), Str(message.body, "url"));
  return 0;
}
