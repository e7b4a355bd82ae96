/*
 * Puts a process-wide cache in front of the protoc run, shared by all ProtocTool objects, so even
 * a temporary one profits from earlier encodings.
 */
#include "exprcore/testing/protoc_tool.h"

#include <map>
#include <mutex>
#include <utility>

namespace vistreo::pirrel::testing {

ProtocTool::ProtocTool()
    : systest::ProtocTool({EXPRCORE_PROTO_ROOT, EXPRCORE_TESTDATA_DIR},
                          {"vistreo/pirrel/transform.proto", "vistreo/pirrel/ffi_core/ffi_core.proto",
                           "vistreo/pirrel/impl/empty_message.proto", "cards.proto"}) {}

std::string ProtocTool::encode(const std::string& type, std::string_view text) const {
  static std::mutex mutex;
  static std::map<std::pair<std::string, std::string>, std::string> cache;
  std::pair<std::string, std::string> key(type, text);
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
  }
  // Runs without the lock, so two threads may encode the same text at once; emplace then keeps the
  // first result.
  const systest::ToolResult result = protoc().encode(type, text, files());
  // Failures are not stored, so a repeated bad text runs protoc again.
  if (result.ok()) {
    std::lock_guard<std::mutex> lock(mutex);
    cache.emplace(std::move(key), result.out);
  }
  return checked("--encode=" + type, text, result);
}

}  // namespace vistreo::pirrel::testing
