// File: testing/systest/protoc.h
//
// The build's protoc run by tests to encode protobuf text into wire bytes and to
// decode bytes into text, so that a test checks bytes against the real tool or
// makes fixtures with it. Built on RunTool (systest/tool.h).
//  - Protoc: the run as it went (a ToolResult: output, exit status, what protoc
//    said), for a test about protoc refusing something;
//  - ProtocTool: the convention every test and test library follows to use
//    protoc for its fixtures and checks: a call that protoc refuses fails the
//    current gtest (not fatally) with the command and what protoc said, and
//    answers "". It is written once, here.
//
// A deliverable's tests use protoc through an adapter of their own, named
// ProtocTool, in `<the deliverable's namespace>::testing` in the file
// protoc_tool.h of its testing/ folder, that derives from systest::ProtocTool
// and supplies only its schema roots (and what is truly its own, such as a cache
// of encodings or an encoding written to a file); a test about protoc refusing
// takes protoc().encode(...) and checks the result.
//
// Example:
//   systest::Protoc protoc({"/src/schemas"});
//   std::string bytes = protoc.encode("pkg.Point", "x: 1", {"pkg/point.proto"}).out;  // "\x08\x01"
//   protoc.decodeRaw("\x08\x05").out;                                                   // "1: 5\n"
//
//   // pkg/testing/protoc_tool.h
//   namespace pkg::testing {
//   class ProtocTool : public systest::ProtocTool {
//    public:
//     ProtocTool() : systest::ProtocTool({PKG_SCHEMA_ROOT}, {"pkg/point.proto"}) {}
//   };
//   }  // namespace pkg::testing
//
//   // In a test:
//   pkg::testing::ProtocTool protoc;
//   protoc.encode("pkg.Point", "x: 1");       // "\x08\x01"
//   protoc.encode("pkg.Point", "nonsense");   // fails the test, naming the field; ""
//   EXPECT_FALSE(protoc.protoc().encode("pkg.Point", "nonsense", {"pkg/point.proto"}).ok());
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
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

// ProtocTool
//
// Protoc over `roots`, whose answers are protoc's output: a run that fails adds a
// non-fatal failure to the current test, with the command, the text given to
// encode and what protoc said, and answers "". `files` are the schema files a
// call loads when it names none. Defined here, in the header, so that only the
// tests that use it need gtest.
class ProtocTool {
 public:
  explicit ProtocTool(std::vector<std::string> roots = {}, std::vector<std::string> files = {})
      : protoc_(std::move(roots)), files_(std::move(files)) {}

  // `text` of `type` encoded to bytes, with the schema in `files` (paths below a root).
  std::string encode(const std::string& type, std::string_view text, const std::vector<std::string>& files) const {
    return checked("--encode=" + type, text, protoc_.encode(type, text, files));
  }
  std::string encode(const std::string& type, std::string_view text) const { return encode(type, text, files_); }
  // `bytes` as text of `type`.
  std::string decode(const std::string& type, std::string_view bytes, const std::vector<std::string>& files) const {
    return checked("--decode=" + type, {}, protoc_.decode(type, bytes, files));
  }
  std::string decode(const std::string& type, std::string_view bytes) const { return decode(type, bytes, files_); }
  // `bytes` as protoc's schema-less text (field numbers and wire values).
  std::string decodeRaw(std::string_view bytes) const {
    return checked("--decode_raw", {}, protoc_.decodeRaw(bytes));
  }

  // The runner beneath, whose results say how protoc ended: for a test that
  // checks that protoc refuses something.
  const Protoc& protoc() const { return protoc_; }
  // The schema files a call loads when it names none.
  const std::vector<std::string>& files() const { return files_; }

 protected:
  // The output of a run that went well; else a failure of the current test
  // that names `command`, the `text` given to it and what protoc said, and "".
  // For an adapter's own calls (a cache, a file written).
  static std::string checked(const std::string& command, std::string_view text, const ToolResult& result) {
    if (result.ok()) return result.out;
    ADD_FAILURE() << "protoc " << command << " failed"
                  << (text.empty() ? "" : " on:\n") << text << "\n"
                  << (result.err.empty() ? "(protoc said nothing)" : result.err);
    return "";
  }

 private:
  Protoc protoc_;
  std::vector<std::string> files_;
};

}  // namespace systest
