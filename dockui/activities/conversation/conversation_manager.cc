/*
 * Keeps a record for each conversation and combines what the server says about it with the focus
 * of its participants. A server update creates, revives or terminates records, and a timer expires
 * them; a changed record is published on a channel, and the live ones are reported back through
 * the sync service. Participants are registered with the broker, add their focus to their
 * conversation and edit the dialog parameters. On the client side, a wrapper subscribes to the
 * channel, registers a participant and mirrors the state of its own conversation. All changes pass
 * through StateHolder, which drops those that change nothing.
 */
#include "dockui/activities/conversation/conversation_manager.h"

#include <google/protobuf/util/message_differencer.h>

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "dockui/framework/logging.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::activities::conversation {

namespace {

using orrindale::api::params::FocusParams;

const toolkit::Logger& Log() { return toolkit::Logger::Get("conversation_manager_service"); }

// "Conversation "<id>" <what>", the id redacted.
void LogConversation(const std::string& conversationId, const char* what) {
  // Checked first, so an update of many conversations does not redact ids and build strings that
  // would be thrown away.
  if (!toolkit::Logger::isLoggable(toolkit::Level::kInfo)) return;
  Log().info("Conversation \"" + ferrane::redact(conversationId) + "\" " + what);
}

// Fire-and-forget work: its failure is logged, not left to the zone.
void Detach(toolkit::Future<void> work, const char* what) {
  // The callback keeps the bare pointer `what` until the work ends, so callers must pass text that
  // lives that long, such as a literal.
  work.onComplete([what](const toolkit::Future<void>& done) {
    if (done.hasError()) Log().warning(std::string("Could not ") + what + ": " + done.error().text());
  });
}

// The rank decides which focus wins when participants differ; `reported` is the value sent to the
// server.
struct FocusRow {
  conv::ClientFocus::Focus focus;
  int rank;
  FocusParams::Focus reported;
};

// A higher rank wins the merge: with one participant in BACKGROUND (3) and another in FOREGROUND
// (4), the conversation is FOREGROUND.
constexpr FocusRow kFocusTable[] = {
    {conv::ClientFocus::UNSPECIFIED, 0, FocusParams::UNKNOWN},
    {conv::ClientFocus::CLOSED, 1, FocusParams::CLOSED},
    {conv::ClientFocus::UNOPENED, 2, FocusParams::UNOPENED},
    {conv::ClientFocus::BACKGROUND, 3, FocusParams::BACKGROUND},
    {conv::ClientFocus::FOREGROUND, 4, FocusParams::FOREGROUND},
};

const FocusRow& RowOf(conv::ClientFocus::Focus focus) {
  for (const FocusRow& row : kFocusTable) {
    if (row.focus == focus) return row;
  }
  // A value outside the table counts as UNSPECIFIED, so it has rank 0 and cannot outrank a known
  // focus.
  return kFocusTable[0];
}

// The serialized inner handle is the map key, so registering and unregistering must both build
// their keys here.
std::string HandleKey(const conv::ConversationParticipantServiceHandle& handle) {
  return handle.internalhandledontinspect().SerializeAsString();
}

}  // namespace

int FocusRank(conv::ClientFocus::Focus focus) { return RowOf(focus).rank; }

FocusParams::Focus ToFocusParamsFocus(conv::ClientFocus::Focus focus) { return RowOf(focus).reported; }

template <class M>
bool StateHolder<M>::setValue(const M& value) {
  // An equal value stops here with false and no listener runs. This is what keeps a repeated
  // server update from publishing unchanged records again.
  if (google::protobuf::util::MessageDifferencer::Equals(value_, value)) return false;
  // Stored before the listeners run, so they see the new state if they read it back. If one of
  // them sets another value, the listeners after it receive that newer value.
  value_ = value;
  // After disposal the value is still stored and true returned, but nobody is told.
  if (disposed_) return true;
  // A listener may add listeners; those hear the next change.
  const auto listeners = listeners_;
  for (const auto& listener : listeners) listener(value_);
  return true;
}

// The template's body is in this source file, so a holder of a further message type needs its own
// line here to link.
template class StateHolder<conv::ConversationState>;
template class StateHolder<conv::ServerState>;
template class StateHolder<conv::ClientFocus>;

// Conversation

