#include "dockui/protocol/testing/protoc_tool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

namespace dockui::testing {

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every schema root of dockui, relative to its source folder.
constexpr const char* kRoots[] = {"protocol",         "images/proto",           "visualelements/proto",
                                  "framework/proto",  "client/proto",           "activities/system/proto",
                                  "shell/host/proto", "shell/bridge/proto",     "shell/services/proto",
                                  "elements/proto",   "elements/commands/proto", "visualelements/theme/proto",
                                  "client/web_view/proto", "features/notes/communal_notes/proto",
                                  "browser/family_settings/proto", "activities/activity/proto",
                                  "presenter/system.activity.presenter/proto",
                                  "features/answers/knowledge_answers/proto"};

}  // namespace

std::vector<std::string> ProtocTool::dockuiRoots() {
  std::vector<std::string> roots;
  for (const char* root : kRoots) roots.push_back(std::string(DOCKUI_SOURCE_ROOT) + "/" + root);
  return roots;
}

ProtocTool::ProtocTool() : ProtocTool(dockuiRoots()) {}

ProtocTool::ProtocTool(std::vector<std::string> roots) : roots_(std::move(roots)) {
  static std::atomic<int> next{0};
  dir_ = fs::temp_directory_path() /
         ("dockui_protoc_" + std::to_string(::getpid()) + "_" + std::to_string(next.fetch_add(1)));
  fs::create_directories(dir_);
}

ProtocTool::~ProtocTool() { fs::remove_all(dir_); }

std::string ProtocTool::decode(const std::string& type, const std::string& bytes,
                               const std::vector<std::string>& files) {
  return run("--decode=" + type, bytes, files);
}

std::string ProtocTool::encode(const std::string& type, const std::string& text,
                               const std::vector<std::string>& files) {
  return run("--encode=" + type, text, files);
}

std::string ProtocTool::decodeRaw(const std::string& bytes) { return run("--decode_raw", bytes, {}); }

std::string ProtocTool::run(const std::string& mode, const std::string& input, const std::vector<std::string>& files) {
  std::ofstream(dir_ / "in", std::ios::binary) << input;
  std::string command = std::string(DOCKUI_PROTOC) + " " + mode + " -I" + DOCKUI_PROTOBUF_INCLUDE;
  for (const auto& root : roots_) command += " -I" + root;
  for (const auto& file : files) command += " " + file;
  command += " < " + (dir_ / "in").string() + " > " + (dir_ / "out").string() + " 2> " + (dir_ / "err").string();
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << command << "\n" << ReadFile(dir_ / "err");
    return "";
  }
  return ReadFile(dir_ / "out");
}

}  // namespace dockui::testing
