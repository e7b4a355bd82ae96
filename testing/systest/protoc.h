// File: systest/protoc.h
//
// The build's protoc run by tests to encode protobuf text into wire bytes and to
// decode bytes into text, so that a test checks bytes against the real tool or
// makes fixtures with it. Built on RunTool (systest/tool.h).
//
// Example:
//   systest::Protoc protoc({"/src/schemas"});
//   std::string bytes = protoc.encode("pkg.Point", "x: 1", {"pkg/point.proto"}).out;  // "\x08\x01"
//   protoc.decodeRaw("\x08\x05").out;                                                   // "1: 5\n"
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "testing/systest/tool.h"

namespace systest {

class Protoc {
 public:
  // Imports from `roots` (absolute folders), after protobuf's own schemas
  // (google/protobuf/...).
  explicit Protoc(std::vector<std::string> roots = {});

  // protoc --encode=<type> of `text`, whose schema is in `files` (paths below a root).
  ToolResult encode(const std::string& type, std::string_view text, const std::vector<std::string>& files) const;
  // protoc --decode=<type> of `bytes`.
  ToolResult decode(const std::string& type, std::string_view bytes, const std::vector<std::string>& files) const;
  // protoc --decode_raw: field numbers and wire values, no schema.
  ToolResult decodeRaw(std::string_view bytes) const;
  // protoc with the import path and then `args`.
  ToolResult run(const std::vector<std::string>& args, std::string_view input) const;

  // The build's protoc and the folder of protobuf's own schemas.
  static const char* program();
  static const char* wellKnownRoot();

 private:
  std::vector<std::string> roots_;
};

}  // namespace systest
