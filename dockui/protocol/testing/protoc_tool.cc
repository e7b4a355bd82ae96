/*
 * Binds the shared protoc wrapper to the dockui schemas. The default constructor turns the
 * relative root table into absolute folders and hands them to the two-argument constructor, which
 * passes roots and files on to the base class.
 */
#include "dockui/protocol/testing/protoc_tool.h"

#include <utility>

namespace dockui::protocol::testing {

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
  // The separator is added here, so DOCKUI_SOURCE_ROOT needs no trailing slash and the entries of
  // kRoots no leading one.
  for (const char* root : kRoots) roots.push_back(std::string(DOCKUI_SOURCE_ROOT) + "/" + root);
  return roots;
}

// Delegates with no file list, so a call has to name its schema files.
ProtocTool::ProtocTool() : ProtocTool(dockuiRoots()) {}

ProtocTool::ProtocTool(std::vector<std::string> roots, std::vector<std::string> files)
    : systest::ProtocTool(std::move(roots), std::move(files)) {}

}  // namespace dockui::protocol::testing
