// ispture/testing/protoc_tool.h
//
// ProtocTool: the build's protoc over the tuning schema sources, every schema
// loaded by each call (so Any values may be written in their expanded form),
// for tests that make their fixtures from protobuf text and cross-check wire
// bytes with the real tool. The shared convention (systest::ProtocTool,
// testing/systest/protoc.h): a call protoc refuses fails the current test and
// answers "". Its own: an encoding written to a file.
//
// Example:
//   cadmo::testing::ProtocTool protoc;
//   std::string bytes = protoc.encode("kestcam.Roi", "left: 1");  // "\x08\x01"
//   protoc.encodeToFile("kestcam.TuningUsecaseData", text, dir + "/a.binarypb");
#pragma once

#include <string>
#include <string_view>

#include "testing/systest/protoc.h"

namespace cadmo::testing {

class ProtocTool : public systest::ProtocTool {
 public:
  ProtocTool();

  // As encode, writing the bytes to `path`; a refused text writes nothing.
  void encodeToFile(const std::string& type, std::string_view text, const std::string& path) const;
};

}  // namespace cadmo::testing
