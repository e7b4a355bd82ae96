/*
 * Decides when an element gets a node and passes each report to the handlers. A NodeManager holds
 * raw pointers to its parent and children; showing it records a node once the parent has one, then
 * the visible children waiting below. VELoggingService sets a node's state and time before it
 * calls the handlers, so they read the new values from the node itself. A detach goes the other
 * way, children before parent, and leaves each detached manager without a node and with unknown
 * visibility.
 */
#include "dockui/visualelements/logging_service.h"

#include <algorithm>
#include <set>

#include "absl/strings/str_cat.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::visualelements {

int64_t wallNowMicros() { return toolkit::Isolate::Current().clock()->wallMicros(); }

Node::Node(VEData veData, std::shared_ptr<Node> parent, int64_t creationMicros)
    : veData_(std::move(veData)), parent_(std::move(parent)), creationMicros_(creationMicros) {
  // A top node has no root of its own, so its direct children take the parent itself. With A above
  // B above C, B gets A from parent_, and C gets A from B's root_.
  if (parent_) root_ = parent_->root_ ? parent_->root_ : parent_;
  // Once an element asks for deduplication, every node below it is deduplicated.
  dedupe_ = veData_.extensions.contains(*dedupeKeyExtension()) || (parent_ && parent_->dedupe_);
}

// ---------------------------------------------------------------- console

namespace {

const char* stateName(VisibilityState state) {
  switch (state) {
    case VisibilityState::kVisible: return "visible";
    case VisibilityState::kHidden: return "hidden";
    case VisibilityState::kDisposed: return "disposed";
  }
  return "?";
}

}  // namespace

void ConsoleEventHandler::onImpression(const NodeRef& node) {
  log_(absl::StrCat("VE impression: ", node->veData().veType.name(), " ", stateName(node->visibilityState())));
}

std::optional<ClientEventIdMessage> ConsoleEventHandler::onInteraction(const NodeRef& node,
                                                                       const Interaction& interaction) {
  log_(absl::StrCat("VE interaction: ", node->veData().veType.name(), " action ",
                    static_cast<int>(interaction.userAction())));
  return std::nullopt;
}

void ConsoleEventHandler::onVisibilityUpdate(const NodeRef& node) {
  log_(absl::StrCat("VE visibility: ", node->veData().veType.name(), " ", stateName(node->visibilityState())));
}

// ---------------------------------------------------------------- service

VELoggingService::VELoggingService(std::vector<std::unique_ptr<EventHandler>> handlers)
    : handlers_(std::move(handlers)) {
  // Keyed by concrete class, as is the map logInteraction() returns, where a second handler of one
  // class would overwrite the first one's answer.
  std::set<std::type_index> classes;
  for (const auto& handler : handlers_) {
    if (handler == nullptr) throw toolkit::ArgumentError("Must not be null", "handlers");
    const EventHandler& h = *handler;
    if (!classes.insert(std::type_index(typeid(h))).second) {
      throw toolkit::ArgumentError("Multiple EventHandlers of the same type were added to a single VELoggingService.");
    }
  }
}

NodeRef VELoggingService::impress(const VEData& veData, int64_t creationMicros, const NodeRef& parent, bool visible) {
  // Node's constructor is private and open to this class as a friend; std::make_shared could not
  // reach it.
  NodeRef node(new Node(veData, parent, creationMicros));
  node->state_ = visible ? VisibilityState::kVisible : VisibilityState::kHidden;
  node->lastChangeMicros_ = wallNowMicros();
  for (const auto& handler : handlers_) handler->onImpression(node);
  return node;
}

InteractionEventIds VELoggingService::logInteraction(const NodeRef& node, const Interaction& interaction) {
  InteractionEventIds ids;
  // Without a node no handler is called and the map is empty; otherwise it has an entry for each
  // handler, even one that gave no event id.
  if (node == nullptr) return ids;
  for (const auto& handler : handlers_) {
    const EventHandler& h = *handler;
    ids[std::type_index(typeid(h))] = handler->onInteraction(node, interaction);
  }
  return ids;
}

// The change time stamped here is the time a SHOW or HIDE graft reports.
void VELoggingService::setVisibility(const NodeRef& node, bool visible) {
  node->state_ = visible ? VisibilityState::kVisible : VisibilityState::kHidden;
  node->lastChangeMicros_ = wallNowMicros();
  for (const auto& handler : handlers_) handler->onVisibilityUpdate(node);
}

