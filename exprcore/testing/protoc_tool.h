// exprcore/testing/protoc_tool.h
//
// Runs the real protoc as a process to encode protobuf text into bytes and to
// decode bytes back into text, with the engine's schemas and the test schemas on
// its import path. Encodings are cached per (type, text) for the test process.
//
// Example:
//   std::string bytes = Protoc::Encode("vistreo.pirrel.Transform", "variables { id: 1 }");
//   std::string text = Protoc::DecodeRaw("\x08\x05");  // "1: 5\n"
#pragma once

#include <string>

namespace exprcore_testing {

class Protoc {
 public:
  // Fails the current test (and returns "") when protoc refuses the text.
  static std::string Encode(const std::string& type, const std::string& text);
  // protoc --decode=<type>: the message as text, or "<error: ...>".
  static std::string Decode(const std::string& type, const std::string& bytes);
  // protoc --decode_raw.
  static std::string DecodeRaw(const std::string& bytes);
};

}  // namespace exprcore_testing