Conversation::Conversation(const std::string& conversationId, StateCallback onStateUpdate) {
  // The id is set before the callback is added, so creating a record publishes nothing by itself.
  conv::ConversationState initial;
  initial.set_conversationid(conversationId);
  state_.setValue(initial);
  state_.addListener(std::move(onStateUpdate));
}

// A record made by a participant before the server lists it is not live, nor is an expired or
// terminated one. Such records are left out of focus reports and are not terminated by an update.
bool Conversation::isLive() const {
  return serverState() == conv::ServerState::ALIVE || serverState() == conv::ServerState::LAST_TURN;
}

void Conversation::setState(const conv::ConversationState& state) { state_.setValue(state); }

void Conversation::setServerState(conv::ServerState::State value) {
  // Works on a copy of the whole state, so the id and client focus survive, and the listeners get
  // one notification for the finished change.
  conv::ConversationState next = state();
  next.mutable_serverstate()->Clear();
  next.mutable_serverstate()->set_state(value);
  setState(next);
}

void Conversation::addParticipant(ConversationParticipant* participant) {
  // Stays set after the participants leave, which tells a conversation that everybody closed from
  // one nobody has joined.
  hadParticipant_ = true;
  participants_.push_back(participant);
  updateClientFocus();
}

void Conversation::removeParticipant(ConversationParticipant* participant) {
  // The list holds bare pointers, so a participant must be removed before it is destroyed; its
  // dispose() does this.
  participants_.erase(std::remove(participants_.begin(), participants_.end(), participant), participants_.end());
  updateClientFocus();
}

// Takes the highest-ranked focus among the participants. With none left it gives CLOSED if there
// was one before, and UNSPECIFIED otherwise.
void Conversation::updateClientFocus() {
  conv::ClientFocus::Focus merged = conv::ClientFocus::UNSPECIFIED;
  if (participants_.empty() && hadParticipant_) {
    merged = conv::ClientFocus::CLOSED;
  } else {
    for (const ConversationParticipant* participant : participants_) {
      if (FocusRank(participant->focus()) > FocusRank(merged)) merged = participant->focus();
    }
  }
  conv::ConversationState next = state();
  // This makes the focus submessage present even when the result is UNSPECIFIED. The comparison in
  // setValue counts presence as a difference, so the first participant to join already causes a
  // publication.
  next.mutable_clientfocus()->Clear();
  next.mutable_clientfocus()->set_focus(merged);
  setState(next);
}

void Conversation::setExpiryTimer(std::optional<toolkit::Timer> timer) {
  // The old timer is cancelled before it is replaced, so a record has at most one pending; passing
  // nullopt just cancels.
  if (expiryTimer_) expiryTimer_->cancel();
  expiryTimer_ = std::move(timer);
}

// ConversationParticipant

ConversationParticipant::ConversationParticipant(std::shared_ptr<ferrane::Broker> broker,
                                                 std::shared_ptr<Conversation> conversation,
                                                 liborrindale::ConversationSyncServiceClient sync)
    : broker_(std::move(broker)), conversation_(std::move(conversation)), sync_(std::move(sync)) {}

// Separate from the constructor because shared_from_this() needs a shared pointer that already
// owns the participant.
void ConversationParticipant::attach() {
  handle_ = broker_->registerInstance(conv::ConversationParticipantServiceDescriptor::instance(), shared_from_this())
                .as<conv::ConversationParticipantServiceHandle>();
  // Set before joining, because addParticipant() reads the focus at once to merge it.
  focus_ = conv::ClientFocus::UNSPECIFIED;
  attached_ = true;
  conversation_->addParticipant(this);
}

// The returned future follows the subscription, not the arrival of parameters: ready_ tells of
// that, and edits wait for it. The weak pointer keeps the subscription from holding the
// participant alive.
toolkit::Future<void> ConversationParticipant::init() {
  std::weak_ptr<ConversationParticipant> weak = shared_from_this();
  return sync_
      .subscribeToServerDialogStateParamsChannel(
          [weak](const ferrane::Ref<orrindale::api::Protobuf>& params) {
            if (auto self = weak.lock()) {
              self->params_ = std::make_shared<const orrindale::api::Protobuf>(*params);
              // Later messages replace the parameters too, but a promise can be completed once.
              if (!self->ready_.isCompleted()) self->ready_.complete();
            }
            return toolkit::MakeFuture();
          },
          subscription_)
      .then([](const auto&) {});
}

