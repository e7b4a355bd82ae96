// ProtocTool: protoc over the dockui schemas, for tests that check bytes with an
// outside decoder or make fixtures with an outside encoder. The shared
// convention (systest::ProtocTool, testing/systest/protoc.h) with the dockui
// schema roots: a call protoc refuses fails the current test and answers "".
//
// Example:
//   dockui::protocol::testing::ProtocTool protoc;
//   protoc.decode("orrindale.api.ClientInput", bytes, {"orrindale/api.proto"});
//   // "clientInputName: \"ui.LIST_ITEM_SELECTION\"\n..."
#pragma once

#include <string>
#include <vector>

#include "testing/systest/protoc.h"

namespace dockui::protocol::testing {

class ProtocTool : public systest::ProtocTool {
 public:
  ProtocTool();
  // Over `roots` (absolute folders) in place of the dockui schema roots, for
  // schemas that dockui must not see beside its own; `files` are loaded by a
  // call that names none.
  explicit ProtocTool(std::vector<std::string> roots, std::vector<std::string> files = {});
  // The dockui schema roots, absolute.
  static std::vector<std::string> dockuiRoots();
};

}  // namespace dockui::protocol::testing
