#include "exprcore/testing/protoc_tool.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "exprcore/testing/process.h"

namespace exprcore_testing {
namespace {

// Runs protoc with the schema folders on its import path.
ProcessResult RunProtoc(const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> argv = {EXPRCORE_PROTOC, "-I" EXPRCORE_PROTO_ROOT,
                                   "-I" EXPRCORE_TESTDATA_DIR, "-I" EXPRCORE_PROTOBUF_INCLUDE};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, input);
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
  std::vector<std::string> args = {"--encode=" + type};
  args.insert(args.end(), SchemaFiles().begin(), SchemaFiles().end());
  ProcessResult result = RunProtoc(args, text);
  if (result.exit_code != 0) {
    ADD_FAILURE() << "protoc --encode=" << type << " refused:\n" << text << "\n" << result.err;
    return "";
  }
  std::lock_guard<std::mutex> lock(mutex);
  cache[{type, text}] = result.out;
  return result.out;
}

std::string Protoc::Decode(const std::string& type, const std::string& bytes) {
  std::vector<std::string> args = {"--decode=" + type};
  args.insert(args.end(), SchemaFiles().begin(), SchemaFiles().end());
  ProcessResult result = RunProtoc(args, bytes);
  if (result.exit_code != 0) return "<error: " + result.err + ">";
  return result.out;
}

std::string Protoc::DecodeRaw(const std::string& bytes) {
  ProcessResult result = RunProtoc({"--decode_raw"}, bytes);
  if (result.exit_code != 0) return "<error: " + result.err + ">";
  return result.out;
}

}  // namespace exprcore_testing