toolkit::Future<void> ConversationParticipant::dispose() {
  if (attached_) {
    // Cleared first, so a second dispose() skips the unregistering and goes straight to the
    // subscription. Leaving the conversation can change its merged focus, which is then published.
    attached_ = false;
    broker_->unregisterTypedInstance(*handle_);
    handle_ = ferrane::Ref<conv::ConversationParticipantServiceHandle>();
    conversation_->removeParticipant(this);
  }
  return subscription_->dispose();
}

toolkit::Future<void> ConversationParticipant::updateFocus(ferrane::CalleeContext&,
                                                           ferrane::Ref<conv::ClientFocus> request) {
  // The participant keeps its own focus and the conversation merges again. Moving one participant
  // to BACKGROUND publishes nothing while another is still in FOREGROUND.
  focus_ = request->focus();
  conversation_->updateClientFocus();
  return toolkit::MakeFuture();
}

toolkit::Future<void> ConversationParticipant::updateRemoteDialog(
    ferrane::CalleeContext&, ferrane::Ref<conv::UpdateRemoteDialogRequest> request) {
  // The edit holds the request by value, since it may run much later, once the first parameters
  // have arrived.
  return EditAndSend(shared_from_this(), [request](const auto& params, const std::string& conversationId) {
    const std::vector<nlp_semantic_parsing::ArgumentUpdate> updates(request->updates().begin(),
                                                                     request->updates().end());
    return protocol::DialogStateParamsAccessor::updateDialogStateParams(params, conversationId,
                                                                        request->intentname(), updates);
  });
}

toolkit::Future<void> ConversationParticipant::updateClientIntentStates(
    ferrane::CalleeContext&, ferrane::Ref<conv::UpdateClientIntentStatesRequest> request) {
  return EditAndSend(shared_from_this(), [request](const auto& params, const std::string& conversationId) {
    const std::vector<quality::dialog_manager::DialogIntentState> states(request->clientintentstates().begin(),
                                                                         request->clientintentstates().end());
    return protocol::DialogStateParamsAccessor::updateClientIntentStates(params, conversationId, states);
  });
}

// Takes the participant and the edit by value, so the coroutine's frame keeps both alive across
// its waits.
toolkit::Future<void> ConversationParticipant::EditAndSend(std::shared_ptr<ConversationParticipant> self, Edit edit) {
  co_await self->ready_.future();
  // Read, edit and store without a wait in between, so that each edit starts
  // from the one before; a failing edit keeps the stored parameters.
  self->params_ = edit(self->params_, self->conversation_->conversationId());
  // The edited parameters are already stored, so if the send fails the next edit still builds on
  // them, unless the server has sent new ones by then.
  co_await self->sync_.setDialogStateParams(ferrane::Ref<orrindale::api::Protobuf>(*self->params_));
}

// ConversationManagerServiceImpl

ConversationManagerServiceImpl::ConversationManagerServiceImpl(std::shared_ptr<ferrane::Broker> broker,
                                                               liborrindale::ConversationSyncServiceClient sync)
    : broker_(std::move(broker)), sync_(std::move(sync)) {
  addChildDisposable(publisher_);
  lifecycleHost()->addDisposeCallback([this] {
    // A pending expiry would otherwise still fire after disposal and change a record.
    for (const auto& conversation : conversations_) conversation->cancelExpiryTimer();
  });
}

std::shared_ptr<Conversation> ConversationManagerServiceImpl::find(const std::string& conversationId) const {
  auto found = conversationsById_.find(conversationId);
  return found == conversationsById_.end() ? nullptr : found->second;
}

std::shared_ptr<Conversation> ConversationManagerServiceImpl::findOrCreate(const std::string& conversationId) {
  if (auto existing = find(conversationId)) return existing;
  // The manager owns the records, so a strong pointer in their callback would make a cycle and
  // neither would be freed.
  std::weak_ptr<ConversationManagerServiceImpl> weak = weak_from_this();
  auto created = std::make_shared<Conversation>(conversationId, [weak](const conv::ConversationState& state) {
    if (auto self = weak.lock()) self->onConversationStateUpdate(state);
  });
  // The vector gives the order of reports and the map gives lookup by id; both hold the same
  // records and must change together.
  conversations_.push_back(created);
  conversationsById_.emplace(conversationId, created);
  return created;
}

