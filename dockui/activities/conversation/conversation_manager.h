// dockui/activities/conversation/conversation_manager.h
//
// The conversation agent: one record (Conversation) per voice conversation the
// device knows of, holding the server's view of it (alive, last turn,
// terminated, expired) and the app's merged focus.
// - ConversationManagerServiceImpl: follows the server's focus parameters
//   (records, expiry timers, interaction-id and peer maps), registers
//   ConversationParticipants, publishes every state change on
//   "ConversationStateChannel" and reports the client focus of the live
//   records with "SetFocusParams".
// - ConversationParticipant: one per registration; serves
//   ConversationParticipantService (focus and dialog-state edits).
// - ConversationParticipantClient: the app side of a participant.
//
// Example:
//   auto manager = ConversationModule::createConversationManagerService(broker, syncClient);
//   auto client = co_await ConversationParticipantClient::create(broker, managerClient, "c1", onServerState);
//   co_await client->updateClientFocus(focus);  // FOREGROUND: the record's focus
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "dockui/framework/disposable.h"
#include "dockui/framework/lifecycle.h"
#include "dockui/framework/messaging.h"
#include "dockui/protocol/dialog_state_params_accessor.h"
#include "orrindale/ferrane/tidelantern/system/conversation/conversation.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/conversation_sync_service.ferrane.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::activities::conversation {

namespace conv = orrindale::ferrane::tidelantern::system::conversation;
namespace liborrindale = orrindale::ferrane::tidelantern::system::services::liborrindale;

// The merge order of focus values: the higher rank wins.
int FocusRank(conv::ClientFocus::Focus focus);
// The client focus as the voice runtime names it.
orrindale::api::params::FocusParams::Focus ToFocusParamsFocus(conv::ClientFocus::Focus focus);

// A value that tells its listeners when it changes (an equal message tells
// nobody); after dispose() it keeps its value and tells nobody.
template <class M>
class StateHolder {
 public:
  using Listener = std::function<void(const M&)>;
  const M& value() const { return value_; }
  void addListener(Listener listener) { listeners_.push_back(std::move(listener)); }
  // Whether the value changed.
  bool setValue(const M& value);
  void dispose() {
    disposed_ = true;
    listeners_.clear();
  }
  bool isDisposed() const { return disposed_; }

 private:
  M value_;
  std::vector<Listener> listeners_;
  bool disposed_ = false;
};

class ConversationParticipant;

class Conversation {
 public:
  using StateCallback = std::function<void(const conv::ConversationState&)>;
  Conversation(const std::string& conversationId, StateCallback onStateUpdate);

  const std::string& conversationId() const { return state_.value().conversationid(); }
  const conv::ConversationState& state() const { return state_.value(); }
  conv::ServerState::State serverState() const { return state_.value().serverstate().state(); }
  bool isLive() const;  // ALIVE or LAST_TURN
  bool hasParticipants() const { return !participants_.empty(); }

  void setServerState(conv::ServerState::State state);
  void addParticipant(ConversationParticipant* participant);
  void removeParticipant(ConversationParticipant* participant);
  // Merges the participants' focus: CLOSED once the last one has left.
  void updateClientFocus();

  // Replaces the expiry timer (none when `timer` is empty).
  void setExpiryTimer(std::optional<toolkit::Timer> timer);
  void cancelExpiryTimer() { setExpiryTimer(std::nullopt); }

 private:
  void setState(const conv::ConversationState& state);

  StateHolder<conv::ConversationState> state_;
  std::vector<ConversationParticipant*> participants_;
  bool hadParticipant_ = false;
  std::optional<toolkit::Timer> expiryTimer_;
};

