// Test helpers: protoc over the protocol tree (fixtures in text form encoded
// with --encode, bytes shown with --decode_raw) and messages made by full name.
#pragma once

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dockui/protocol/testing/protoc_tool.h"

namespace protocol_test {

// protoc over the protocol tree and the test's raw wire shapes
// (tests/testdata/raw_wire.proto), every schema the wire rows use loaded, so
// that encode and decode name only the type. A refusal fails the current test
// and answers "" (dockui::protocol::testing::ProtocTool).
class WireProtoc : public dockui::protocol::testing::ProtocTool {
 public:
  WireProtoc() : ProtocTool(roots(), files()) {}

 private:
  static std::vector<std::string> roots() {
    const std::string root = PROTOCOL_ROOT;
    return {root, root + "/tests/testdata", root + "/../images/proto", root + "/../visualelements/proto",
            root + "/../elements/proto"};
  }
  static std::vector<std::string> files() {
    return {"orrindale/api.proto", "orrindale/api/params.proto", "orrindale/api/client_op/ui.proto",
            "orrindale/api/client_op/ui/vertical/communication.proto",
            "orrindale/api/client_op.proto", "orrindale/api/client_op/screen_navigation.proto",
            "orrindale/api/core_types/productivity.proto", "orrindale/quillan/sdweb/proto.proto",
            "orrindale/api/events.proto", "vorel/host.proto", "knowledge_context.proto",
            "speech/kelth.proto", "speech/quell.proto", "raw_wire.proto"};
  }
};

// A new, empty message of the generated type with this full name; null when
// the pool has no such type.
inline std::unique_ptr<google::protobuf::Message> newMessage(const std::string& type) {
  const auto* descriptor = google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(type);
  if (descriptor == nullptr) return nullptr;
  return std::unique_ptr<google::protobuf::Message>(
      google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
}

// One wire fixture: text of `encodeAs`, encoded with protoc, parsed as
// `parseAs`, checked, written again and compared with the original on the wire
// (or with `rewrittenRaw`, when the message writes it back otherwise).
struct WireRow {
  const char* name;
  const char* encodeAs;
  const char* text;
  const char* parseAs;
  std::function<void(const google::protobuf::Message&, const std::string& raw)> check;
  const char* rewrittenRaw = nullptr;
};

template <class Rows>
void expectRowsRoundTrip(const Rows& rows) {
  WireProtoc protoc;
  for (const WireRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string bytes = protoc.encode(row.encodeAs, row.text);
    auto message = newMessage(row.parseAs);
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(message->ParseFromString(bytes));
    const std::string raw = protoc.decodeRaw(bytes);
    row.check(*message, raw);
    EXPECT_EQ(protoc.decodeRaw(message->SerializeAsString()), row.rewrittenRaw ? row.rewrittenRaw : raw);
  }
}

}  // namespace protocol_test