toolkit::Future<ferrane::Ref<conv::ConversationParticipantServiceHandle>>
ConversationManagerServiceImpl::registerConversationParticipant(ferrane::CalleeContext&,
                                                                ferrane::Ref<google::protobuf::StringValue> request) {
  const std::string conversationId = request->value();
  if (conversationId.empty()) Log().severe("Should not create conversation participant for empty conversation id.");
  auto participant = std::make_shared<ConversationParticipant>(broker_, findOrCreate(conversationId), sync_);
  // Joins the record before the first wait. A server update that comes in during init() then finds
  // a participant on it and does not drop the record.
  participant->attach();
  return FinishRegistration(shared_from_this(), std::move(participant));
}

toolkit::Future<ferrane::Ref<conv::ConversationParticipantServiceHandle>>
ConversationManagerServiceImpl::FinishRegistration(std::shared_ptr<ConversationManagerServiceImpl> self,
                                                   std::shared_ptr<ConversationParticipant> participant) {
  // The failure is taken as a value because the cleanup has to wait, and C++ does not allow
  // co_await inside a catch block.
  toolkit::Outcome<void> ready = co_await participant->init().outcome();
  if (!ready.ok()) {
    // Nobody gets its handle, so nobody could unregister it: it leaves the
    // broker and its record again before the registration fails.
    co_await participant->dispose().outcome();
    // The outcome of the cleanup is ignored, so the caller gets the error that made the
    // registration fail.
    ready.error().rethrow();
  }
  // This entry owns the participant until it is unregistered; the conversation has just a bare
  // pointer to it.
  self->participants_[HandleKey(*participant->handle())] = participant;
  co_return participant->handle();
}

toolkit::Future<void> ConversationManagerServiceImpl::unregisterConversationParticipant(
    ferrane::CalleeContext&, ferrane::Ref<conv::ConversationParticipantServiceHandle> request) {
  auto found = participants_.find(HandleKey(*request));
  // An unknown handle, or one already unregistered, succeeds without doing anything.
  if (found == participants_.end()) return toolkit::MakeFuture();
  // Copied before the erase, which could otherwise drop the last reference before dispose() is
  // called.
  auto participant = found->second;
  participants_.erase(found);
  return participant->dispose();
}

toolkit::Future<ferrane::Ref<google::protobuf::StringValue>>
ConversationManagerServiceImpl::getConversationIdByInteractionId(ferrane::CalleeContext&,
                                                                 ferrane::Ref<google::protobuf::Int32Value> request) {
  google::protobuf::StringValue answer;
  auto found = interactions_->find(request->value());
  // An id that the latest server update did not list is answered with an empty string.
  if (found != interactions_->end()) answer.set_value(found->second);
  return toolkit::MakeFuture(ferrane::Ref<google::protobuf::StringValue>(answer));
}

toolkit::Future<ferrane::Ref<conv::PeerInteractionIds>> ConversationManagerServiceImpl::getPeerInteractionIds(
    ferrane::CalleeContext&, ferrane::Ref<liborrindale::ClientOpContext> request) {
  if (request->has_conversationid() && request->has_interactionid()) {
    auto inner = peers_->find(request->conversationid());
    if (inner != peers_->end()) {
      auto found = inner->second.find(request->interactionid());
      // The group includes the id that was asked for: if 5 and 6 arrived together, both get {5,
      // 6}.
      if (found != inner->second.end()) return toolkit::MakeFuture(found->second);
    }
  }
  return toolkit::MakeFuture(ferrane::Ref<conv::PeerInteractionIds>());
}

std::shared_ptr<ferrane::BasePublisher<conv::ConversationState>>
ConversationManagerServiceImpl::getConversationStateChannelPublisher() {
  return publisher_;
}

// Server updates start to arrive once this has been called. The subscription is tied to the
// lifecycle host.
toolkit::Future<void> ConversationManagerServiceImpl::init(ferrane::CalleeContext&) {
  std::weak_ptr<ConversationManagerServiceImpl> weak = shared_from_this();
  return sync_
      .subscribeToServerFocusParamsChannel(
          [weak](const ferrane::Ref<FocusParams>& focus) {
            if (auto self = weak.lock()) self->onServerFocusParamsUpdated(*focus);
            return toolkit::MakeFuture();
          },
          lifecycleHost())
      .then([](const auto&) {});
}

toolkit::Future<void> ConversationManagerServiceImpl::dispose(ferrane::CalleeContext&) {
  return AgentLifecycleHost::dispose();
}

