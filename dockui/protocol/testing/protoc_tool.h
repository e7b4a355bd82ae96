// ProtocTool: protoc run over the dockui schemas, for tests that check bytes
// with an outside decoder or make fixtures with an outside encoder (the shared
// runner, systest/protoc.h, with the dockui schema roots and failures that fail
// the current test).
//
// Example:
//   ProtocTool protoc;
//   protoc.decode("orrindale.api.ClientInput", bytes, {"orrindale/api.proto"});
//   // "clientInputName: \"ui.LIST_ITEM_SELECTION\"\n..."
#pragma once

#include <string>
#include <vector>

#include "testing/systest/protoc.h"

namespace dockui::testing {

class ProtocTool {
 public:
  ProtocTool();
  // Over `roots` (absolute folders) in place of the dockui schema roots, for
  // schemas that dockui must not see beside its own.
  explicit ProtocTool(std::vector<std::string> roots);
  // The dockui schema roots, absolute.
  static std::vector<std::string> dockuiRoots();

  // `bytes` as text of `type`, whose schema is in `files` (paths below the
  // dockui schema roots). A failing protoc fails the current test and answers "".
  std::string decode(const std::string& type, const std::string& bytes, const std::vector<std::string>& files);
  // `text` of `type` encoded to bytes.
  std::string encode(const std::string& type, const std::string& text, const std::vector<std::string>& files);
  // `bytes` as protoc's schema-less text (field numbers and wire values).
  std::string decodeRaw(const std::string& bytes);

 private:
  std::string checked(const std::string& what, const systest::ToolResult& result);
  systest::Protoc protoc_;
};

}  // namespace dockui::testing
