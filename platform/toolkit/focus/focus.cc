/*
 * Keeps a tree of focus nodes linked by raw pointers, with the primary focus held by the manager
 * that the root scope points to. A request climbs to that manager, which moves the primary focus,
 * updates what the scopes above remember and queues both paths for a microtask of notifications. A
 * node that leaves or moves is first cleared from the scopes above it, while the old parent links
 * still stand. The region components hang their node under the nearest marker above and listen to
 * it, to report changes and rebuild.
 */
#include "platform/toolkit/focus/focus.h"

#include <algorithm>

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/foundation/error_hook.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/semantics/semantics.h"

namespace toolkit {

// ---------------------------------------------------------------- nodes

FocusNode::FocusNode(std::string debugLabel, bool canRequestFocus)
    : debugLabel_(std::move(debugLabel)), canRequestFocus_(canRequestFocus) {}

// The manager forgets the node while the parent links still stand, since the fallback and the
// scopes to clear are found through them. That step can queue this very node, so it is taken off
// the queue afterwards; otherwise the microtask would reach a dead pointer.
FocusNode::~FocusNode() {
  if (FocusManager* manager = managerOf()) {
    FocusScopeNode* scope = enclosingScope();
    manager->forget(*this, scope ? static_cast<FocusNode*>(scope) : &manager->rootScope());
  }
  if (queuedIn_) std::erase(queuedIn_->changed_, this);
  if (parent_) std::erase(parent_->children_, this);
  for (FocusNode* child : children_) child->parent_ = nullptr;
}

// Only the root scope carries a manager pointer, so the answer is found by climbing to the top. A
// detached subtree yields null, and its focus requests are ignored.
FocusManager* FocusNode::managerOf() const {
  const FocusNode* top = this;
  while (top->parent_) top = top->parent_;
  return top->manager_;
}

FocusScopeNode* FocusNode::enclosingScope() const {
  for (FocusNode* node = parent_; node; node = node->parent_) {
    if (node->isScope()) return static_cast<FocusScopeNode*>(node);
  }
  return nullptr;
}

bool FocusNode::attached() const { return managerOf() != nullptr; }

bool FocusNode::isAncestorOf(const FocusNode* node) const {
  for (const FocusNode* n = node ? node->parent_ : nullptr; n; n = n->parent_) {
    if (n == this) return true;
  }
  return false;
}

bool FocusNode::hasPrimaryFocus() const {
  FocusManager* manager = managerOf();
  return manager && manager->primary_ == this;
}

bool FocusNode::hasFocus() const {
  FocusManager* manager = managerOf();
  return manager && (manager->primary_ == this || isAncestorOf(manager->primary_));
}

void FocusNode::setCanRequestFocus(bool value) {
  if (value == canRequestFocus_) return;
  canRequestFocus_ = value;
  // This also takes the focus from a node further down, as unfocus() tests the whole path.
  // Switching back on does not restore it.
  if (!value) unfocus();
}

void FocusNode::requestFocus() {
  if (!canRequestFocus_) return;
  if (FocusManager* manager = managerOf()) manager->setPrimary(this);
}

void FocusScopeNode::requestFocus() {
  if (!canRequestFocus()) return;
  FocusNode* remembered = focusedChild_;
  // A node switched off while it lacked the focus stays remembered, so it is tested again here. A
  // remembered nested scope repeats the step, passing the request further down.
  if (remembered && isAncestorOf(remembered) && remembered->canRequestFocus()) {
    remembered->requestFocus();
  } else {
    FocusNode::requestFocus();
  }
}

void FocusNode::unfocus() {
  FocusManager* manager = managerOf();
  if (!manager || !hasFocus()) return;
  FocusScopeNode* scope = enclosingScope();
  // The scopes from here up forget the nodes of this subtree; the focus goes
  // to the enclosing scope itself (the root scope keeps it when it is this).
  FocusNode* target = scope ? static_cast<FocusNode*>(scope) : this;
  manager->forget(*this, target);
  if (isScope()) static_cast<FocusScopeNode*>(this)->focusedChild_ = nullptr;
}

void FocusNode::reparent(FocusNode* parent) {
  if (parent == parent_) return;
  // Either case would close a loop in the parent links, and the climb in managerOf() would never
  // end. A null parent passes, as isAncestorOf() returns false for it.
  if (parent == this || isAncestorOf(parent)) throw ArgumentError("A focus node cannot go below itself");
  if (manager_) throw ArgumentError("The root focus scope has no parent");
  FocusManager* oldManager = managerOf();
  FocusManager* newManager = parent ? parent->managerOf() : nullptr;
  bool keepsFocus = oldManager && oldManager == newManager && hasFocus();
  if (oldManager && !keepsFocus) {
    FocusScopeNode* scope = enclosingScope();
    oldManager->forget(*this, scope ? static_cast<FocusNode*>(scope) : &oldManager->rootScope());
  } else if (keepsFocus) {
    // The old scopes forget this subtree; the new ones learn it below. The
    // nodes of the old path are told they lost the focus, those of the new
    // one that they gained it.
    FocusNode* primary = oldManager->primary_;
    // Queued before the links change, because markChanged() finds the old path by following them.
    oldManager->markChanged(primary, nullptr);
    FocusManager::ForgetInScopesAbove(*this);
    if (parent_) std::erase(parent_->children_, this);
    parent_ = parent;
    parent_->children_.push_back(this);
    // The primary focus is already this node, so setPrimary() only records it in the new scopes
    // and queues nothing; the call after it queues the new path.
    oldManager->setPrimary(primary);
    oldManager->markChanged(nullptr, primary);
    return;
  }
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
}

std::string FocusNode::toString() const {
  std::string out = isScope() ? "FocusScopeNode" : "FocusNode";
  if (!debugLabel_.empty()) out += "(" + debugLabel_ + ")";
  if (hasPrimaryFocus()) {
    out += " PRIMARY FOCUS";
  } else if (hasFocus()) {
    out += " IN FOCUS PATH";
  }
  return out;
}

// ---------------------------------------------------------------- manager

FocusManager::FocusManager() : rootScope_(std::make_unique<FocusScopeNode>("Root Focus Scope")) {
  rootScope_->manager_ = this;
  // The root scope holds the focus from the start, so it counts as told. Otherwise its first turn
  // in the queue could report a gain that never happened.
  rootScope_->notifiedFocus_ = true;
  primary_ = rootScope_.get();
}

FocusManager::~FocusManager() {
  // Nodes can outlive the manager, so their links to it are cut. With its manager pointer cleared
  // too, the root scope's own destructor does not call back into this object.
  for (FocusNode* node : changed_) node->queuedIn_ = nullptr;
  rootScope_->manager_ = nullptr;
  for (FocusNode* child : rootScope_->children_) child->parent_ = nullptr;
  rootScope_->children_.clear();
  changed_.clear();
}

FocusManager& FocusManager::instance() { return Isolate::Current().attachment<FocusManager>(); }

void FocusManager::setPrimary(FocusNode* node) {
  FocusNode* old = primary_;
  primary_ = node;
  // Each scope remembers the next scope down on the path, and the innermost one the node itself.
  // For root > scope A > plain node > leaf, focusing leaf makes A remember leaf and the root
  // remember A.
  FocusNode* below = node;
  for (FocusNode* ancestor = node->parent_; ancestor; ancestor = ancestor->parent_) {
    if (!ancestor->isScope()) continue;
    static_cast<FocusScopeNode*>(ancestor)->focusedChild_ = below;
    below = ancestor;
  }
  if (old != node) markChanged(old, node);
}

void FocusManager::ForgetInScopesAbove(FocusNode& node) {
  for (FocusNode* ancestor = node.parent_; ancestor; ancestor = ancestor->parent_) {
    if (!ancestor->isScope()) continue;
    auto* scope = static_cast<FocusScopeNode*>(ancestor);
    if (scope->focusedChild_ == &node || node.isAncestorOf(scope->focusedChild_)) scope->focusedChild_ = nullptr;
  }
}

void FocusManager::forget(FocusNode& node, FocusNode* fallback) {
  ForgetInScopesAbove(node);
  if (primary_ == &node || node.isAncestorOf(primary_)) {
    FocusNode* old = primary_;
    // Set directly and not through setPrimary(), so no scope starts to remember the fallback. When
    // leaf leaves scope A, A remembers nothing while the root still remembers A.
    primary_ = fallback;
    markChanged(old, fallback);
  }
}

void FocusManager::markChanged(FocusNode* from, FocusNode* to) {
  // Losers first, then gainers, each from the innermost node out; the nodes
  // on both paths keep their focus and are skipped when told.
  auto queue = [this](FocusNode* node) {
    // A waiting node keeps its first place, so one shared by both paths is listed once.
    if (node->queuedIn_ == this) return;
    node->queuedIn_ = this;
    changed_.push_back(node);
  };
  for (FocusNode* node = from; node; node = node->parent_) queue(node);
  for (FocusNode* node = to; node; node = node->parent_) queue(node);
  if (notifyScheduled_) return;
  notifyScheduled_ = true;
  ScheduleMicrotask([this] { notifyChanges(); });
}

void FocusManager::notifyChanges() {
  // Reset before the loop, so that a change made by a listener can schedule another microtask.
  // This loop also picks up what listeners add.
  notifyScheduled_ = false;
  // A node destroyed meanwhile takes itself off the list (see ~FocusNode).
  while (!changed_.empty()) {
    FocusNode* node = changed_.front();
    changed_.erase(changed_.begin());
    // Cleared before the listeners run, so the node can be queued again by a change they make.
    node->queuedIn_ = nullptr;
    bool now = node->hasFocus();
    if (now == node->notifiedFocus_) continue;
    node->notifiedFocus_ = now;
    try {
      node->notifyListeners();
    } catch (...) {
      ReportCurrentToolkitError("widgets library", "while telling " + node->toString() + " of a focus change");
    }
  }
}

// ---------------------------------------------------------------- components

namespace {

// Makes the node of a region known to the regions below it.
class FocusMarker : public InheritedComponent {
 public:
  FocusMarker(FocusNode* node, ComponentRef child) : InheritedComponent(std::move(child)), node_(node) {}
  FocusNode* node() const { return node_; }
  // The regions below have to hear of a different node, since they move their own under it in
  // didChangeDependencies().
  bool updateShouldNotify(const InheritedComponent& old) const override {
    return static_cast<const FocusMarker&>(old).node_ != node_;
  }