void ConversationManagerServiceImpl::onServerFocusParamsUpdated(const FocusParams& focus) {
  // Each record's change is published as it happens, but the focus report
  // (the picture of every live record) goes once, after the whole update:
  // one report per record would make an update of n conversations build and
  // hold n reports of n entries.
  struct Batch {
    ConversationManagerServiceImpl& self;
    // The flag is cleared by the destructor, so it does not stay set if applying the update
    // throws.
    explicit Batch(ConversationManagerServiceImpl& s) : self(s) { self.updatingFromServer_ = true; }
    ~Batch() { self.updatingFromServer_ = false; }
  };
  {
    Batch batch(*this);
    applyServerFocusParams(focus);
  }
  // Checked after the batch has ended. An update that changed no record leaves the flag unset and
  // sends no report.
  if (focusReportPending_) {
    focusReportPending_ = false;
    reportFocusParams();
  }
}

void ConversationManagerServiceImpl::applyServerFocusParams(const FocusParams& focus) {
  // Done first, so records that ended in the previous update could be published and looked up
  // until now. A conversation listed in one update and missing from the next is TERMINATED there,
  // and dropped at the start of the third if it has no participants.
  removeObsoletedConversations();
  // The views point into `focus`, which outlives this call, so no id is copied.
  std::unordered_set<std::string_view> listed;
  listed.reserve(static_cast<size_t>(focus.activeconversations_size()));
  for (const auto& active : focus.activeconversations()) {
    listed.insert(active.conversationid());
    auto conversation = findOrCreate(active.conversationid());
    int64_t expiresAtMs = active.serversidestateexpiresattimestampms();
    // Zero means the last turn. A negative expiry takes the other branch and stays ALIVE with no
    // timer.
    if (expiresAtMs == 0) {
      LogConversation(active.conversationid(), "reached its last turn.");
      conversation->setServerState(conv::ServerState::LAST_TURN);
    } else {
      conversation->setServerState(conv::ServerState::ALIVE);
    }
    // Called for a last turn as well, to cancel the timer of an earlier listing, which would
    // otherwise expire the record.
    updateExpiredTimestamp(conversation, expiresAtMs);
  }
  // Iterates over a copy, because a state change runs callbacks, and adding a record from one
  // would invalidate the iteration.
  const auto records = conversations_;
  for (const auto& conversation : records) {
    if (conversation->isLive() && !listed.contains(conversation->conversationId())) {
      LogConversation(conversation->conversationId(), "is terminated by server.");
      conversation->setServerState(conv::ServerState::TERMINATED);
    }
  }
  // The lookup maps are replaced after the state changes, so code called by those changes still
  // finds the ids of the previous update.
  updateInteractionIdMappings(focus);
  updatePeerInteractionIdMapping(focus);
}

void ConversationManagerServiceImpl::removeObsoletedConversations() {
  std::erase_if(conversations_, [this](const std::shared_ptr<Conversation>& conversation) {
    // A record with participants stays even when it has ended, so that they are still attached if
    // the server lists the conversation again.
    if (conversation->isLive() || conversation->hasParticipants()) return false;
    // A dropped record's timer would later mark a conversation id expired that
    // may by then belong to a new record.
    conversation->cancelExpiryTimer();
    conversationsById_.erase(conversation->conversationId());
    return true;
  });
}

void ConversationManagerServiceImpl::updateExpiredTimestamp(const std::shared_ptr<Conversation>& conversation,
                                                            int64_t expiresAtMs) {
  conversation->cancelExpiryTimer();
  // A negative expiry from the runtime counts as none.
  if (expiresAtMs <= 0) return;
  // The server gives wall-clock milliseconds, so the isolate's wall clock in microseconds is
  // divided down to match.
  const int64_t nowMs = toolkit::Isolate::Current().wallMicros() / 1000;
  // Both are positive, so the difference cannot overflow; a delay beyond the
  // timers' range is clamped to it.
  constexpr int64_t kMaxDelayMs = std::numeric_limits<int64_t>::max() / 1000;
  // An expiry 5,000 ms ahead gives a delay of 5,000; one that has already passed gives 0, so the
  // timer is due at once instead of being skipped.
  const int64_t delayMs = std::clamp<int64_t>(expiresAtMs - nowMs, 0, kMaxDelayMs);
  std::weak_ptr<Conversation> weak = conversation;
  const toolkit::Instant deadline =
      toolkit::SaturatingAdd(toolkit::Isolate::Current().now(), toolkit::Milliseconds(delayMs));
  // The timer holds the record weakly. It fires outside a server update, so the change to EXPIRED
  // is published and reported right away, and the report no longer lists the record.
  conversation->setExpiryTimer(toolkit::Timer::At(deadline, [weak] {
    auto expired = weak.lock();
    if (!expired) return;
    LogConversation(expired->conversationId(), "is expired.");
    expired->setServerState(conv::ServerState::EXPIRED);
  }));
}

