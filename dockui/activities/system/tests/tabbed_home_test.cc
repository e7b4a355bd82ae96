/*
 * Checks the wire layout of the notes request and the dispatch of tile actions by method name. The
 * first test compares raw decoded bytes, which show field numbers instead of names. The second
 * calls the handler's descriptor directly, with no client or handle between, and compares what a
 * recording handler received.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/framework/broker.h"
#include "orrindale/ferrane/tidelantern/system/tabbed_home/tabbed_home.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/tabbed_home/tabbed_home.pb.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/isolate.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace orrindale::ferrane::tidelantern::system::tabbed_home {
namespace {

using ::ferrane::Ref;

TEST(TabbedHomeTest, ANotesRequestWithoutAModelCarriesOnlyTheHandle) {
  SetCommunalNotesRequest request;
  request.mutable_communalnotestileactionshandle()->mutable_internalhandledontinspect()->mutable_interfaceid()->set_id(
      "tiles");
  // Raw output needs no schema: field 2 is the handle, and the three nested 1s lead through the
  // internal handle and the interface id to its id string. No field 1 appears, since the model was
  // never touched.
  EXPECT_EQ(dockui::protocol::testing::ProtocTool().decodeRaw(request.SerializeAsString()), "2 {\n  1 {\n    1 {\n      1: \"tiles\"\n    }\n  }\n}\n");

  // An empty model is still a present message and is written.
  request.mutable_communalnotesmodel();
  // The mutable accessor alone makes the model present. It has length zero, so it prints as an
  // empty string, ahead of field 2. Calling rfind with position 0 tests for a prefix.
  EXPECT_EQ(dockui::protocol::testing::ProtocTool().decodeRaw(request.SerializeAsString()).rfind("1: \"\"\n2 {", 0), 0u);
}

// Each override records its own word before the id, so a call routed to the wrong method would
// show up in the list.
class RecordingTileActions : public CommunalNotesTileActionsHandler {
 public:
  toolkit::Future<void> onTap(::ferrane::CalleeContext&, Ref<google::protobuf::StringValue> id) override {
    return record("tap " + id->value());
  }
  toolkit::Future<void> onTapDelete(::ferrane::CalleeContext&, Ref<google::protobuf::StringValue> id) override {
    return record("delete " + id->value());
  }
  toolkit::Future<void> onTapSetATime(::ferrane::CalleeContext&, Ref<google::protobuf::StringValue> id) override {
    return record("time " + id->value());
  }
  toolkit::Future<void> onDismiss(::ferrane::CalleeContext&, Ref<google::protobuf::StringValue> id) override {
    return record("dismiss " + id->value());
  }
  std::vector<std::string> calls;

 private:
  toolkit::Future<void> record(std::string call) {
    calls.push_back(std::move(call));
    return toolkit::MakeFuture();
  }
};

TEST(TabbedHomeTest, TileActionsReachTheHandlerAndUnknownNamesAreRefused) {
  toolkit::Isolate isolate;
  auto root = ::ferrane::IsolateInternalBroker::Create(nullptr);
  auto broker = root->getOrCreateBroker(::ferrane::MakeAgentProvider("agent:notes"));
  auto handler = std::make_shared<RecordingTileActions>();
  const auto& descriptor = CommunalNotesTileActionsHandlerDescriptor::instance();
  EXPECT_EQ(descriptor.interfaceId()->id(), "orrindale.ferrane.tidelantern.system.tabbed_home.CommunalNotesTileActionsHandler");

  google::protobuf::StringValue id;
  id.set_value("note-1");
  for (const char* method : {"OnTap", "OnTapDelete", "OnTapSetATime", "OnDismiss"}) {
    ::ferrane::CalleeContext context;
    // The answer arrives type-erased, and a method returning no value is expected to answer with
    // the Empty message.
    auto answer = descriptor.handleCall(*broker, handler, method, context, ::ferrane::AnyRef(Ref(id)));
    EXPECT_TRUE(toolkit::RunUntilComplete(answer).is<google::protobuf::Empty>()) << method;
  }
  EXPECT_EQ(handler->calls,
            (std::vector<std::string>{"tap note-1", "delete note-1", "time note-1", "dismiss note-1"}));

  ::ferrane::CalleeContext context;
  try {
    // The refusal is expected as an exception from the call itself, not as a failed future, so
    // nothing is awaited here.
    descriptor.handleCall(*broker, handler, "OnLongPress", context, ::ferrane::AnyRef(Ref(id))).detach();
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Unknown method: OnLongPress of " + context.toString());
  }
  EXPECT_EQ(handler->calls.size(), 4u);
  ::ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
}

}  // namespace
}  // namespace orrindale::ferrane::tidelantern::system::tabbed_home
