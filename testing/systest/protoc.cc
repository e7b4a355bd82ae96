/*
 * Each call becomes one argument vector for RunTool: encode and decode put their mode flag before
 * the schema files and hand both to run, which sets the program and import path in front, while
 * the payload goes in on standard input.
 */
#include "testing/systest/protoc.h"

#include <utility>

namespace systest {

Protoc::Protoc(std::vector<std::string> roots) : roots_(std::move(roots)) {}

const char* Protoc::program() { return SYSTEST_PROTOC; }

const char* Protoc::wellKnownRoot() { return SYSTEST_PROTOBUF_INCLUDE; }

ToolResult Protoc::run(const std::vector<std::string>& args, std::string_view input) const {
  std::vector<std::string> argv = {program(), std::string("-I") + wellKnownRoot()};
  // protoc searches import folders in the order given, so a schema under the well-known root wins
  // over one with the same relative path in roots_.
  for (const std::string& root : roots_) argv.push_back("-I" + root);
  argv.insert(argv.end(), args.begin(), args.end());
  return RunTool(argv, input);
}

ToolResult Protoc::encode(const std::string& type, std::string_view text,
                          const std::vector<std::string>& files) const {
  std::vector<std::string> args = {"--encode=" + type};
  args.insert(args.end(), files.begin(), files.end());
  return run(args, text);
}

ToolResult Protoc::decode(const std::string& type, std::string_view bytes,
                          const std::vector<std::string>& files) const {
  std::vector<std::string> args = {"--decode=" + type};
  args.insert(args.end(), files.begin(), files.end());
  return run(args, bytes);
}

ToolResult Protoc::decodeRaw(std::string_view bytes) const { return run({"--decode_raw"}, bytes); }

}  // namespace systest