void ConversationManagerServiceImpl::updateInteractionIdMappings(const FocusParams& focus) {
  auto next = std::make_shared<InteractionMap>();
  size_t ids = 0;
  // Counted beforehand so the map is sized once and does not rehash while filling.
  for (const auto& active : focus.activeconversations()) ids += static_cast<size_t>(active.interactionids_size());
  next->reserve(ids);
  for (const auto& active : focus.activeconversations()) {
    // If two conversations list the same id, the later one in the update wins.
    for (int32_t id : active.interactionids()) (*next)[id] = active.conversationid();
  }
  interactions_ = std::move(next);
}

// Groups the interaction ids that first appeared together. If a conversation lists 1 and 2, both
// get {1, 2}; if the next update lists 1 to 4, then 3 and 4 get {3, 4} while 1 and 2 keep their
// group. A conversation missing from an update loses its groups.
void ConversationManagerServiceImpl::updatePeerInteractionIdMapping(const FocusParams& focus) {
  const auto& listed = focus.activeconversations();
  // A conversation that had groups starts from them again at each of its
  // listings, so only its last listing counts: the earlier ones are skipped
  // rather than copying its groups once per listing.
  std::unordered_map<std::string_view, int> lastListing;
  lastListing.reserve(static_cast<size_t>(listed.size()));
  for (int i = 0; i < listed.size(); ++i) lastListing[listed[i].conversationid()] = i;
  auto next = std::make_shared<PeerMap>();
  next->reserve(lastListing.size());
  for (int i = 0; i < listed.size(); ++i) {
    const auto& active = listed[i];
    auto old = peers_->find(active.conversationid());
    // One without earlier groups is handled at each listing: {1, 2} followed by {2, 3} leaves 3 in
    // a group of its own.
    if (old != peers_->end() && lastListing[active.conversationid()] != i) continue;
    auto& inner = (*next)[active.conversationid()];
    if (old != peers_->end()) inner = old->second;
    conv::PeerInteractionIds fresh;
    std::unordered_set<int32_t> added;
    for (int32_t id : active.interactionids()) {
      // `inner` is not filled until the group is complete, so `added` is needed to catch an id
      // repeated within one listing: 7, 7 yields a single 7.
      if (!inner.contains(id) && added.insert(id).second) fresh.add_interactionids(id);
    }
    auto group = ferrane::Ref<conv::PeerInteractionIds>::Frozen(fresh);
    // The ids share the one finished group, so n new ids do not need n lists of n entries.
    for (int32_t id : fresh.interactionids()) inner.emplace(id, group);
  }
  peers_ = std::move(next);
}

FocusParams ConversationManagerServiceImpl::clientFocusParams() const {
  FocusParams report;
  for (const auto& conversation : conversations_) {
    // The server learns that a conversation has ended here by its absence from the report.
    if (!conversation->isLive()) continue;
    auto* entry = report.add_activeconversations();
    entry->set_conversationid(conversation->conversationId());
    entry->set_focus(ToFocusParamsFocus(conversation->state().clientfocus().focus()));
  }
  return report;
}

void ConversationManagerServiceImpl::onConversationStateUpdate(const conv::ConversationState& state) {
  if (isDisposed()) return;
  // Nobody waits for the publication, so a failure is logged and does not stop the report below.
  Detach(publisher_->publish(ferrane::Ref<conv::ConversationState>::Frozen(state)), "publish a conversation state");
  if (updatingFromServer_) {
    focusReportPending_ = true;
    return;
  }
  // Reached for a focus change or an expiry. A focus change on a record that is not live still
  // sends a report, without that record in it.
  reportFocusParams();
}

void ConversationManagerServiceImpl::reportFocusParams() {
  // Checked here too, because the end of a server update calls this directly.
  if (isDisposed()) return;
  Detach(sync_.setFocusParams(ferrane::Ref<FocusParams>(clientFocusParams())).then([](const auto&) {}),
         "report the focus parameters");
}

