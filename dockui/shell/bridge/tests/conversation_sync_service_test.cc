/*
 * Exercises the conversation sync service in both directions against the fixture's fake delegate.
 * Setter calls go from the client through the service to the delegate, which records each
 * ConversationParams it is given. In the other direction a test sets a ConversationParams on the
 * delegate's server publisher, and the service splits it by key and type and republishes the parts
 * on the channels the client subscribed to. The work runs on the fixture's isolate, so a test has
 * to drain it before it looks at what was recorded.
 */
#include "dockui/shell/bridge/conversation_sync_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dockui/shell/bridge/testing/bridge_services_fixture.h"

namespace dockui::shell::testing {
namespace {

using orrindale::api::ConversationParams;
using orrindale::api::Protobuf;

constexpr char kConversationSyncAgent[] = "agent:orrindale.ferrane.tidelantern.system.services.liborrindale.conversation_sync";

// Holds a single foreground conversation, so the id alone tells two messages apart and the tests
// can read it back with activeconversations(0).
params::FocusParams FocusOn(const std::string& conversationId) {
  params::FocusParams focus;
  auto* active = focus.add_activeconversations();
  active->set_conversationid(conversationId);
  active->set_focus(params::FocusParams::FOREGROUND);
  return focus;
}

// Type and data are stored as given, with no check that they belong together. The tests rely on
// this to label bytes with another type or to add bytes that do not parse. Entries keep the order
// in which they were added.
void AddEntry(ConversationParams& params, const std::string& key, const std::string& type, const std::string& data) {
  auto* entry = params.add_param();
  entry->set_key(key);
  entry->mutable_value()->set_protobuftype(type);
  entry->mutable_value()->set_protobufdata(data);
}

class ConversationSyncServiceTest : public BridgeServicesTest {
 protected:
  // The service has to be started under its agent before a test calls it. The client speaks from
  // the feature agent, so each call crosses from one agent to the other.
  void SetUp() override {
    service_ = ConversationSyncServiceModule::provideConversationSyncService(delegateClientOf(kConversationSyncAgent));
    start(kConversationSyncAgent, liborrindale::ConversationSyncServiceDescriptor::instance(), service_);
    client_.emplace(agent(kFeatureAgent));
  }

  // Waits for the publisher and then drains the isolate, so whatever the service republishes has
  // reached the subscribers when this returns.
  void fromServer(const ConversationParams& params) {
    toolkit::RunUntilComplete(delegate_->serverConversationParams->setValue(Ref(params)));
    isolate_.runUntilIdle();
  }

