/*
 * Groups newly reported nodes into pending events and flushes them after a short delay, so that
 * connected elements travel together. Each impression gets an event id and an index, and that pair
 * is how later children, visibility changes and interactions refer back to the element. Building
 * an event also records the visibility that was logged, which later updates are compared with. A
 * flush sends impressions first and visibility grafts after them, and an interaction forces a
 * flush before its own event goes out.
 */
#include "dockui/visualelements/ve_event_handler.h"

#include <algorithm>

#include "platform/toolkit/runtime/logging.h"

namespace dockui::visualelements {
namespace {

logs::VisualElementTreeRef toTreeRef(const ImpressionInfo& info) {
  logs::VisualElementTreeRef ref;
  *ref.mutable_clientevent() = info.eventId;
  ref.mutable_rootve()->set_veindex(info.index);
  ref.mutable_rootve()->set_vetype(info.veType);
  return ref;
}

// A node without a root counts as its own top, so send() has a dictionary to pass on in either
// case.
const Node& topOf(const Node& node) { return node.root() ? *node.root() : node; }

void reportUnknownNode(const char* what) {
  // The markers never report a node before its impression; a stray report is dropped.
  toolkit::Logger::Get("visualelements").warning(std::string(what) + " for a node this handler never saw; ignored");
}

}  // namespace

// ---------------------------------------------------------------- ids

EventIdSupplier::EventIdSupplier() {
  // Read once: ids from one supplier share this base and differ only in their counter.
  base_.set_timeusec(wallNowMicros());
  base_.set_serverip(0);
  base_.set_processid(0);
}

EventIdSupplier& EventIdSupplier::defaultInstance() {
  // Allocated and not deleted, so the reference that handlers keep stays valid even while other
  // statics are destroyed at exit.
  static EventIdSupplier* supplier = new EventIdSupplier();
  return *supplier;
}

ClientEventIdMessage EventIdSupplier::next() {
  ClientEventIdMessage id;
  *id.mutable_base() = base_;
  id.set_clientcounter(counter_++);
  return id;
}

// ---------------------------------------------------------------- messages

logs::VisualElementLiteProto createVeProto(const Node& node, const std::vector<int>& childIndexes) {
  logs::VisualElementLiteProto proto;
  const ExtensionDictionary& extensions = node.veData().extensions;
  proto.set_uitype(node.veData().veType.id());
  for (int index : childIndexes) proto.add_containselements(index);
  if (const std::string* url = extensions.find(targetUrlExtension())) proto.set_targeturl(*url);
  if (const int* index = extensions.find(elementIndexExtension())) proto.set_elementindex(*index);
  if (const auto* ref = extensions.find(featureTreeRefExtension())) *proto.mutable_featuretreeref() = *ref;
  // Merged after the fields above, so scalars set in the given message replace them and its
  // repeated entries are appended. A hidden state and the key of a deduped node are written later
  // and override it.
  if (const auto* lite = extensions.find(visualElementLiteProtoExtension())) proto.MergeFrom(*lite);
  if (node.visibilityState() != VisibilityState::kVisible) proto.set_visible(logs::VisualElementLiteProto::VISIBILITY_HIDDEN);
  if (node.dedupe()) {
    int64_t dedupe;
    if (const int64_t* key = extensions.find(dedupeKeyExtension())) {
      dedupe = *key;
    } else {
      const int* index = extensions.find(elementIndexExtension());
      // The unsigned 32-bit casts keep a negative index from spilling into the type's half. Type 7
      // with index 3 gives 7 * 4294967296 + 3 = 30064771075; a missing index counts as 0 and
      // shares the key of index 0.
      uint64_t type = static_cast<uint32_t>(node.veData().veType.id());
      uint64_t element = static_cast<uint32_t>(index ? *index : 0);
      dedupe = static_cast<int64_t>((type << 32) + element);
    }
    proto.SetExtension(logs::dedupeKey, dedupe);
  }
  return proto;
}

std::vector<logs::VisualElementLiteProto> buildAncestry(const Node& node) {
  std::vector<const Node*> chain;
  // Collected from the node upward, then read backwards so that the top element comes first. Child
  // indexes stay empty because they are positions within one impression event.
  for (const Node* at = &node; at != nullptr; at = at->parent().get()) chain.push_back(at);
  std::vector<logs::VisualElementLiteProto> ancestry;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) ancestry.push_back(createVeProto(**it, {}));
  return ancestry;
}

