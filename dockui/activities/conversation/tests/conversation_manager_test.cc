/*
 * Drives the conversation manager service and its participant client against a fake sync service
 * on a virtual clock. A test pushes server focus values or acts as a participant through the
 * fixture's helpers; those that change something drain the isolate before they return, so the
 * effects can be checked at once. The effects show in three places: the manager's records, the
 * states published on its channel, and the focus and dialog reports the fake has stored. Calls
 * come from an agent of their own through broker clients, while records are read from the manager
 * object directly. A test that swaps the fake's dialog channel must put the first one back,
 * because TearDown disposes it.
 */
#include "dockui/activities/conversation/conversation_manager.h"

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "dockui/shell/bridge/testing/fake_conversation_sync.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/framework/logging.h"
#include "dockui/framework/status.h"
#include "dockui/protocol/packing.h"
#include "platform/toolkit/runtime/logging.h"
#include "testing/systest/child.h"

namespace dockui::activities::conversation {
namespace {

using ::dockui::shell::testing::FakeConversationSync;
using dockui::shell::testing::AgentsTest;
using dockui::shell::testing::FailureOf;
using dockui::shell::testing::Received;
using ferrane::Ref;
using orrindale::api::Protobuf;
using orrindale::api::params::DialogStateParams;
using orrindale::api::params::FocusParams;

constexpr char kAgent[] = "agent:orrindale.ferrane.tidelantern.system.conversation.conversation";
constexpr char kSyncAgent[] = "agent:sync";
constexpr char kActivityAgent[] = "agent:activity";
// The clock's origin divided down to milliseconds, the unit of the expiry field. Tests count from
// it: kNowMs + 60000 expires one minute after the start, kNowMs - 1 has already expired.
constexpr int64_t kNowMs = toolkit::VirtualClock::kDefaultWallOrigin / 1000;

template <class M>
M Text(const std::string& text) {
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value. On
  // a bad text the test is marked failed but runs on with whatever was parsed.
  M message;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message)) << text;
  return message;
}

// The manager's log lines carry redacted ids, so expected lines have to be built with the same
// function and not with the plain id.
std::string Quoted(const std::string& id) { return "\"" + ferrane::redact(id) + "\""; }

class ConversationManagerTest : public AgentsTest {
 protected:
  // The order matters: the sync service is provided before init(), which subscribes to its focus
  // parameters, and the manager is provided before the client opens the state channel on it.
  void SetUp() override {
    provide(kSyncAgent, liborrindale::ConversationSyncServiceDescriptor::instance(), sync_);
    manager_ = ConversationModule::createConversationManagerService(
        agent(kAgent), liborrindale::ConversationSyncServiceClient(agent(kAgent)));
    provide(kAgent, conv::ConversationManagerServiceDescriptor::instance(), manager_);
    ferrane::CalleeContext context;
    toolkit::RunUntilComplete(manager_->init(context));
    client_.emplace(agent(kActivityAgent));
    open(client_->subscribeToConversationStateChannel(states_.record(), subscriptions_));
  }

  void TearDown() override {
    // The manager goes first, while the focus and dialog channels it and its participants follow
    // still exist; the agents end last.
    toolkit::RunUntilComplete(manager_->dispose());
    toolkit::RunUntilComplete(sync_->focus->dispose());
    toolkit::RunUntilComplete(sync_->dialog->dispose());
    endAgents();
  }

  void server(const std::string& focusText) { server(Text<FocusParams>(focusText)); }
  // Waiting for setValue() alone is not enough: draining the isolate afterwards runs what the
  // value set off, such as state publications and the focus report.
  void server(const FocusParams& focus) {
    toolkit::RunUntilComplete(sync_->focus->setValue(Ref<FocusParams>::Frozen(focus)));
    isolate_.runUntilIdle();
  }

  // Each call registers one more participant. Two calls with the same id give two handles on one
  // record, which is how the merge cases are built.
  Ref<conv::ConversationParticipantServiceHandle> join(const std::string& conversationId) {
    google::protobuf::StringValue id;
    id.set_value(conversationId);
    auto handle = toolkit::RunUntilComplete(client_->registerConversationParticipant(Ref(id)));
    isolate_.runUntilIdle();
    return handle;
  }

