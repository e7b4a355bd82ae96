#include "ispture/testing/protoc_runner.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ispture::testing {
namespace {

// Every schema file, relative to the schema root.
std::string AllSchemas() {
  std::string files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(ISP_PROTO_ROOT)) {
    if (entry.path().extension() == ".proto") {
      files += " '" + std::filesystem::relative(entry.path(), ISP_PROTO_ROOT).string() + "'";
    }
  }
  return files;
}

}  // namespace

ProtocRunner::ProtocRunner() {
  static int counter = 0;
  dir_ = std::filesystem::temp_directory_path() /
         ("isp_protoc_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
  std::filesystem::create_directories(dir_);
}

ProtocRunner::~ProtocRunner() { std::filesystem::remove_all(dir_); }

std::string ProtocRunner::Encode(const std::string& type, const std::string& text) {
  return Run("--encode=" + type + AllSchemas(), text);
}

void ProtocRunner::EncodeToFile(const std::string& type, const std::string& text,
                                const std::string& path) {
  std::ofstream(path, std::ios::binary) << Encode(type, text);
}

std::string ProtocRunner::Decode(const std::string& type, const std::string& bytes) {
  return Run("--decode=" + type + AllSchemas(), bytes);
}

std::string ProtocRunner::DecodeRaw(const std::string& bytes) { return Run("--decode_raw", bytes); }

std::string ProtocRunner::Run(const std::string& args, const std::string& input) {
  const std::string in = (dir_ / "in").string(), out = (dir_ / "out").string(),
                    err = (dir_ / "err").string();
  std::ofstream(in, std::ios::binary) << input;
  const std::string cmd = std::string("'") + ISP_PROTOC + "' -I'" + ISP_PROTO_ROOT + "' " + args +
                          " < '" + in + "' > '" + out + "' 2> '" + err + "'";
  if (std::system(cmd.c_str()) != 0) {
    std::ifstream e(err);
    std::stringstream ss;
    ss << e.rdbuf();
    throw std::runtime_error("protoc failed: " + cmd + "\n" + ss.str());
  }
  std::ifstream f(out, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace ispture::testing