class ConversationParticipant final : public conv::ConversationParticipantService,
                                      public std::enable_shared_from_this<ConversationParticipant> {
 public:
  ConversationParticipant(std::shared_ptr<ferrane::Broker> broker, std::shared_ptr<Conversation> conversation,
                          liborrindale::ConversationSyncServiceClient sync);

  // Registers this participant with the broker and adds it to its record.
  void attach();
  // Follows the server dialog-state parameters; completes once subscribed.
  [[nodiscard]] toolkit::Future<void> init();
  // Unregisters from the broker, leaves the record and ends the subscription.
  [[nodiscard]] toolkit::Future<void> dispose();

  const ferrane::Ref<conv::ConversationParticipantServiceHandle>& handle() const { return handle_; }
  conv::ClientFocus::Focus focus() const { return focus_; }
  const protocol::DialogStateParamsAccessor::Container& dialogStateParams() const { return params_; }

  toolkit::Future<void> updateFocus(ferrane::CalleeContext& context, ferrane::Ref<conv::ClientFocus> request) override;
  toolkit::Future<void> updateRemoteDialog(ferrane::CalleeContext& context,
                                           ferrane::Ref<conv::UpdateRemoteDialogRequest> request) override;
  toolkit::Future<void> updateClientIntentStates(ferrane::CalleeContext& context,
                                                 ferrane::Ref<conv::UpdateClientIntentStatesRequest> request) override;

 private:
  using Edit = std::function<protocol::DialogStateParamsAccessor::Container(
      const protocol::DialogStateParamsAccessor::Container&, const std::string&)>;
  static toolkit::Future<void> EditAndSend(std::shared_ptr<ConversationParticipant> self, Edit edit);

  std::shared_ptr<ferrane::Broker> broker_;
  std::shared_ptr<Conversation> conversation_;
  liborrindale::ConversationSyncServiceClient sync_;
  ferrane::Ref<conv::ConversationParticipantServiceHandle> handle_;
  conv::ClientFocus::Focus focus_ = conv::ClientFocus::UNSPECIFIED;
  protocol::DialogStateParamsAccessor::Container params_ = std::make_shared<const orrindale::api::Protobuf>();
  toolkit::Completer<void> ready_;
  std::shared_ptr<ferrane::DefaultLifecycleHost> subscription_ = std::make_shared<ferrane::DefaultLifecycleHost>();
  bool attached_ = false;
};

class ConversationManagerServiceImpl final : public conv::ConversationManagerService,
                                             public ferrane::LifecycleCallback,
                                             public ferrane::AgentLifecycleHost,
                                             public std::enable_shared_from_this<ConversationManagerServiceImpl> {
 public:
  // Looked up by key only, and rebuilt on every server update: hashed.
  using InteractionMap = std::unordered_map<int32_t, std::string>;
  using PeerMap = std::unordered_map<std::string, std::unordered_map<int32_t, ferrane::Ref<conv::PeerInteractionIds>>>;

  ConversationManagerServiceImpl(std::shared_ptr<ferrane::Broker> broker,
                                 liborrindale::ConversationSyncServiceClient sync);

  toolkit::Future<ferrane::Ref<conv::ConversationParticipantServiceHandle>> registerConversationParticipant(
      ferrane::CalleeContext& context, ferrane::Ref<google::protobuf::StringValue> request) override;
  toolkit::Future<void> unregisterConversationParticipant(
      ferrane::CalleeContext& context, ferrane::Ref<conv::ConversationParticipantServiceHandle> request) override;
  toolkit::Future<ferrane::Ref<google::protobuf::StringValue>> getConversationIdByInteractionId(
      ferrane::CalleeContext& context, ferrane::Ref<google::protobuf::Int32Value> request) override;
  toolkit::Future<ferrane::Ref<conv::PeerInteractionIds>> getPeerInteractionIds(
      ferrane::CalleeContext& context, ferrane::Ref<liborrindale::ClientOpContext> request) override;
  std::shared_ptr<ferrane::BasePublisher<conv::ConversationState>> getConversationStateChannelPublisher() override;

  // LifecycleCallback: Init follows the server focus parameters; Dispose
  // disposes the service.
  toolkit::Future<void> init(ferrane::CalleeContext& context) override;
  toolkit::Future<void> dispose(ferrane::CalleeContext& context) override;
  using ferrane::AgentLifecycleHost::dispose;

  // One value of the server focus parameters (what Init subscribes with).
  void onServerFocusParamsUpdated(const orrindale::api::params::FocusParams& focus);
  // The focus report: the live records with their mapped client focus.
  orrindale::api::params::FocusParams clientFocusParams() const;
  // The record of `conversationId`, or null.
  std::shared_ptr<Conversation> find(const std::string& conversationId) const;
  size_t conversationCount() const { return conversations_.size(); }

 private:
  // Waits until the participant follows the server dialog state; one whose
  // subscription fails is disposed, and the registration fails.
  static toolkit::Future<ferrane::Ref<conv::ConversationParticipantServiceHandle>> FinishRegistration(
      std::shared_ptr<ConversationManagerServiceImpl> self, std::shared_ptr<ConversationParticipant> participant);
  std::shared_ptr<Conversation> findOrCreate(const std::string& conversationId);
  void applyServerFocusParams(const orrindale::api::params::FocusParams& focus);
  void removeObsoletedConversations();
  void updateExpiredTimestamp(const std::shared_ptr<Conversation>& conversation, int64_t expiresAtMs);
  void updateInteractionIdMappings(const orrindale::api::params::FocusParams& focus);
  void updatePeerInteractionIdMapping(const orrindale::api::params::FocusParams& focus);
  void onConversationStateUpdate(const conv::ConversationState& state);
  void reportFocusParams();

  std::shared_ptr<ferrane::Broker> broker_;
  liborrindale::ConversationSyncServiceClient sync_;
  std::shared_ptr<ferrane::ManualPublisherImpl<conv::ConversationState>> publisher_ =
      ferrane::ManualPublisherImpl<conv::ConversationState>::Create();
  std::vector<std::shared_ptr<Conversation>> conversations_;  // in insertion order
  std::unordered_map<std::string, std::shared_ptr<Conversation>> conversationsById_;  // the same records
  // While a server update sets its records, their changes are published at
  // once and reported together when it has set them all.
  bool updatingFromServer_ = false;
  bool focusReportPending_ = false;
  std::map<std::string, std::shared_ptr<ConversationParticipant>> participants_;  // by serialized handle
  std::shared_ptr<const InteractionMap> interactions_ = std::make_shared<const InteractionMap>();
  std::shared_ptr<const PeerMap> peers_ = std::make_shared<const PeerMap>();
};