  // A new client per call is enough, because the focus and the dialog state are held by the
  // participant behind the handle and not by the client.
  conv::ConversationParticipantServiceClient participant(
      const Ref<conv::ConversationParticipantServiceHandle>& handle) {
    return conv::ConversationParticipantServiceClient::fromHandle(agent(kActivityAgent), handle);
  }

  void focus(const Ref<conv::ConversationParticipantServiceHandle>& handle, conv::ClientFocus::Focus value) {
    conv::ClientFocus request;
    request.set_focus(value);
    toolkit::RunUntilComplete(participant(handle).updateFocus(Ref(request)));
    isolate_.runUntilIdle();
  }

  void leave(const Ref<conv::ConversationParticipantServiceHandle>& handle) {
    toolkit::RunUntilComplete(client_->unregisterConversationParticipant(handle));
    isolate_.runUntilIdle();
  }

  conv::ServerState::State serverState(const std::string& id) const {
    auto record = manager_->find(id);
    // UNSPECIFIED also stands for a missing record, so a test that needs to know a record is gone
    // compares find() with nullptr instead.
    return record ? record->serverState() : conv::ServerState::UNSPECIFIED;
  }

  Ref<conv::PeerInteractionIds> peers(const std::string& conversationId, int interactionId) {
    liborrindale::ClientOpContext context;
    // An empty id leaves the field unset, so the request names no conversation at all.
    if (!conversationId.empty()) context.set_conversationid(conversationId);
    context.set_interactionid(interactionId);
    return toolkit::RunUntilComplete(client_->getPeerInteractionIds(Ref(context)));
  }

  // Joins the peers with commas in the order of the answer, so a comparison checks the order too;
  // an empty string means no group was found.
  std::string peersOf(const std::string& conversationId, int interactionId) {
    std::string text;
    const auto answer = peers(conversationId, interactionId);
    for (int id : answer->interactionids()) {
      text += (text.empty() ? "" : ",") + std::to_string(id);
    }
    return text;
  }

  // Gives an empty string when the interaction id belongs to no conversation in the newest server
  // update.
  std::string conversationOf(int interactionId) {
    google::protobuf::Int32Value id;
    id.set_value(interactionId);
    return toolkit::RunUntilComplete(client_->getConversationIdByInteractionId(Ref(id)))->value();
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> found;
    for (const auto& record : log_.records()) {
      // Keeping only the manager's logger lets a test compare the whole list without lines from
      // the framework or the fake getting in.
      if (record.loggerName == "conversation_manager_service") {
        found.push_back(std::string(record.level.name) + " " + record.message);
      }
    }
    return found;
  }

  toolkit::ScopedLogCapture log_;
  std::shared_ptr<FakeConversationSync> sync_ = std::make_shared<FakeConversationSync>();
  std::shared_ptr<ConversationManagerServiceImpl> manager_;
  std::optional<conv::ConversationManagerServiceClient> client_;
  // Collects every state from the subscription on, so tests either compare its size with an
  // earlier one or clear it before the step they look at.
  Received<conv::ConversationState> states_;
};

