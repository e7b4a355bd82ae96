/*
 * Writes tuning files into a temporary folder for tests, either by having protoc encode protobuf
 * text or by copying raw bytes.
 */
#include "ispture/framework/testing/tuning_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace cadmo::testing {

std::string AnyText(const std::string& type, const std::string& body) {
  return "[type.googleapis.com/" + type + "] { " + body + " }";
}

TuningFolder::TuningFolder(const std::string& prefix) : dir_(prefix) {}

void TuningFolder::AddUsecase(const std::string& name, const std::string& usecase, const std::string& trees) const {
  // The use case text goes in directly, while the trees are wrapped by AnyText().
  AddText(name, "kestcam.TuningUsecaseData",
          "tuning_usecase { " + usecase + " } tuning_tree_set { " +
              AnyText("kestcam.brindlecove.TuningTreeSet", trees) + " }");
}

void TuningFolder::AddText(const std::string& name, const std::string& type, const std::string& text) const {
  protoc_.encodeToFile(type, text, file(name));
}

void TuningFolder::AddBytes(const std::string& name, std::string_view bytes) const {
  std::ofstream out(file(name), std::ios::binary);
  out << bytes;
  // Closing first flushes the buffer, so the check below also catches a write that fails only
  // then.
  out.close();
  EXPECT_TRUE(out.good()) << "could not write " << file(name);
}

}  // namespace cadmo::testing