  std::shared_ptr<ConversationSyncServiceImpl> service_;
  std::optional<liborrindale::ConversationSyncServiceClient> client_;
};

TEST_F(ConversationSyncServiceTest, EachSetterSendsOneEntryUnderItsOwnKey) {
  params::DisplayContextParams display;
  // The unknown field also makes the expected bytes non-empty. A service that rebuilt the message
  // from its known fields would send an empty string and fail the data comparison.
  display.mutable_unknown_fields()->AddVarint(1000, 7);  // fields the app does not carry travel too
  params::AppContextParams appContext;
  appContext.mutable_unknown_fields()->AddVarint(1000, 8);
  const struct {
    const char* key;
    const char* type;
    std::string data;
    std::function<toolkit::Future<Ref<google::protobuf::Empty>>()> call;
  } rows[] = {
      {"kesp.display.context.params", "orrindale.api.params.DisplayContextParams", display.SerializeAsString(),
       [&] { return client_->setDisplayContext(Ref(display)); }},
      {"kesp.pumice.display.context.params", "orrindale.api.params.PumiceDisplayContextParams", "",
       [&] { return client_->setPumiceDisplayContextParams(Ref(params::PumiceDisplayContextParams())); }},
      {"kesp.focus.params", "orrindale.api.params.FocusParams", FocusOn("c1").SerializeAsString(),
       [&] { return client_->setFocusParams(Ref(FocusOn("c1"))); }},
      {"kesp.suggestions.params", "orrindale.api.params.SuggestionsParams", "",
       [&] { return client_->setSuggestionsParams(Ref(params::SuggestionsParams())); }},
      {"app_context_params", "orrindale.api.params.AppContextParams", appContext.SerializeAsString(),
       [&] { return client_->setAppContextParams(Ref(appContext)); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key);
    // The delegate's record is shared by all rows. Without clearing it, the size check would fail
    // from the second row on and index 0 would still hold the first row's message.
    delegate_->conversationParams.clear();
    toolkit::RunUntilComplete(row.call());
    ASSERT_EQ(delegate_->conversationParams.size(), 1u);
    const ConversationParams& sent = *delegate_->conversationParams[0];
    ASSERT_EQ(sent.param_size(), 1);
    EXPECT_EQ(sent.param(0).key(), row.key);
    EXPECT_EQ(sent.param(0).value().protobuftype(), row.type);
    // The two rows that send a default message expect "", because a protobuf message with no field
    // set serializes to zero bytes. The key and type must still be sent.
    EXPECT_EQ(sent.param(0).value().protobufdata(), row.data);
  }
}

TEST_F(ConversationSyncServiceTest, DialogStateIsForwardedAsItIsAndFailuresReachTheCaller) {
  Protobuf packed;
  // The type names no known message and the data ends in 0xff, a varint byte that announces
  // another byte which never comes. The entry gets through only if the service passes it on
  // without looking up the type or parsing the data.
  packed.set_protobuftype("any.type.AtAll");
  packed.set_protobufdata(std::string("\x08\x01\xff", 3));
  toolkit::RunUntilComplete(client_->setDialogStateParams(Ref(packed)));
  ASSERT_EQ(delegate_->conversationParams.size(), 1u);
  ASSERT_EQ(delegate_->conversationParams[0]->param_size(), 1);
  EXPECT_EQ(delegate_->conversationParams[0]->param(0).key(), "kesp.dialog.state.params");
  EXPECT_EQ(delegate_->conversationParams[0]->param(0).value().SerializeAsString(), packed.SerializeAsString());

  // The future is kept and the isolate drained, so that the error can be read from it. Only part
  // of the text is compared, which leaves room for words added around it on the way.
  delegate_->failSetClientConversationParams = true;
  auto failed = client_->setFocusParams(Ref(FocusOn("c1")));
  isolate_.runUntilIdle();
  EXPECT_NE(FailureOf(failed).second.find("host connection refused the parameters"), std::string::npos);
}

TEST_F(ConversationSyncServiceTest, ServerFocusAndDialogStateAreRepublishedInOrder) {
  Received<params::FocusParams> focus;
  Received<Protobuf> dialogState;
  // Each subscription delivers the current value at once. Index 0 in both lists is therefore the
  // default message, and values from the server start at index 1.
  open(client_->subscribeToServerFocusParamsChannel(focus.record(), subscriptions_));
  open(client_->subscribeToServerDialogStateParamsChannel(dialogState.record(), subscriptions_));
  // Before anything came from the server: the default messages.
  ASSERT_EQ(focus.values.size(), 1u);
  EXPECT_EQ(focus.values[0]->SerializeAsString(), "");
  ASSERT_EQ(dialogState.values.size(), 1u);
  EXPECT_EQ(dialogState.values[0]->SerializeAsString(), "");

  params::DialogStateParams dialog;
  dialog.mutable_unknown_fields()->AddLengthDelimited(1, "state");
  ConversationParams server;
  // An entry counts only if both key and type fit. Of the six entries, 0 and 5 are valid focus, 2
  // is valid dialog state, 1 and 3 carry the other type, and 4 has an unknown key. Focus thus
  // grows from 1 to 3 values and dialog state from 1 to 2.
  AddEntry(server, "kesp.focus.params", "orrindale.api.params.FocusParams", FocusOn("first").SerializeAsString());
  AddEntry(server, "kesp.focus.params", "orrindale.api.params.DialogStateParams", FocusOn("wrong").SerializeAsString());
  AddEntry(server, "kesp.dialog.state.params", "orrindale.api.params.DialogStateParams", dialog.SerializeAsString());
  AddEntry(server, "kesp.dialog.state.params", "orrindale.api.params.FocusParams", "ignored");
  AddEntry(server, "other.key", "orrindale.api.params.FocusParams", FocusOn("other").SerializeAsString());
  AddEntry(server, "kesp.focus.params", "orrindale.api.params.FocusParams", FocusOn("second").SerializeAsString());
  fromServer(server);

  ASSERT_EQ(focus.values.size(), 3u);
  EXPECT_EQ(focus.values[1]->activeconversations(0).conversationid(), "first");
  EXPECT_EQ(focus.values[2]->activeconversations(0).conversationid(), "second");
  ASSERT_EQ(dialogState.values.size(), 2u);
  // Compared with the whole wrapper of entry 2, type name included: dialog state is republished
  // packed, whereas focus is republished as a parsed message.
  EXPECT_EQ(dialogState.values[1]->SerializeAsString(), server.param(2).value().SerializeAsString());

  // A late subscriber gets the latest value alone, neither the default nor "first".
  Received<params::FocusParams> later;
  open(client_->subscribeToServerFocusParamsChannel(later.record(), subscriptions_));
  ASSERT_EQ(later.values.size(), 1u);
  EXPECT_EQ(later.values[0]->activeconversations(0).conversationid(), "second");
}

TEST_F(ConversationSyncServiceTest, FocusBytesThatDoNotParseEndThatMessageOnly) {
  Received<params::FocusParams> focus;
  open(client_->subscribeToServerFocusParamsChannel(focus.record(), subscriptions_));
  ConversationParams broken;
  // The bytes announce field 1 with a length of 5 but only one byte follows, so parsing fails. The
  // entry after it is well formed, which shows that the failure drops the rest of the update and
  // not just one entry.
  AddEntry(broken, "kesp.focus.params", "orrindale.api.params.FocusParams", std::string("\x0a\x05\x0a", 3));
  AddEntry(broken, "kesp.focus.params", "orrindale.api.params.FocusParams", FocusOn("skipped").SerializeAsString());
  fromServer(broken);
  EXPECT_EQ(focus.values.size(), 1u);
  EXPECT_TRUE(logged("WARNING conversation_sync_service The server's focus parameters could not be parsed; the rest "
                     "of this update is skipped."));

  ConversationParams good;
  AddEntry(good, "kesp.focus.params", "orrindale.api.params.FocusParams", FocusOn("after").SerializeAsString());
  // The subscription outlives the broken update: the next one is handled as usual, and the parse
  // failure does not surface as an uncaught error.
  fromServer(good);
  ASSERT_EQ(focus.values.size(), 2u);
  EXPECT_EQ(focus.values[1]->activeconversations(0).conversationid(), "after");
  EXPECT_TRUE(uncaught_.empty());
}

}  // namespace
}  // namespace dockui::shell::testing