// ConversationParticipantClient

ConversationParticipantClient::ConversationParticipantClient(std::shared_ptr<ferrane::Broker> broker,
                                                             conv::ConversationManagerServiceClient manager,
                                                             std::string conversationId)
    : broker_(std::move(broker)), manager_(std::move(manager)), conversationId_(std::move(conversationId)) {}

toolkit::Future<std::shared_ptr<ConversationParticipantClient>> ConversationParticipantClient::create(
    std::shared_ptr<ferrane::Broker> broker, conv::ConversationManagerServiceClient manager,
    std::string conversationId, std::optional<ServerStateCallback> onServerState) {
  auto client = std::make_shared<ConversationParticipantClient>(std::move(broker), std::move(manager),
                                                                std::move(conversationId));
  // Added before registering, so that the callback hears the first server state that arrives.
  if (onServerState) client->serverState_.addListener(*onServerState);
  return Register(client);
}

toolkit::Future<std::shared_ptr<ConversationParticipantClient>> ConversationParticipantClient::Register(
    std::shared_ptr<ConversationParticipantClient> self) {
  std::weak_ptr<ConversationParticipantClient> weak = self;
  // A named local: g++ 12 destroys the captures of a lambda made inside a
  // co_await expression twice, which here released one reference too many to
  // this client and freed it while its destructor still ran.
  ferrane::OnMessage<conv::ConversationState> onState = [weak](const ferrane::Ref<conv::ConversationState>& state) {
    if (auto client = weak.lock()) client->onConversationStateUpdated(*state);
    return toolkit::MakeFuture();
  };
  // Subscribes before registering, since registering can itself change and publish the
  // conversation's state, which would otherwise be missed.
  auto subscribed = self->manager_.subscribeToConversationStateChannel(std::move(onState), self->lifecycleHost());
  co_await subscribed;
  google::protobuf::StringValue id;
  id.set_value(self->conversationId_);
  auto handle =
      co_await self->manager_.registerConversationParticipant(ferrane::Ref<google::protobuf::StringValue>(id));
  self->handle_ = handle;
  self->participant_.emplace(conv::ConversationParticipantServiceClient::fromHandle(self->broker_, handle));
  // Added once registration has succeeded, so a client that failed to register has nothing to
  // undo. The weak pointer keeps the client's own callback from holding it alive.
  self->lifecycleHost()->addDisposeCallback([weak, handle]() -> toolkit::Future<void> {
    auto client = weak.lock();
    if (!client) return toolkit::MakeFuture();
    return client->manager_.unregisterConversationParticipant(handle).then([weak](const auto&) {
      if (auto done = weak.lock()) {
        done->handle_.reset();
        done->participant_.reset();
        // Done after the manager has confirmed, so the holders stay usable while the unregistering
        // is under way.
        done->serverState_.dispose();
        done->clientFocus_.dispose();
      }
    });
  });
  co_return self;
}

toolkit::Future<void> ConversationParticipantClient::updateClientFocus(const conv::ClientFocus& focus) {
  // Before registration has finished or after disposal, the update is dropped and the future
  // succeeds.
  if (!participant_ || isDisposed()) return toolkit::MakeFuture();
  return participant_->updateFocus(ferrane::Ref<conv::ClientFocus>(focus)).then([](const auto&) {});
}

void ConversationParticipantClient::onConversationStateUpdated(const conv::ConversationState& state) {
  // The channel carries the states of all conversations, so others are filtered out by id. States
  // that arrive once disposal has started are ignored, including the focus change caused by this
  // client's own leaving.
  if (lifecycleHost()->isDisposalStarted() || state.conversationid() != conversationId_) return;
  // The two parts are set separately, so a change of focus alone does not wake the server-state
  // listeners.
  serverState_.setValue(state.serverstate());
  clientFocus_.setValue(state.clientfocus());
}

std::shared_ptr<ConversationManagerServiceImpl> ConversationModule::createConversationManagerService(
    std::shared_ptr<ferrane::Broker> broker, liborrindale::ConversationSyncServiceClient sync) {
  // Must be owned by a shared pointer, because registering participants and init() call
  // shared_from_this().
  return std::make_shared<ConversationManagerServiceImpl>(std::move(broker), std::move(sync));
}

}  // namespace dockui::activities::conversation
