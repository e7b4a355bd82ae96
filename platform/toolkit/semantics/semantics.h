// platform/toolkit/semantics/semantics.h
//
// Semantics: what a screen reader is told about the screen, built on demand
// from the render tree.
// - SemanticsProperties: label, hint and value; the flags button, link,
//   image, header, live region, slider, mutually exclusive group, focusable
//   and focused; enabled and checked (set or unset); a sort order; a text
//   direction; a tap action and custom actions;
// - Semantics, MergeSemantics, ExcludeSemantics: the components that annotate
//   the tree; Text annotates itself with its text as label. A fully
//   transparent opacity and an offstage child hide their subtree;
// - SemanticsNode: the tree, with a text dump for tests and the actions;
// - SemanticsService::announce: a message for the screen reader, with its
//   text direction, sent to the host.
//
// Rules of the tree:
// - a container (Semantics with container) always forms a node; so does
//   MergeSemantics;
// - other annotations (a Semantics with content, a Text) merge into the
//   nearest node above them, unless that node keeps explicit child nodes
//   (the root, a Semantics with explicitChildNodes); then they form a node;
// - inside MergeSemantics everything merges into its node, containers too;
// - merging joins labels, values and hints with "\n" in tree order,
//   combines flags, takes the first set enabled, checked and text direction,
//   and collects the actions;
// - ExcludeSemantics, and a Semantics with excludeSemantics, hide everything
//   below them (such a Semantics keeps its own annotations);
// - siblings with a sort order are ordered by it among the places they
//   hold; siblings without one keep their places.
//
// Example:
//   show(Semantics::Make({.label = "Close", .button = true, .onTap = close}, icon));
//   BuildSemanticsTree(binding.renderView()).toString();
//   // node
//   //   node label: "Close" flags: button actions: tap
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/rendering/object.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/framework.h"

namespace toolkit {

enum class SemanticsFlag : unsigned {
  kButton = 1u << 0,
  kLink = 1u << 1,
  kImage = 1u << 2,
  kHeader = 1u << 3,
  kLiveRegion = 1u << 4,
  kSlider = 1u << 5,
  kInMutuallyExclusiveGroup = 1u << 6,
  kFocusable = 1u << 7,
  kFocused = 1u << 8,
};

struct CustomSemanticsAction {
  std::string label;
  std::function<void()> action;
};

// What a Semantics component says about its child.
struct SemanticsProperties {
  std::optional<std::string> label{}, hint{}, value{};
  bool button = false, link = false, image = false, header = false, liveRegion = false, slider = false,
       inMutuallyExclusiveGroup = false, focusable = false, focused = false;
  std::optional<bool> enabled{}, checked{};
  // The ordinal sort key among siblings.
  std::optional<double> sortOrder{};
  std::optional<TextDirection> textDirection{};
  std::function<void()> onTap{};
  std::vector<CustomSemanticsAction> customActions{};
  // A node of its own, whatever lies above.
  bool container = false;
  // The annotations below form nodes of their own instead of merging in.
  bool explicitChildNodes = false;
  // Hides the semantics of the child.
  bool excludeSemantics = false;

  bool hasContent() const;
};

// What one render object says about itself.
struct SemanticsConfiguration {
  SemanticsProperties properties;
  bool mergesAllDescendants = false;  // one node for the whole subtree
};

// Implemented by render objects that annotate the semantics tree.
class SemanticsAnnotator {
 public:
  virtual ~SemanticsAnnotator() = default;
  virtual void describeSemanticsConfiguration(SemanticsConfiguration& config) const = 0;
};

class SemanticsNode {
 public:
  int id = 0;  // in tree order, the root 0
  Rect rect;   // in the root's coordinates
  std::string label, hint, value;
  unsigned flags = 0;
  std::optional<bool> enabled, checked;
  std::optional<double> sortOrder;
  std::optional<TextDirection> textDirection;
  std::vector<std::function<void()>> tapActions;
  std::vector<CustomSemanticsAction> customActions;
  std::vector<SemanticsNode> children;

  bool hasFlag(SemanticsFlag flag) const { return (flags & unsigned(flag)) != 0; }
  bool hasTap() const { return !tapActions.empty(); }
  // Runs the tap action(s); false when the node has none.
  bool performTap() const;
  // Runs the custom action labelled `label`; false when there is none.
  bool performCustomAction(std::string_view label) const;
  // The nodes (this one and below, in tree order) labelled exactly `label`.
  std::vector<const SemanticsNode*> findByLabel(std::string_view label) const;
  // One line per node, children indented by two spaces.
  std::string toString() const;

 private:
  void dumpInto(std::string& out, int depth) const;
};

// The semantics tree of everything below `root` (the root node stands for it).
SemanticsNode BuildSemanticsTree(const RenderObject& root);

// ---------------------------------------------------------------- components

class Semantics : public SingleChildRenderObjectComponent {
 public:
  Semantics(SemanticsProperties properties, ComponentRef child, KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)), properties_(std::move(properties)) {}
  static ComponentRef Make(SemanticsProperties properties, ComponentRef child) {
    return std::make_shared<const Semantics>(std::move(properties), std::move(child));
  }
  std::shared_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& renderObject) const override;

 private:
  SemanticsProperties properties_;
};

class MergeSemantics : public SingleChildRenderObjectComponent {
 public:
  explicit MergeSemantics(ComponentRef child, KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
};

class ExcludeSemantics : public SingleChildRenderObjectComponent {
 public:
  explicit ExcludeSemantics(ComponentRef child, bool excluding = true, KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)), excluding_(excluding) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& renderObject) const override;

 private:
  bool excluding_;
};

// ---------------------------------------------------------------- service

class SemanticsService {
 public:
  // The message channel of the app's accessibility messages to its host
  // (standard message codec): {"type": "announce", "data": {"message": text,
  // "textDirection": 0 left-to-right / 1 right-to-left}}.
  static constexpr const char* kChannel = "toolkit/accessibility";
  // Asks the host's screen reader to speak `message`; completes once the host
  // has taken it.
  static Future<void> announce(const std::string& message, TextDirection textDirection);
};

}  // namespace toolkit