void VELoggingService::dispose(const NodeRef& node) {
  // Handlers get disposal through the same callback as a show or hide and can tell it only by this
  // state.
  node->state_ = VisibilityState::kDisposed;
  node->lastChangeMicros_ = wallNowMicros();
  for (const auto& handler : handlers_) handler->onVisibilityUpdate(node);
}

// ---------------------------------------------------------------- manager

NodeManager::NodeManager(std::shared_ptr<VELoggingService> service, VEData veData, NodeManager* parent,
                         RefreshCallback refresh)
    : service_(std::move(service)),
      veData_(std::move(veData)),
      parent_(parent),
      creationMicros_(wallNowMicros()),
      refresh_(std::move(refresh)) {
  if (parent_) parent_->children_.push_back(this);
}

NodeManager::~NodeManager() {
  // Runs while children_ is still filled, so recorded children are detached too. The refresh
  // callback may therefore be called during destruction.
  if (!disposed_) dispose();
  // Children outliving their parent lose it rather than point at freed memory.
  for (NodeManager* child : children_) child->parent_ = nullptr;
}

void NodeManager::setVisibility(bool visible) {
  Visibility next = visible ? Visibility::kVisible : Visibility::kHidden;
  // A repeated value is not reported again. The first call gets through even for false, because
  // visibility_ starts as kUnknown.
  if (next == visibility_) return;
  visibility_ = next;
  if (node_ == nullptr) {
    // Hiding an element that has no node is only remembered, since mayImpress() asks for kVisible.
    maybeImpressNode();
    return;
  }
  service_->setVisibility(node_, visible);
}

bool NodeManager::mayImpress() const {
  return node_ == nullptr && visibility_ == Visibility::kVisible && (parent_ == nullptr || parent_->node_ != nullptr);
}

void NodeManager::maybeImpressNode() {
  if (mayImpress()) impressNode();
}

void NodeManager::impressNode() {
  // node_ must be set before the children are walked, because their mayImpress() looks at it. If a
  // child is shown first, nothing is recorded; showing the parent then records the parent and,
  // from the loop below, the child.
  node_ = service_->impress(veData_, creationMicros_, parent_ ? parent_->node_ : nullptr,
                            visibility_ == Visibility::kVisible);
  // Copy: recording a child never changes this set, but stay safe against it.
  std::vector<NodeManager*> children = children_;
  for (NodeManager* child : children) {
    if (child->mayImpress()) child->impressNode();
  }
}

void NodeManager::forceImpression() {
  if (node_ != nullptr) return;
  if (parent_) parent_->forceImpression();
  impressNode();
}

std::optional<InteractionEventIds> NodeManager::logInteraction(
    logs::UserAction userAction, std::optional<logs::CardinalDirection> cardinalDirection,
    const std::vector<ExtensionEntry>& extensions) {
  Interaction interaction(userAction, cardinalDirection, ExtensionDictionary::fromEntries(extensions),
                          absl::FromUnixMicros(wallNowMicros()));
  // The interaction needs a node to refer to, so even an element that was never shown is recorded
  // here, with its state as hidden.
  forceImpression();
  return service_->logInteraction(node_, interaction);
}

void NodeManager::detachNode() {
  // Recording requires a recorded parent, so without a node here there is none below to detach.
  // Visibility stays as it was set.
  if (node_ == nullptr) return;
  // The copy keeps the loop valid if a child's refresh callback changes children_.
  std::vector<NodeManager*> children = children_;
  for (NodeManager* child : children) child->detachNode();
  service_->dispose(node_);
  // Back to unknown, so that the next setVisibility() is not dropped as a repeat, even with the
  // same value as before.
  visibility_ = Visibility::kUnknown;
  if (refresh_) refresh_();
  node_ = nullptr;
}

void NodeManager::updateDataAndResetVisibility(VEData veData) {
  detachNode();
  // A node keeps its own copy of the data it was recorded with, so new data is reported only with
  // the next impression.
  veData_ = std::move(veData);
}

void NodeManager::leaveParent() {
  if (parent_ == nullptr) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  parent_ = nullptr;
}

void NodeManager::updateParentManagerAndResetVisibility(NodeManager* parent) {
  // Detaching comes first, so the disposal is reported while the old parent link still stands.
  // Nothing is recorded under the new parent here.
  detachNode();
  leaveParent();
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
}

void NodeManager::dispose() {
  if (disposed_) return;
  detachNode();
  leaveParent();
  // Makes a second call do nothing, including the one from the destructor. Children stay in
  // children_ until the destructor clears their parent pointers.
  disposed_ = true;
}

}  // namespace dockui::visualelements
