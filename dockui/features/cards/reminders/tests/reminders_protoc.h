// protoc over the dockui schema roots and this feature's own.
#pragma once

#include <string>
#include <vector>

#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::features::cards::reminders::testing {

inline std::vector<std::string> RemindersSchemaRoots() {
  std::vector<std::string> roots = ::dockui::protocol::testing::ProtocTool::dockuiRoots();
  roots.push_back(REMINDERS_PROTO_ROOT);
  return roots;
}

class RemindersProtoc : public ::dockui::protocol::testing::ProtocTool {
 public:
  RemindersProtoc() : ProtocTool(RemindersSchemaRoots()) {}
};

}  // namespace dockui::features::cards::reminders::testing