logs::VisualElementLiteProto ImpressionBuilder::build() {
  logs::VisualElementLiteProto proto = createVeProto(*node, childIndexes);
  // Remembers the state this message was built from; synchronize() sends SHOW or HIDE only when
  // the node has since moved away from it.
  info->loggedVisibility = node->visibilityState() == VisibilityState::kVisible;
  // Just the element at index 0 carries the creation time, divided by 1000 with the rest dropped:
  // 1234567 becomes 1234.
  if (info->first) {
    logs::proto::core::CoreMetadata core;
    core.mutable_timestamp()->set_clientwallclocktimestamp(node->creationMicros() / 1000);
    *proto.MutableExtension(logs::coreVeMetadata) = core;
  }
  return proto;
}

logs::ClientVisualElementsProto ImpressionEventBuilder::build() {
  logs::ClientVisualElementsProto event;
  *event.mutable_eventid() = eventId;
  // An impression's position here has to equal the index stored in its record, since child lists
  // and tree references use that number.
  for (ImpressionBuilder& impression : impressions) *event.add_visualelements() = impression.build();
  // Set when the group's first node appeared under an element whose event had already left; the
  // graft names the place in that earlier event where the new tree attaches.
  if (parentInfo) {
    *event.mutable_parenteventid() = parentInfo->eventId;
    logs::VisualElementGraft* graft = event.mutable_grafts()->add_graft();
    graft->set_type(logs::VisualElementGraft::INSERT);
    *graft->mutable_target() = toTreeRef(*parentInfo);
    if (ancestry && parentNode) {
      for (auto& element : buildAncestry(*parentNode)) *event.mutable_requestcontext()->add_ancestry() = element;
    }
  }
  return event;
}

// ---------------------------------------------------------------- handler

DissipatingNvlEventHandler::DissipatingNvlEventHandler(Send send)
    : send_(std::move(send)), ids_(EventIdSupplier::defaultInstance()) {}

DissipatingNvlEventHandler::~DissipatingNvlEventHandler() {
  // The callbacks capture this, so none may fire once the handler is gone.
  for (toolkit::Timer& timer : timers_) timer.cancel();
}

std::shared_ptr<ImpressionInfo> DissipatingNvlEventHandler::infoOf(const NodeRef& node) {
  auto found = infos_.find(node.get());
  if (found == infos_.end()) return nullptr;
  // A record of a node that is gone, whose address was reused.
  if (found->second.node.lock() != node) {
    infos_.erase(found);
    return nullptr;
  }
  return found->second.info;
}

// Joins the parent's event while that is still pending, otherwise opens a new one. If A, its child
// B and B's child C arrive in one window, they get indexes 0, 1 and 2, with A listing 1 and B
// listing 2. A parent has to be reported before its children: without a record of it, the child
// starts an event that has no graft.
void DissipatingNvlEventHandler::onImpression(const NodeRef& node) {
  ImpressionEventBuilder* event = nullptr;
  int index = 0;
  std::shared_ptr<ImpressionInfo> parentInfo = node->parent() ? infoOf(node->parent()) : nullptr;
  if (parentInfo) {
    auto pending = pendingEvents_.find(key(parentInfo->eventId));
    if (pending != pendingEvents_.end()) {
      event = &pending->second;
      // The size before the push at the end is the slot this node will occupy.
      index = static_cast<int>(event->impressions.size());
      event->impressions[parentInfo->index].childIndexes.push_back(index);
    }
  }
  if (event == nullptr) {
    ImpressionEventBuilder builder;
    builder.eventId = ids_.next();
    if (parentInfo) {
      builder.parentInfo = parentInfo;
      builder.parentNode = node->parent();
      builder.ancestry = true;
    }
    // Taken before the builder is moved into the map. The key also goes into a separate list
    // because the map sorts by serialized bytes, not by arrival.
    std::string id = key(builder.eventId);
    pendingOrder_.push_back(id);
    event = &pendingEvents_.emplace(id, std::move(builder)).first->second;
  }
  auto info = std::make_shared<ImpressionInfo>(
      ImpressionInfo{event->eventId, index, node, std::nullopt, index == 0, node->veData().veType.id()});
  infos_[node.get()] = Record{node, info};
  event->impressions.push_back(ImpressionBuilder{info, node, {}});
  maybeTriggerSynchronization();
}

void DissipatingNvlEventHandler::onVisibilityUpdate(const NodeRef& node) {
  std::shared_ptr<ImpressionInfo> info = infoOf(node);
  if (info == nullptr) return reportUnknownNode("A visibility update");
  // No value means the impression is still pending; its build reads the state at flush time, so a
  // graft would add nothing.
  if (!info->loggedVisibility) return;
  // Queued once per window, looked up by its record rather than among all
  // the changes queued so far.
  if (queuedUpdates_.insert(info.get()).second) pendingUpdates_.emplace_back(info, node);
  maybeTriggerSynchronization();
}