class ConversationParticipantClient final : public ferrane::AgentLifecycleHost,
                                            public std::enable_shared_from_this<ConversationParticipantClient> {
 public:
  using ServerStateCallback = std::function<void(const conv::ServerState&)>;

  // Subscribes to the state channel, then registers; fails when the manager
  // cannot be reached.
  [[nodiscard]] static toolkit::Future<std::shared_ptr<ConversationParticipantClient>> create(
      std::shared_ptr<ferrane::Broker> broker, conv::ConversationManagerServiceClient manager,
      std::string conversationId, std::optional<ServerStateCallback> onServerState = std::nullopt);

  ConversationParticipantClient(std::shared_ptr<ferrane::Broker> broker, conv::ConversationManagerServiceClient manager,
                                std::string conversationId);

  // Sends "UpdateFocus"; before the registration has finished it does nothing.
  [[nodiscard]] toolkit::Future<void> updateClientFocus(const conv::ClientFocus& focus);

  const std::string& conversationId() const { return conversationId_; }
  StateHolder<conv::ServerState>& serverState() { return serverState_; }
  StateHolder<conv::ClientFocus>& clientFocus() { return clientFocus_; }
  bool isRegistered() const { return participant_.has_value(); }

 private:
  static toolkit::Future<std::shared_ptr<ConversationParticipantClient>> Register(
      std::shared_ptr<ConversationParticipantClient> self);
  void onConversationStateUpdated(const conv::ConversationState& state);

  std::shared_ptr<ferrane::Broker> broker_;
  conv::ConversationManagerServiceClient manager_;
  std::string conversationId_;
  StateHolder<conv::ServerState> serverState_;
  StateHolder<conv::ClientFocus> clientFocus_;
  std::optional<ferrane::Ref<conv::ConversationParticipantServiceHandle>> handle_;
  std::optional<conv::ConversationParticipantServiceClient> participant_;
};

// The conversation agent's module.
struct ConversationModule {
  static std::shared_ptr<ConversationManagerServiceImpl> createConversationManagerService(
      std::shared_ptr<ferrane::Broker> broker, liborrindale::ConversationSyncServiceClient sync);
};

}  // namespace dockui::activities::conversation
