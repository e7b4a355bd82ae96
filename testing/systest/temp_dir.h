// File: testing/systest/temp_dir.h
//
// A folder of a test's own below the system's temporary folder, made when the
// object is made and removed, with everything in it, when it goes. The name
// holds a prefix the test chooses, so that a folder left behind by a crashed
// run says whose it was, and a random part, so that tests running at once never
// share a folder. It includes no header of a deliverable, so every test,
// benchmark and fuzz target may use it.
//
// Example:
//   systest::TempDir dir("codescan");           // /tmp/codescan-Xy12Ab
//   WriteFile(dir.file("a.png"), bytes);        // /tmp/codescan-Xy12Ab/a.png
//   Reader reader(dir.path());
#pragma once

#include <string>

namespace systest {

class TempDir {
 public:
  // Makes the folder; throws std::runtime_error, saying why, when it cannot.
  explicit TempDir(const std::string& prefix = "systest");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, absolute, without a trailing "/".
  const std::string& path() const { return path_; }
  // `name` below the folder (nothing is made).
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace systest
