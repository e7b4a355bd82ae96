// exprcore/testing/protoc_tool.h
//
// ProtocTool: protoc over the engine's schemas and the test schema
// (tests/testdata/cards.proto), every one of them loaded by each call, to encode
// protobuf text into bytes and decode bytes back into text. The shared
// convention (systest::ProtocTool, testing/systest/protoc.h): a call protoc
// refuses fails the current test and answers "". Its own: encodings are cached
// per (type, text) for the test process, since the table tests encode the same
// transforms again and again.
//
// Example:
//   ProtocTool protoc;
//   std::string bytes = protoc.encode("vistreo.pirrel.Transform", "variables { id: 1 }");
//   std::string text = protoc.decodeRaw("\x08\x05");  // "1: 5\n"
#pragma once

#include <string>
#include <string_view>

#include "testing/systest/protoc.h"

namespace vistreo::pirrel::testing {

class ProtocTool : public systest::ProtocTool {
 public:
  ProtocTool();

  using systest::ProtocTool::encode;
  // `text` of `type` encoded to bytes, from the cache when it was encoded before.
  std::string encode(const std::string& type, std::string_view text) const;
};

}  // namespace vistreo::pirrel::testing