 private:
  FocusNode* node_;
};

class FocusState : public StateOf<Focus> {
 public:
  void initState() override {
    listener_ = MakeListener([this] { focusChanged(); });
    takeNode();
  }

  void didChangeDependencies() override {
    const FocusMarker* marker = context().dependOnInheritedComponentOfExactType<FocusMarker>();
    FocusNode* parent = marker ? marker->node() : &FocusManager::instance().rootScope();
    node_->reparent(parent);
    if (component().args().autofocus && !autofocused_) {
      // Set even when the scope already remembers a node, so a later dependency change cannot take
      // the focus by surprise.
      autofocused_ = true;
      FocusScopeNode* scope = node_->enclosingScope();
      if (scope && !scope->focusedChild()) node_->requestFocus();
    }
  }

  void didUpdateComponent(const Component& oldComponent) override {
    const auto& old = static_cast<const Focus&>(oldComponent).args();
    const auto& now = component().args();
    if (old.focusNode != now.focusNode) {
      // Read before the release, which detaches the old node and clears its parent. A focus held
      // by the old node falls to the enclosing scope and is not passed to the new one.
      FocusNode* parent = node_->parent();
      releaseNode();
      takeNode();
      node_->reparent(parent);
    } else if (now.canRequestFocus) {
      node_->setCanRequestFocus(*now.canRequestFocus);
    }
  }

