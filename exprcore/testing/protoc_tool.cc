#include "exprcore/testing/protoc_tool.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testing/systest/protoc.h"

namespace exprcore_testing {
namespace {

// protoc with the engine's and the tests' schema folders on its import path.
const systest::Protoc& Tool() {
  static const systest::Protoc protoc({EXPRCORE_PROTO_ROOT, EXPRCORE_TESTDATA_DIR});
  return protoc;
}

const std::vector<std::string>& SchemaFiles() {
  static const std::vector<std::string> files = {
      "vistreo/pirrel/transform.proto", "vistreo/pirrel/ffi_core/ffi_core.proto",
      "vistreo/pirrel/impl/empty_message.proto", "cards.proto"};
  return files;
}

}  // namespace

std::string Protoc::Encode(const std::string& type, const std::string& text) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, std::string>, std::string> cache;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find({type, text});
    if (it != cache.end()) return it->second;
  }
  systest::ToolResult result = Tool().encode(type, text, SchemaFiles());
  if (result.exitCode != 0) {
    ADD_FAILURE() << "protoc --encode=" << type << " refused:\n" << text << "\n" << result.err;
    return "";
  }
  std::lock_guard<std::mutex> lock(mutex);
  cache[{type, text}] = result.out;
  return result.out;
}

std::string Protoc::Decode(const std::string& type, const std::string& bytes) {
  systest::ToolResult result = Tool().decode(type, bytes, SchemaFiles());
  if (result.exitCode != 0) return "<error: " + result.err + ">";
  return result.out;
}

std::string Protoc::DecodeRaw(const std::string& bytes) {
  systest::ToolResult result = Tool().decodeRaw(bytes);
  if (result.exitCode != 0) return "<error: " + result.err + ">";
  return result.out;
}

}  // namespace exprcore_testing
