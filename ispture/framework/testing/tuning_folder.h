// ispture/framework/testing/tuning_folder.h
//
// TuningFolder: a temporary folder of tuning files for the provider, controller
// and calibration tests and benchmarks. Use case files and other messages are
// written from protobuf text through the build's protoc (a text protoc refuses
// fails the current test and writes nothing); raw bytes are written as given.
// The folder and everything in it go with the object.
//
// Example:
//   cadmo::testing::TuningFolder folder("isp_tuning");
//   folder.AddUsecase("rec.binarypb", "camera_sensor: 7", "blc { enable: true }");
//   folder.AddText("map.fallback_map.binarypb", "kestcam.TuningUsecaseMap", "entries { }");
//   folder.AddBytes("bad.binarypb", "\x0a\x05");
//   provider.Load({folder.path()}, ...);  // or {folder.file("rec.binarypb")}
#pragma once

#include <string>
#include <string_view>

#include "ispture/testing/protoc_tool.h"
#include "testing/systest/temp_dir.h"

namespace cadmo::testing {

// An Any value in protobuf text, in its expanded form:
// "[type.googleapis.com/<type>] { <body> }".
std::string AnyText(const std::string& type, const std::string& body);

class TuningFolder {
 public:
  // Makes /tmp/<prefix>-XXXXXX; throws std::runtime_error when it cannot.
  explicit TuningFolder(const std::string& prefix = "isp_tuning");
  TuningFolder(const TuningFolder&) = delete;
  TuningFolder& operator=(const TuningFolder&) = delete;

  // The folder, absolute, without a trailing "/".
  const std::string& path() const { return dir_.path(); }
  // `name` in the folder (nothing is made).
  std::string file(const std::string& name) const { return dir_.file(name); }

  // A kestcam.TuningUsecaseData file: the use case `usecase` (the text of a
  // kestcam.TuningUsecase) and the tree set `trees` (the text of a
  // kestcam.brindlecove.TuningTreeSet, packed into the Any).
  void AddUsecase(const std::string& name, const std::string& usecase, const std::string& trees) const;
  // A file of the message `type` written from `text`.
  void AddText(const std::string& name, const std::string& type, const std::string& text) const;
  // A file holding exactly `bytes`.
  void AddBytes(const std::string& name, std::string_view bytes) const;

 private:
  systest::TempDir dir_;
  ProtocTool protoc_;
};

}  // namespace cadmo::testing
