// platform/toolkit/focus/focus.h
//
// Keyboard focus.
// - FocusNode: a place in the focus tree. It has the focus when it or a node
//   below it holds the primary focus (the one node that keys go to). A node
//   that cannot request focus ignores requests, and gives the focus up when
//   it is switched off while holding it;
// - FocusScopeNode: a node that groups the nodes below it and remembers which
//   of them was focused last; asked for focus, it hands the request to that
//   one (itself, when there is none);
// - FocusManager: one per isolate, with the root scope and the primary focus.
//   A change of focus takes effect at once; the nodes whose focus changed are
//   told in a microtask, the nodes that lost it first (innermost first), then
//   those that gained it (innermost first); a node whose focus changed and
//   changed back in between is not told;
// - Focus and FocusScope: the components that put a node (their own, or one
//   given) into the tree under the nearest one above; with autofocus a node
//   asks for focus when it is first shown and nothing in its scope has it; a
//   region also joins the semantics tree (focusable, focused) unless told not
//   to, and reports its focus changes.
//
// Unfocusing a node moves the primary focus to its enclosing scope; a node
// (or scope) that does not hold the focus is left as it is.
//
// Example:
//   auto node = std::make_shared<toolkit::FocusNode>("field");
//   Make<toolkit::Focus>(toolkit::Focus::Args{.child = field, .focusNode = node,
//                        .onFocusChange = [](bool focused) { ... }});
//   node->requestFocus();   // node->hasPrimaryFocus() at once; callbacks in a microtask
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/widgets/framework.h"

namespace toolkit {

class FocusScopeNode;
class FocusManager;

class FocusNode : public ChangeNotifier {
 public:
  explicit FocusNode(std::string debugLabel = {}, bool canRequestFocus = true);
  // Leaves the tree (giving up the focus it holds); the nodes below are
  // left without a parent.
  ~FocusNode() override;

  const std::string& debugLabel() const { return debugLabel_; }
  virtual bool isScope() const { return false; }
  FocusNode* parent() const { return parent_; }
  const std::vector<FocusNode*>& children() const { return children_; }
  // The nearest scope above this node (not itself).
  FocusScopeNode* enclosingScope() const;
  // Whether the node is below the root scope of the current focus manager.
  bool attached() const;

  bool canRequestFocus() const { return canRequestFocus_; }
  void setCanRequestFocus(bool value);
  bool hasFocus() const;
  bool hasPrimaryFocus() const;

  // Asks for the primary focus; ignored when the node cannot request focus
  // or is not in the tree.
  virtual void requestFocus();
  // Gives the focus up to the enclosing scope; nothing when the node does
  // not have the focus.
  void unfocus();

  // Puts this node (with the nodes below it) under `parent`; null takes it
  // out of the tree, giving up the focus it holds.
  void reparent(FocusNode* parent);

  std::string toString() const;

 protected:
  friend class FocusManager;
  friend class FocusScopeNode;
  bool isAncestorOf(const FocusNode* node) const;

 private:
  FocusManager* managerOf() const;

  std::string debugLabel_;
  bool canRequestFocus_;
  FocusNode* parent_ = nullptr;
  std::vector<FocusNode*> children_;
  FocusManager* manager_ = nullptr;   // on the root scope only
  FocusManager* queuedIn_ = nullptr;  // the manager that is to tell this node of a change
  bool notifiedFocus_ = false;        // hasFocus() as the listeners last heard it
};

class FocusScopeNode : public FocusNode {
 public:
  using FocusNode::FocusNode;
  bool isScope() const override { return true; }
  // The node below this scope that was focused last (a nested scope stands
  // for the nodes inside it); none when nothing here had the focus.
  FocusNode* focusedChild() const { return focusedChild_; }
  void requestFocus() override;

 private:
  friend class FocusManager;
  friend class FocusNode;
  FocusNode* focusedChild_ = nullptr;
};

class FocusManager {
 public:
  FocusManager();
  ~FocusManager();
  FocusManager(const FocusManager&) = delete;
  FocusManager& operator=(const FocusManager&) = delete;

  // The manager of the current isolate.
  static FocusManager& instance();

  FocusScopeNode& rootScope() { return *rootScope_; }
  // The node holding the primary focus (the root scope when nothing else does).
  FocusNode* primaryFocus() const { return primary_; }

 private:
  friend class FocusNode;
  friend class FocusScopeNode;
  // Gives the primary focus to `node` and remembers it in its scopes.
  void setPrimary(FocusNode* node);
  // `node` (with its subtree) leaves the tree or the manager: the focus it
  // holds goes to `fallback`.
  void forget(FocusNode& node, FocusNode* fallback);
  // The scopes above `node` forget the nodes of its subtree.
  static void ForgetInScopesAbove(FocusNode& node);
  void markChanged(FocusNode* from, FocusNode* to);
  void notifyChanges();

  std::unique_ptr<FocusScopeNode> rootScope_;
  FocusNode* primary_ = nullptr;
  std::vector<FocusNode*> changed_;
  bool notifyScheduled_ = false;
};

// ---------------------------------------------------------------- components

// Focus: a focus region around `child`.
class Focus : public StatefulComponent {
 public:
  struct Args {
    ComponentRef child{};
    // The node shown here, kept by the caller; without one the region makes
    // and owns its own.
    std::shared_ptr<FocusNode> focusNode{};
    bool autofocus = false;
    std::function<void(bool hasFocus)> onFocusChange{};
    std::optional<bool> canRequestFocus{};
    bool includeSemantics = true;
    std::string debugLabel{};
    KeyRef key{};
  };
  explicit Focus(Args args) : StatefulComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const Focus>(std::move(args)); }
  std::unique_ptr<State> createState() const override;
  const Args& args() const { return args_; }

  // The node of the nearest region or scope above `context`; null without one.
  static FocusNode* MaybeOf(BuildContext& context);
  // The node of a region that is given none.
  virtual std::shared_ptr<FocusNode> makeNode() const;
  virtual bool isScope() const { return false; }

 private:
  Args args_;
};

// FocusScope: a region whose node is a scope.
class FocusScope : public Focus {
 public:
  using Focus::Focus;
  static ComponentRef Make(Args args) { return std::make_shared<const FocusScope>(std::move(args)); }
  // The nearest scope above `context` (the root scope without one).
  static FocusScopeNode& Of(BuildContext& context);
  // A node given to a scope must be a FocusScopeNode (else an ArgumentError).
  std::shared_ptr<FocusNode> makeNode() const override;
  bool isScope() const override { return true; }
};

}  // namespace toolkit
