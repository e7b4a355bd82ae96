// ispture/testing/protoc_runner.h
//
// Runs the build's protoc over the tuning schema sources, so tests make their
// fixtures from protobuf text and cross-check wire bytes with the real tool
// (the shared runner, systest/protoc.h, over the tuning schema root; a refusal
// is thrown as std::runtime_error with what protoc said).
//
// Example:
//   ispture::testing::ProtocRunner protoc;
//   std::string bytes = protoc.Encode("kestcam.Roi", "left: 1");  // "\x08\x01"
//   protoc.EncodeToFile("kestcam.TuningUsecaseData", text, dir + "/a.binarypb");
#pragma once

#include <string>

namespace ispture::testing {

class ProtocRunner {
 public:
  // protoc --encode=<type> of text-format input; every tuning schema is loaded, so
  // Any values may be written in their expanded form.
  std::string Encode(const std::string& type, const std::string& text);
  // As Encode, writing the bytes to `path`.
  void EncodeToFile(const std::string& type, const std::string& text, const std::string& path);
  // protoc --decode=<type> of wire bytes: the text form.
  std::string Decode(const std::string& type, const std::string& bytes);
  std::string DecodeRaw(const std::string& bytes);
};

}  // namespace ispture::testing
