// protoc over the dockui schema roots and this feature's own.
#pragma once

#include <string>
#include <vector>

#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::features::answers::local_place::testing {

inline std::vector<std::string> PlaceSchemaRoots() {
  std::vector<std::string> roots = ::dockui::protocol::testing::ProtocTool::dockuiRoots();
  roots.emplace_back(LOCAL_PLACE_PROTO_ROOT);
  return roots;
}

class PlaceProtoc : public ::dockui::protocol::testing::ProtocTool {
 public:
  PlaceProtoc() : ProtocTool(PlaceSchemaRoots()) {}
};

}  // namespace dockui::features::answers::local_place::testing