std::optional<ClientEventIdMessage> DissipatingNvlEventHandler::onInteraction(const NodeRef& node,
                                                                              const Interaction& interaction) {
  std::shared_ptr<ImpressionInfo> info = infoOf(node);
  if (info == nullptr) {
    reportUnknownNode("An interaction");
    return std::nullopt;
  }
  // Flushed first, so that the event named as parent below is handed to the sender before this one
  // refers to it.
  synchronize();
  ClientEventIdMessage id = ids_.next();
  logs::ClientVisualElementsProto event;
  *event.mutable_eventid() = id;
  *event.mutable_parenteventid() = info->eventId;
  logs::ClientRequestContext* context = event.mutable_requestcontext();
  context->set_veindex(info->index);
  context->set_uitype(node->veData().veType.id());
  context->set_primaryuseraction(interaction.userAction());
  for (auto& element : buildAncestry(*node)) *context->add_ancestry() = element;
  const ExtensionDictionary& extensions = interaction.extensions();
  logs::ClientInteractionMetadata* metadata = context->mutable_clientinteractionmetadata();
  // The given message is assigned whole, so it must come before the timestamp, which it would
  // otherwise wipe out.
  if (const auto* given = extensions.find(interactionMetadataExtension())) *metadata = *given;
  metadata->MutableExtension(logs::coreInteractionMetadata)
      ->mutable_timestamp()
      ->set_clientwallclocktimestamp(absl::ToUnixMicros(interaction.interactionTime()) / 1000);
  if (const int* context_value = extensions.find(interactionContextExtension())) {
    context->set_interactioncontext(*context_value);
  }
  if (interaction.cardinalDirection()) context->set_cardinaldirection(*interaction.cardinalDirection());
  send(event, *node);
  return id;
}

void DissipatingNvlEventHandler::maybeTriggerSynchronization() {
  // The first report opens the window and later ones do not extend it: reports at 0 and 700 ms
  // both leave at 800 ms.
  if (scheduled_) return;
  scheduled_ = true;
  // A flush by an interaction clears scheduled_ but leaves the timer running, so several can be
  // live at once. Finished ones are dropped here to keep the list short.
  std::erase_if(timers_, [](const toolkit::Timer& timer) { return !timer.isActive(); });
  timers_.push_back(toolkit::Timer::Run(kDissipationDelay, [this] { synchronize(); }));
}

void DissipatingNvlEventHandler::synchronize() {
  std::vector<std::string> order = std::exchange(pendingOrder_, {});
  std::map<std::string, ImpressionEventBuilder> events = std::exchange(pendingEvents_, {});
  for (const std::string& id : order) {
    ImpressionEventBuilder& builder = events.at(id);
    logs::ClientVisualElementsProto event = builder.build();
    // There is a front element because onImpression() adds an impression right after it creates an
    // event.
    send(event, *builder.impressions.front().node);
  }
  auto updates = std::exchange(pendingUpdates_, {});
  queuedUpdates_.clear();
  for (auto& [info, node] : updates) {
    // A disposed parent's own graft covers its subtree.
    if (node->parent() && node->parent()->visibilityState() == VisibilityState::kDisposed) continue;
    // The state at flush time decides: an element logged as visible, then hidden and shown again
    // within the window, sends nothing.
    bool visible = node->visibilityState() == VisibilityState::kVisible;
    if (*info->loggedVisibility && !visible) {
      sendVisibilityGraft(logs::VisualElementGraft::HIDE, *info, *node);
      info->loggedVisibility = false;
    } else if (!*info->loggedVisibility && visible) {
      sendVisibilityGraft(logs::VisualElementGraft::SHOW, *info, *node);
      info->loggedVisibility = true;
    }
  }
  scheduled_ = false;
  // Nodes kept alive only by the local events and updates have not expired yet, so their records
  // go at a later flush.
  std::erase_if(infos_, [](const auto& entry) { return entry.second.node.expired(); });
}

// Takes a fresh event id but names the element's original event as parent, and carries the node's
// own change time because the flush comes later than the change.
void DissipatingNvlEventHandler::sendVisibilityGraft(logs::VisualElementGraft::GraftType type,
                                                     const ImpressionInfo& info, const Node& node) {
  logs::ClientVisualElementsProto event;
  *event.mutable_eventid() = ids_.next();
  *event.mutable_parenteventid() = info.eventId;
  logs::VisualElementGraft* graft = event.mutable_grafts()->add_graft();
  graft->set_type(type);
  *graft->mutable_target() = toTreeRef(info);
  graft->set_grafttimeusec(node.lastChangeMicros());
  send(event, node);
}

void DissipatingNvlEventHandler::send(const logs::ClientVisualElementsProto& event, const Node& node) {
  // Fire and forget: a failed send loses this event and nothing else.
  toolkit::Future<void> sent = send_(event, topOf(node).veData().extensions);
  if (sent.valid()) sent.onComplete([](const toolkit::Future<void>&) {});
}

}  // namespace dockui::visualelements