  void dispose() override { releaseNode(); }

  ComponentRef build(BuildContext&) override {
    ComponentRef marked = std::make_shared<const FocusMarker>(node_.get(), component().args().child);
    if (!component().args().includeSemantics) return marked;
    return Semantics::Make({.focusable = node_->canRequestFocus(), .focused = node_->hasFocus()}, marked);
  }

 private:
  void takeNode() {
    const auto& args = component().args();
    node_ = args.focusNode ? args.focusNode : component().makeNode();
    if (component().isScope() && !node_->isScope()) throw ArgumentError("A focus scope needs a FocusScopeNode");
    if (args.canRequestFocus) node_->setCanRequestFocus(*args.canRequestFocus);
    node_->addListener(listener_);
    hadFocus_ = node_->hasFocus();
  }

  void releaseNode() {
    // The listener goes first, so the loss of focus caused by detaching is not reported to this
    // region. A node supplied by the caller may live on after the reset.
    node_->removeListener(listener_);
    node_->reparent(nullptr);
    node_.reset();
  }

  void focusChanged() {
    bool now = node_->hasFocus();
    if (now == hadFocus_) return;
    hadFocus_ = now;
    if (component().args().onFocusChange) component().args().onFocusChange(now);
    // The callback above may have removed this region, hence the test. The rebuild refreshes the
    // focused flag in the semantics.
    if (mounted()) setState();
  }

  std::shared_ptr<FocusNode> node_;
  ListenerRef listener_;
  bool hadFocus_ = false;
  bool autofocused_ = false;
};

}  // namespace

std::unique_ptr<State> Focus::createState() const { return std::make_unique<FocusState>(); }

std::shared_ptr<FocusNode> Focus::makeNode() const { return std::make_shared<FocusNode>(args_.debugLabel); }

std::shared_ptr<FocusNode> FocusScope::makeNode() const { return std::make_shared<FocusScopeNode>(args().debugLabel); }

FocusNode* Focus::MaybeOf(BuildContext& context) {
  const FocusMarker* marker = context.dependOnInheritedComponentOfExactType<FocusMarker>();
  return marker ? marker->node() : nullptr;
}

// The nearest region may be a plain one, in which case the scope is looked up through its node's
// parents.
FocusScopeNode& FocusScope::Of(BuildContext& context) {
  FocusNode* node = Focus::MaybeOf(context);
  if (node && node->isScope()) return *static_cast<FocusScopeNode*>(node);
  FocusScopeNode* scope = node ? node->enclosingScope() : nullptr;
  return scope ? *scope : FocusManager::instance().rootScope();
}

}  // namespace toolkit
