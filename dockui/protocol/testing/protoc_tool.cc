#include "dockui/protocol/testing/protoc_tool.h"

#include <gtest/gtest.h>

#include <utility>

namespace dockui::testing {

namespace {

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

ProtocTool::ProtocTool(std::vector<std::string> roots) : protoc_(std::move(roots)) {}

std::string ProtocTool::decode(const std::string& type, const std::string& bytes,
                               const std::vector<std::string>& files) {
  return checked("--decode=" + type, protoc_.decode(type, bytes, files));
}

std::string ProtocTool::encode(const std::string& type, const std::string& text,
                               const std::vector<std::string>& files) {
  return checked("--encode=" + type, protoc_.encode(type, text, files));
}

std::string ProtocTool::decodeRaw(const std::string& bytes) { return checked("--decode_raw", protoc_.decodeRaw(bytes)); }

std::string ProtocTool::checked(const std::string& what, const systest::ToolResult& result) {
  if (!result.ok()) {
    ADD_FAILURE() << "protoc " << what << "\n" << result.err;
    return "";
  }
  return result.out;
}

}  // namespace dockui::testing
