/*
 * Converts between protobuf text and wire bytes by running protoc over the schemas under
 * ISP_PROTO_ROOT. Encode and Decode pass a mode flag followed by the path of each .proto file
 * found there, while DecodeRaw passes its flag alone, since raw decoding uses no schema. Their
 * calls meet in Run, which throws when protoc fails, so a returned string comes from a successful
 * call.
 */
#include "ispture/testing/protoc_runner.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "testing/systest/protoc.h"

namespace ispture::testing {
namespace {

// Every schema file, relative to the schema root.
std::vector<std::string> AllSchemas() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(ISP_PROTO_ROOT)) {
    if (entry.path().extension() == ".proto") {
      files.push_back(std::filesystem::relative(entry.path(), ISP_PROTO_ROOT).string());
    }
  }
  return files;
}

// protoc over the tuning schema root with `args`; its output, or a runtime_error
// carrying what protoc said.
std::string Run(const std::vector<std::string>& args, const std::string& input) {
  const systest::ToolResult result = systest::Protoc({ISP_PROTO_ROOT}).run(args, input);
  // The message names the call by its first argument, so args must not be empty and must start
  // with the mode flag, as WithAllSchemas and DecodeRaw arrange.
  if (!result.ok()) throw std::runtime_error("protoc failed: " + args.front() + "\n" + result.err);
  return result.out;
}

std::vector<std::string> WithAllSchemas(const std::string& mode) {
  std::vector<std::string> args = {mode};
  for (std::string& file : AllSchemas()) args.push_back(std::move(file));
  return args;
}

}  // namespace

std::string ProtocRunner::Encode(const std::string& type, const std::string& text) {
  return Run(WithAllSchemas("--encode=" + type), text);
}

void ProtocRunner::EncodeToFile(const std::string& type, const std::string& text,
                                const std::string& path) {
  std::ofstream(path, std::ios::binary) << Encode(type, text);
}

std::string ProtocRunner::Decode(const std::string& type, const std::string& bytes) {
  return Run(WithAllSchemas("--decode=" + type), bytes);
}

std::string ProtocRunner::DecodeRaw(const std::string& bytes) { return Run({"--decode_raw"}, bytes); }

}  // namespace ispture::testing