TEST_F(ConversationManagerTest, TheParticipantsFocusIsMergedByRank) {
  // The first (empty) server value made nothing.
  EXPECT_EQ(manager_->conversationCount(), 0u);
  EXPECT_TRUE(states_.values.empty());
  struct Case {
    const char* name;
    std::vector<conv::ClientFocus::Focus> focus;  // UNSPECIFIED: never sent
    conv::ClientFocus::Focus merged;
  } cases[] = {
      {"foreground wins", {conv::ClientFocus::FOREGROUND, conv::ClientFocus::BACKGROUND},
       conv::ClientFocus::FOREGROUND},
      {"a silent one lowers nothing", {conv::ClientFocus::UNSPECIFIED, conv::ClientFocus::BACKGROUND},
       conv::ClientFocus::BACKGROUND},
      {"unopened above closed", {conv::ClientFocus::CLOSED, conv::ClientFocus::UNOPENED},
       conv::ClientFocus::UNOPENED},
      {"nothing sent", {conv::ClientFocus::UNSPECIFIED}, conv::ClientFocus::UNSPECIFIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name doubles as the conversation id. Each case so gets a record of its own, and
    // four of them are left for the count after the loop.
    const std::string id = c.name;
    std::vector<Ref<conv::ConversationParticipantServiceHandle>> handles;
    for (auto value : c.focus) {
      handles.push_back(join(id));
      // UNSPECIFIED is what a participant starts with; skipping the call tests one that has joined
      // but never sent a focus.
      if (value != conv::ClientFocus::UNSPECIFIED) focus(handles.back(), value);
    }
    EXPECT_EQ(manager_->find(id)->state().clientfocus().focus(), c.merged);
    // The participants leave one by one and the focus is merged again; CLOSED is expected only
    // after the last, even in the case where nobody ever sent a focus.
    for (const auto& handle : handles) leave(handle);
    // Once the last has left the record is closed, and that is published.
    EXPECT_EQ(manager_->find(id)->state().clientfocus().focus(), conv::ClientFocus::CLOSED);
    ASSERT_FALSE(states_.values.empty());
    EXPECT_EQ(states_.values.back()->conversationid(), id);
    EXPECT_EQ(states_.values.back()->clientfocus().focus(), conv::ClientFocus::CLOSED);
  }
  // An unknown handle changes nothing; records without server state and
  // participants go at the next server update.
  const size_t published = states_.values.size();
  toolkit::RunUntilComplete(
      client_->unregisterConversationParticipant(Ref(conv::ConversationParticipantServiceHandle())));
  isolate_.runUntilIdle();
  EXPECT_EQ(states_.values.size(), published);
  EXPECT_EQ(manager_->conversationCount(), 4u);
  server("activeConversations { conversationId: 'x' }");
  EXPECT_EQ(manager_->conversationCount(), 1u);
  // The only new publication is that of 'x': the four old records are dropped without one.
  EXPECT_EQ(states_.values.size(), published + 1);
}

TEST_F(ConversationManagerTest, ServerUpdatesSetTheServerState) {
  const std::string later = std::to_string(kNowMs + 60000);
  // One entry for each way to read the expiry: ahead of now is ALIVE, absent is LAST_TURN, and one
  // millisecond ago is EXPIRED. 'dropped' starts out like 'alive' so that the next update can
  // leave it out.
  server("activeConversations { conversationId: 'alive' serverSideStateExpiresAtTimestampMs: " + later + " }" +
         "activeConversations { conversationId: 'last' }" +
         "activeConversations { conversationId: 'past' serverSideStateExpiresAtTimestampMs: " +
         std::to_string(kNowMs - 1) + " }" +
         "activeConversations { conversationId: 'dropped' serverSideStateExpiresAtTimestampMs: " + later + " }");
  EXPECT_EQ(serverState("alive"), conv::ServerState::ALIVE);
  EXPECT_EQ(serverState("last"), conv::ServerState::LAST_TURN);
  EXPECT_EQ(serverState("past"), conv::ServerState::EXPIRED);
  // The whole log is compared, so this also checks that the two records that became ALIVE logged
  // nothing.
  EXPECT_EQ(lines(), (std::vector<std::string>{"INFO Conversation " + Quoted("last") + " reached its last turn.",
                                               "INFO Conversation " + Quoted("past") + " is expired."}));
  // The report carries exactly the live records, their focus mapped, without
  // expiry or interaction ids.
  ASSERT_FALSE(sync_->focusReports.empty());
  // Comparing the serialized bytes makes an extra field, a missing entry or another order fail.
  // The focus is UNKNOWN because no participant has joined yet.
  EXPECT_EQ(sync_->focusReports.back().SerializeAsString(),
            Text<FocusParams>("activeConversations { conversationId: 'alive' focus: UNKNOWN }"
                              "activeConversations { conversationId: 'last' focus: UNKNOWN }"
                              "activeConversations { conversationId: 'dropped' focus: UNKNOWN }")
                .SerializeAsString());
  auto handle = join("alive");
  focus(handle, conv::ClientFocus::BACKGROUND);
  // 'alive' is entry 0 because the manager keeps its records in insertion order and it was listed
  // first.
  EXPECT_EQ(sync_->focusReports.back().activeconversations(0).focus(), FocusParams::BACKGROUND);

  // Dropped while alive: terminated, and reported no more.
  server("activeConversations { conversationId: 'alive' serverSideStateExpiresAtTimestampMs: " + later +
         " } activeConversations { conversationId: 'last' }");
  EXPECT_EQ(serverState("dropped"), conv::ServerState::TERMINATED);
  EXPECT_EQ(lines().back(), "INFO Conversation " + Quoted("dropped") + " is terminated by server.");
  // 'alive' and 'last' are the two: 'past' had already expired and 'dropped' has just been
  // terminated, so neither is live.
  EXPECT_EQ(sync_->focusReports.back().activeconversations_size(), 2);

  // The clean-up drops the terminated and the expired record, and the
  // terminated one's timer with it: only the alive one expires later.
  server("activeConversations { conversationId: 'alive' serverSideStateExpiresAtTimestampMs: " + later + " }");
  EXPECT_EQ(manager_->find("dropped"), nullptr);
  EXPECT_EQ(manager_->find("past"), nullptr);
  // A record terminated by an update can still be found after that update, as 'dropped' was above;
  // it takes a later one to clear it away.
  EXPECT_EQ(serverState("last"), conv::ServerState::TERMINATED);
  // From here on only what the timers publish is recorded.
  states_.values.clear();
  // One second beyond the 60 seconds of `later`. 'dropped' had the same expiry, so a timer left
  // over from it would publish within this step as well.
  isolate_.advance(toolkit::Seconds(61));
  isolate_.runUntilIdle();
  EXPECT_EQ(serverState("alive"), conv::ServerState::EXPIRED);
  std::vector<std::string> published;
  for (const auto& state : states_.values) published.push_back(state->conversationid());
  EXPECT_EQ(published, std::vector<std::string>{"alive"});
  // Expiry by timer sends a report too, and it is empty: 'alive' has expired and 'last' is
  // terminated.
  EXPECT_TRUE(sync_->focusReports.back().activeconversations().empty());
  // A record listed again comes back to life.
  server("activeConversations { conversationId: 'last' }");
  EXPECT_EQ(serverState("last"), conv::ServerState::LAST_TURN);
}

TEST_F(ConversationManagerTest, ExpiryTimestampsOutsideTheTimersRangeAreSafe) {
  // The two ends of the range: a negative expiry is not taken for a moment in the past, and the
  // largest int64 would overflow if it were multiplied into a finer unit.
  server("activeConversations { conversationId: 'negative' serverSideStateExpiresAtTimestampMs: -5 }"
         "activeConversations { conversationId: 'far' serverSideStateExpiresAtTimestampMs: " +
         std::to_string(std::numeric_limits<int64_t>::max()) + " }");
  EXPECT_EQ(serverState("negative"), conv::ServerState::ALIVE);
  EXPECT_EQ(serverState("far"), conv::ServerState::ALIVE);
  // A hundred years, or 3,153,600,000 seconds. That is more than an int can hold, so the LL is
  // needed to make the product 64 bits wide.
  isolate_.advance(toolkit::Seconds(3600LL * 24 * 365 * 100));
  isolate_.runUntilIdle();
  EXPECT_EQ(serverState("negative"), conv::ServerState::ALIVE);
  EXPECT_EQ(serverState("far"), conv::ServerState::ALIVE);
}

TEST_F(ConversationManagerTest, InteractionIdsMapToConversationsAndPeers) {
  server("activeConversations { conversationId: 'a' interactionIds: [5, 6] }");
  // Held across the next updates to show that an answer already given does not change with the
  // manager's maps.
  auto fiveBefore = peers("a", 5);
  // A group is made of the ids an update adds. For 'a', 5 and 6 are known from before, so 7 forms
  // a group alone; for 'b' both ids are new and stay together as 8,7 in listed order.
  server("activeConversations { conversationId: 'a' interactionIds: [5, 6, 7] }"
         "activeConversations { conversationId: 'b' interactionIds: [8, 7] }");
  const struct {
    const char* conversationId;
    int interactionId;
    const char* peers;
  } rows[] = {{"a", 5, "5,6"}, {"a", 6, "5,6"}, {"a", 7, "7"}, {"b", 7, "8,7"}, {"a", 9, ""}, {"", 5, ""}};
  for (const auto& row : rows) {
    EXPECT_EQ(peersOf(row.conversationId, row.interactionId), row.peers)
        << row.conversationId << " " << row.interactionId;
  }
  EXPECT_EQ(conversationOf(7), "b");  // the later entry wins
  EXPECT_EQ(conversationOf(5), "a");
  EXPECT_EQ(conversationOf(9), "");
  // Answers given before an update stay as they were; a conversation's groups
  // accumulate while it is listed, and go when it is not.
  server("activeConversations { conversationId: 'a' interactionIds: [1] }");
  EXPECT_EQ(fiveBefore->interactionids_size(), 2);
  EXPECT_EQ(peersOf("a", 5), "5,6");
  EXPECT_EQ(peersOf("a", 1), "1");
  EXPECT_EQ(peersOf("b", 8), "");
  // Unlike the peer groups, the map from interaction id to conversation holds the newest update
  // only: 5 still has its peers in 'a' but no longer leads to it.
  EXPECT_EQ(conversationOf(5), "");
  // A conversation listed twice: one with groups starts from them again at
  // its second listing, one without keeps what its first listing recorded.
  server("activeConversations { conversationId: 'a' interactionIds: [2] }"
         "activeConversations { conversationId: 'c' interactionIds: [7] }"
         "activeConversations { conversationId: 'a' interactionIds: [3] }"
         "activeConversations { conversationId: 'c' interactionIds: [8, 7] }");
  EXPECT_EQ(peersOf("a", 2), "");
  EXPECT_EQ(peersOf("a", 3), "3");
  EXPECT_EQ(peersOf("a", 5), "5,6");
  EXPECT_EQ(peersOf("c", 7), "7");
  EXPECT_EQ(peersOf("c", 8), "8");
}

TEST_F(ConversationManagerTest, AParticipantClientFollowsItsConversation) {
  std::vector<conv::ServerState::State> seen;
  auto created = ConversationParticipantClient::create(
      agent(kActivityAgent), conv::ConversationManagerServiceClient(agent(kActivityAgent)), "c1",
      [&](const conv::ServerState& state) { seen.push_back(state.state()); });
  isolate_.runUntilIdle();
  auto client = toolkit::RunUntilComplete(created);
  ASSERT_TRUE(client->isRegistered());
  // Its own registration set the record's focus, and it saw that.
  EXPECT_TRUE(client->clientFocus().value().has_focus());
  toolkit::RunUntilComplete(client->updateClientFocus(Text<conv::ClientFocus>("focus: FOREGROUND")));
  isolate_.runUntilIdle();
  EXPECT_EQ(client->clientFocus().value().focus(), conv::ClientFocus::FOREGROUND);
  server("activeConversations { conversationId: 'c1' } activeConversations { conversationId: 'other' }");
  // One call in all: the focus changes before this left the server state equal, which tells no
  // listener, and the state of 'other' is for another conversation.
  EXPECT_EQ(seen, std::vector<conv::ServerState::State>{conv::ServerState::LAST_TURN});
  EXPECT_EQ(sync_->focusReports.back().activeconversations(0).focus(), FocusParams::FOREGROUND);

  // Disposing the client also unregisters its participant. It was the only one on 'c1', so the
  // record's focus becomes CLOSED.
  toolkit::RunUntilComplete(client->dispose());
  isolate_.runUntilIdle();
  EXPECT_FALSE(client->isRegistered());
  EXPECT_EQ(manager_->find("c1")->state().clientfocus().focus(), conv::ClientFocus::CLOSED);
  // A disposed client sends nothing.
  const size_t reports = sync_->focusReports.size();
  toolkit::RunUntilComplete(client->updateClientFocus(Text<conv::ClientFocus>("focus: BACKGROUND")));
  isolate_.runUntilIdle();
  EXPECT_EQ(sync_->focusReports.size(), reports);
}

// A client its owner drops without disposing it goes, with nothing left
// pointing at freed memory (the sanitizer build checks the latter).
TEST_F(ConversationManagerTest, AParticipantClientDroppedWithoutDisposalIsFreed) {
  std::weak_ptr<ConversationParticipantClient> weak;
  {
    auto created = ConversationParticipantClient::create(
        agent(kActivityAgent), conv::ConversationManagerServiceClient(agent(kActivityAgent)), "c1");
    isolate_.runUntilIdle();
    auto client = toolkit::RunUntilComplete(created);
    ASSERT_TRUE(client->isRegistered());
    weak = client;
  }
  isolate_.runUntilIdle();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(weak.use_count(), 0);
}

TEST_F(ConversationManagerTest, DialogEditsStartFromTheNewestParamsAndAreSent) {
  DialogStateParams params = Text<DialogStateParams>(
      "dialogSnapshots { conversationId: 'c1' dialogIntentStates { id: 's' intent { name: 'Alarm' "
      "argument { name: 'time' } } } }");
  // Set before the participant joins, so that its edits find a 'c1' snapshot with the 'Alarm'
  // intent and 'time' argument they name.
  toolkit::RunUntilComplete(sync_->dialog->setValue(Ref<Protobuf>::Frozen(protocol::packProtobuf(params))));
  auto handle = join("c1");
  auto update = Text<conv::UpdateRemoteDialogRequest>(
      "intentName: 'Alarm' updates { argumentName: 'time' setFieldOperation { value { simpleValue { intValue: 7 } } "
      "} }");
  toolkit::RunUntilComplete(participant(handle).updateRemoteDialog(Ref(update)));
  toolkit::RunUntilComplete(participant(handle).updateClientIntentStates(
      Ref(Text<conv::UpdateClientIntentStatesRequest>("clientIntentStates { id: 'client' }"))));
  ASSERT_EQ(sync_->dialogReports.size(), 2u);
  // The second edit started from the first.
  auto sent = protocol::unpackProtobufAs<DialogStateParams>(sync_->dialogReports[1]);
  const auto& snapshot = sent.dialogsnapshots(0);
  // The second message holds both edits: the 7 from the first call and the 'client' state from the
  // second. Had the second edit begun from the server's value again, the 7 would be missing.
  EXPECT_EQ(snapshot.dialogintentstates(0).intent().argument(0).value().simplevalue().intvalue(), 7);
  EXPECT_EQ(snapshot.intentupdates_size(), 1);
  EXPECT_EQ(snapshot.clientintentstates(0).id(), "client");

  // A failing send fails the call with its status; an edit that cannot be
  // applied fails the call and sends nothing.
  sync_->failDialog = true;
  auto failed = participant(handle).updateRemoteDialog(Ref(update));
  // Draining the isolate instead of running until the future completes leaves the failure in the
  // future, where the next check reads it.
  isolate_.runUntilIdle();
  EXPECT_EQ(FailureOf(failed),
            std::make_pair(static_cast<int>(util::task::Code::UNAVAILABLE), std::string("runtime gone")));
  // Sending works again, so the next failure can come only from the edit itself.
  sync_->failDialog = false;
  const size_t sends = sync_->dialogReports.size();
  auto refused = participant(handle).updateRemoteDialog(
      Ref(Text<conv::UpdateRemoteDialogRequest>("intentName: 'Alarm' updates { argumentName: 'time' "
                                                "listSelectionOperation { candidateIndex: 1 } }")));
  isolate_.runUntilIdle();
  EXPECT_TRUE(refused.isCompleted() && refused.hasError());
  EXPECT_EQ(sync_->dialogReports.size(), sends);
}

TEST_F(ConversationManagerTest, AnEditWaitsForTheFirstServerDialogState) {
  // A channel without a value yet: the participant is not ready.
  auto previous = sync_->dialog;
  sync_->dialog = ferrane::ValuePublisher<Protobuf>::Create();
  // Registration completes although the channel has no value yet: being subscribed is enough for
  // it, and only the edits wait for the first value.
  auto handle = join("c1");
  auto edit = participant(handle).updateClientIntentStates(
      Ref(Text<conv::UpdateClientIntentStatesRequest>("clientIntentStates { id: 'client' }")));
  isolate_.runUntilIdle();
  EXPECT_FALSE(edit.isCompleted());
  EXPECT_TRUE(sync_->dialogReports.empty());
  // The first value releases the waiting edit, which is then applied to the snapshot that came
  // with it.
  toolkit::RunUntilComplete(sync_->dialog->setValue(Ref<Protobuf>::Frozen(
      protocol::packProtobuf(Text<DialogStateParams>("dialogSnapshots { conversationId: 'c1' }")))));
  toolkit::RunUntilComplete(edit);
  ASSERT_EQ(sync_->dialogReports.size(), 1u);
  auto sent = protocol::unpackProtobufAs<DialogStateParams>(sync_->dialogReports[0]);
  EXPECT_EQ(sent.dialogsnapshots(0).clientintentstates(0).id(), "client");
  // The participant leaves before the channel it follows is disposed.
  leave(handle);
  toolkit::RunUntilComplete(sync_->dialog->dispose());
  sync_->dialog = previous;
}

// A registration that cannot follow the server dialog state fails, and its
// participant does not stay behind on the record, where nobody could remove it.
TEST_F(ConversationManagerTest, AFailedRegistrationLeavesNoParticipantBehind) {
  auto previous = sync_->dialog;
  sync_->dialog = nullptr;  // the channel call fails
  google::protobuf::StringValue id;
  id.set_value("c1");
  auto failed = client_->registerConversationParticipant(Ref(id));
  isolate_.runUntilIdle();
  ASSERT_TRUE(failed.isCompleted());
  ASSERT_TRUE(failed.hasError());
  // The failed call still leaves the record it created; only the participant is taken off again.
  ASSERT_NE(manager_->find("c1"), nullptr);
  EXPECT_FALSE(manager_->find("c1")->hasParticipants());
  EXPECT_EQ(manager_->find("c1")->state().clientfocus().focus(), conv::ClientFocus::CLOSED);
  ASSERT_FALSE(states_.values.empty());
  EXPECT_EQ(states_.values.back()->clientfocus().focus(), conv::ClientFocus::CLOSED);
  // With no participant left, the next server update drops the record.
  server("activeConversations { conversationId: 'other' }");
  EXPECT_EQ(manager_->find("c1"), nullptr);
  // TearDown calls through this pointer, so it must not stay null.
  sync_->dialog = previous;
}

// Server updates as large as a message may make them cost work and memory in
// proportion to what they list. Each case runs in a child: once one update
// reported every listed conversation in one report, or once the peers of a
// long list of interaction ids were worked out, the child ends; it has tens of
// seconds and a memory bound far above what that takes.
TEST_F(ConversationManagerTest, LargeServerUpdatesCostWorkAndMemoryInProportion) {
  struct Case {
    const char* name;
    int conversations;
    int idsEach;
  } cases[] = {
      // Once a focus report per record, each of every live record: 1 GB.
      {"many conversations", 8000, 1},
      // Each new id looked up among those kept so far.
      {"many interaction ids", 1, 800000},
  };
  // The sizes are chosen so that quadratic work shows. Reports growing by one record each would
  // hold 1 + 2 + ... + 8000, about 32 million entries; comparing each of 800,000 ids with those
  // before it would take about 320 billion steps.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FocusParams focus;
    // Runs on across conversations, so no id repeats and each conversation's ids form one new
    // group. The last id, next - 1, belongs to the last conversation.
    int32_t next = 0;
    for (int i = 0; i < c.conversations; ++i) {
      auto* entry = focus.add_activeconversations();
      entry->set_conversationid("conversation-" + std::to_string(i));
      // An hour ahead keeps every record ALIVE, so all of them belong in the report.
      entry->set_serversidestateexpiresattimestampms(kNowMs + 3600 * 1000);
      for (int j = 0; j < c.idsEach; ++j) entry->add_interactionids(next++);
    }
    const systest::ChildResult child = systest::RunInChild(
        [&] {
          // Counted first, because only the reports this update adds matter: there must be exactly
          // one, however many records it sets.
          const size_t reports = sync_->focusReports.size();
          server(focus);
          if (sync_->focusReports.size() != reports + 1) return 2;
          if (sync_->focusReports.back().activeconversations_size() != c.conversations) return 3;
          // Asking for the peers of the very last id shows that the update was worked through to
          // its end; the answer must hold all ids of that conversation.
          const auto last = peers("conversation-" + std::to_string(c.conversations - 1), next - 1);
          return last->interactionids_size() == c.idsEach ? 0 : 4;
        },
        {.address_space_headroom = uint64_t{2} << 30, .deadline = std::chrono::seconds(60)});
    EXPECT_TRUE(child.ok()) << child.Describe();
    // The 2 GiB of address space and the 60 seconds only stop a runaway child; this limit of 400
    // MiB on the growth is the tighter check.
    EXPECT_LT(child.PeakMemoryGrowth(), uint64_t{400} << 20) << child.Describe();
  }
}

TEST_F(ConversationManagerTest, AFailedFocusReportIsLoggedAsAWarning) {
  sync_->failFocus = true;
  // Joining sets off a focus report, which fails here; the registration itself still completes, so
  // the failure shows in the log alone.
  join("c1");
  const auto logged = lines();
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& line) {
    // Only the start of the line is compared, leaving the wording after it free to change.
    return line.starts_with("WARNING Could not report the focus parameters");
  }));
}

}  // namespace
}  // namespace dockui::activities::conversation
