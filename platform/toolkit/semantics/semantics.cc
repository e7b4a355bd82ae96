/*
 * Turns a render tree into a tree of semantics nodes, and offers queries, actions and a text dump
 * on the result. BuildSemanticsTree walks the render objects, and each one's description either
 * opens a new node or merges into a node above it. Siblings are then sorted and the nodes
 * numbered, in that order, so that ids follow the final order. The components at the end feed the
 * walk: they place annotation objects in the render tree, which the walk recognises by their
 * SemanticsAnnotator base. Announcements bypass the tree and go out as channel messages.
 */
#include "platform/toolkit/semantics/semantics.h"

#include <algorithm>
#include <cstdio>

#include "platform/toolkit/channels/message_channel.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/boxes.h"
#include "platform/toolkit/rendering/view.h"

namespace toolkit {

// Decides whether an annotation is worth a node of its own. Empty strings count as absent, but
// enabled, checked and sortOrder count by being set, so enabled = false is content. Visit tests
// container separately, as it is not looked at here.
bool SemanticsProperties::hasContent() const {
  return (label && !label->empty()) || (hint && !hint->empty()) || (value && !value->empty()) || button || link ||
         image || header || liveRegion || slider || inMutuallyExclusiveGroup || focusable || focused || enabled ||
         checked || onTap || !customActions.empty() || sortOrder;
}

// ---------------------------------------------------------------- nodes

bool SemanticsNode::performTap() const {
  // Merging can leave several tap actions on one node. They run in the order they were merged, and
  // the result is false when there were none.
  for (const auto& tap : tapActions) tap();
  return !tapActions.empty();
}

// Runs the first action with this label. True means that the label was found, even if its action
// is empty and nothing ran.
bool SemanticsNode::performCustomAction(std::string_view label) const {
  for (const auto& custom : customActions) {
    if (custom.label == label) {
      if (custom.action) custom.action();
      return true;
    }
  }
  return false;
}

// Searches this node and everything below it, parents before children, for an exact match; a
// merged label such as "Save\nFile" is not found by "Save". The pointers lead into this tree and
// last only as long as its nodes stay in place.
std::vector<const SemanticsNode*> SemanticsNode::findByLabel(std::string_view wanted) const {
  std::vector<const SemanticsNode*> found;
  // A std::function, because a lambda held in auto could not call itself by name.
  std::function<void(const SemanticsNode&)> visit = [&](const SemanticsNode& node) {
    if (node.label == wanted) found.push_back(&node);
    for (const auto& child : node.children) visit(child);
  };
  visit(*this);
  return found;
}

namespace {

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Merged labels are joined by newlines; escaping them keeps the dump at one line per node.
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string FormatNumber(double value) {
  char buffer[32];
  // %g drops trailing zeros, so 1.0 prints as 1 and 2.5 as 2.5.
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// The order of this table is the order in which a dump lists the flags.
constexpr std::pair<SemanticsFlag, const char*> kFlagNames[] = {
    {SemanticsFlag::kButton, "button"},
    {SemanticsFlag::kLink, "link"},
    {SemanticsFlag::kImage, "image"},
    {SemanticsFlag::kHeader, "header"},
    {SemanticsFlag::kLiveRegion, "liveRegion"},
    {SemanticsFlag::kSlider, "slider"},
    {SemanticsFlag::kInMutuallyExclusiveGroup, "inMutuallyExclusiveGroup"},
    {SemanticsFlag::kFocusable, "focusable"},
    {SemanticsFlag::kFocused, "focused"},
};

}  // namespace

// Writes one line per node, indented by two spaces a level, leaving out what is unset. A tappable
// button "OK" at depth 1 gives `  node label: "OK" flags: button actions: tap`. Ids and rectangles
// are not printed.
void SemanticsNode::dumpInto(std::string& out, int depth) const {
  out.append(size_t(depth) * 2, ' ');
  out += "node";
  if (!label.empty()) out += " label: " + Quoted(label);
  if (!value.empty()) out += " value: " + Quoted(value);
  if (!hint.empty()) out += " hint: " + Quoted(hint);
  std::string names;
  for (const auto& [flag, name] : kFlagNames) {
    if (hasFlag(flag)) names += std::string(names.empty() ? "" : ", ") + name;
  }
  if (!names.empty()) out += " flags: " + names;
  if (enabled) out += *enabled ? " enabled" : " disabled";
  if (checked) out += *checked ? " checked" : " unchecked";
  if (hasTap() || !customActions.empty()) {
    std::string actions = hasTap() ? "tap" : "";
    // Custom labels are quoted, which tells a custom action called "tap" from the built-in one.
    for (const auto& custom : customActions) actions += (actions.empty() ? "" : ", ") + Quoted(custom.label);
    out += " actions: " + actions;
  }
  if (sortOrder) out += " sort: " + FormatNumber(*sortOrder);
  if (textDirection) out += *textDirection == TextDirection::kRtl ? " rtl" : " ltr";
  out += '\n';
  for (const auto& child : children) child.dumpInto(out, depth + 1);
}

std::string SemanticsNode::toString() const {
  std::string out;
  dumpInto(out, 0);
  return out;
}

// ---------------------------------------------------------------- building

namespace {

// Skipping empty text avoids stray newlines: "a", "" and "b" join to "a\nb".
void AppendJoined(std::string& into, const std::optional<std::string>& text) {
  if (!text || text->empty()) return;
  if (!into.empty()) into += '\n';
  into += *text;
}

// Adds one annotation to a node that may already hold others: texts are joined, flags and actions
// accumulate. The sort order is not merged; it is set only where a node is created.
void MergeInto(SemanticsNode& node, const SemanticsProperties& p) {
  AppendJoined(node.label, p.label);
  AppendJoined(node.hint, p.hint);
  AppendJoined(node.value, p.value);
  auto set = [&node](bool on, SemanticsFlag flag) {
    if (on) node.flags |= unsigned(flag);
  };
  set(p.button, SemanticsFlag::kButton);
  set(p.link, SemanticsFlag::kLink);
  set(p.image, SemanticsFlag::kImage);
  set(p.header, SemanticsFlag::kHeader);
  set(p.liveRegion, SemanticsFlag::kLiveRegion);
  set(p.slider, SemanticsFlag::kSlider);
  set(p.inMutuallyExclusiveGroup, SemanticsFlag::kInMutuallyExclusiveGroup);
  set(p.focusable, SemanticsFlag::kFocusable);
  set(p.focused, SemanticsFlag::kFocused);
  // For these three the first value set wins, which is the outermost or earliest visited one. An
  // explicit false counts as set, so a later true does not replace it.
  if (!node.enabled) node.enabled = p.enabled;
  if (!node.checked) node.checked = p.checked;
  if (!node.textDirection) node.textDirection = p.textDirection;
  if (p.onTap) node.tapActions.push_back(p.onTap);
  for (const auto& custom : p.customActions) node.customActions.push_back(custom);
}

Rect GlobalRect(const RenderObject& object) {
  if (auto* box = dynamic_cast<const RenderBox*>(&object)) {
    // A box without a size has not been laid out and gets an empty rectangle. Otherwise its paint
    // bounds are mapped to the root, and a rotated box yields the upright rectangle around it.
    return box->hasSize() ? object.getTransformTo(nullptr).transformBounds(box->paintBounds()) : Rect{};
  }
  if (auto* view = dynamic_cast<const RenderView*>(&object)) return Rect::FromOffsetSize({}, view->size());
  return {};
}

// What `object` says of itself; false when its subtree is hidden entirely.
bool DescribeObject(const RenderObject& object, SemanticsConfiguration& config) {
  // The annotator test comes first, so an object that is one is described by its own configuration
  // alone.
  if (auto* annotator = dynamic_cast<const SemanticsAnnotator*>(&object)) {
    annotator->describeSemanticsConfiguration(config);
  } else if (auto* paragraph = dynamic_cast<const RenderParagraph*>(&object)) {
    std::string label = paragraph->span() ? paragraph->span()->toSemanticsLabel() : paragraph->text();
    if (!label.empty()) config.properties.label = std::move(label);
  } else if (auto* opacity = dynamic_cast<const RenderOpacity*>(&object)) {
    // A transparent child is not seen, so it is not read out either.
    if (!(opacity->opacity() > 0)) return false;
  } else if (auto* offstage = dynamic_cast<const RenderOffstage*>(&object)) {
    if (offstage->offstage()) return false;
  }
  return true;
}

// Siblings with a sort order are sorted among the places they hold.
void SortChildren(std::vector<SemanticsNode>& children) {
  // Children without a sort order keep their places. With A at 2, B unsorted and C at 1, the
  // places are 0 and 2, and the result is C, B, A.
  std::vector<size_t> places;
  std::vector<SemanticsNode> keyed;
  for (size_t i = 0; i < children.size(); ++i) {
    if (children[i].sortOrder) {
      places.push_back(i);
      keyed.push_back(std::move(children[i]));
    }
  }
  // The sort is stable, so equal sort orders keep the order of the walk.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const SemanticsNode& a, const SemanticsNode& b) { return *a.sortOrder < *b.sortOrder; });
  for (size_t k = 0; k < places.size(); ++k) children[places[k]] = std::move(keyed[k]);
  for (auto& child : children) SortChildren(child.children);
}

// `parent` is the nearest node above; `absorbs` whether annotations below
// it merge into it; `merging` the MergeSemantics node everything goes into.
void Visit(const RenderObject& object, SemanticsNode& parent, bool absorbs, SemanticsNode* merging) {
  // A button annotation above the text "OK" opens a node, and the text then merges into it as its
  // label. Under a merging node even containers are folded in; under a node that merely absorbs, a
  // container still gets its own.
  SemanticsConfiguration config;
  if (!DescribeObject(object, config)) return;
  SemanticsNode* into = &parent;
  if (merging) {
    MergeInto(*merging, config.properties);
  } else if (config.properties.container || config.mergesAllDescendants ||
             (config.properties.hasContent() && !absorbs)) {
    SemanticsNode node;
    node.rect = GlobalRect(object);
    node.sortOrder = config.properties.sortOrder;
    MergeInto(node, config.properties);
    parent.children.push_back(std::move(node));
    // Taken only after the push, which may move the vector's elements.
    into = &parent.children.back();
    // absorbs and merging are passed by value, so changing them here affects this subtree and not
    // the siblings.
    absorbs = !config.properties.explicitChildNodes;
    if (config.mergesAllDescendants) merging = into;
  } else if (config.properties.hasContent()) {
    MergeInto(parent, config.properties);
  } else if (config.properties.explicitChildNodes) {
    // No node is opened for this object, but content below it now gets nodes of its own under the
    // same parent.
    absorbs = false;
  }
  // Comes after the merge: the object's own properties are kept and only its descendants are left
  // out.
  if (config.properties.excludeSemantics) return;
  // `into` stays valid: below, only its own children grow.
  object.visitChildren([&](RenderObject& child) { Visit(child, *into, absorbs, merging); });
}

// Numbers a parent before its children and finishes one child's subtree before the next, starting
// from the root's 0.
void Number(SemanticsNode& node, int& next) {
  node.id = next++;
  for (auto& child : node.children) Number(child, next);
}

}  // namespace

// Returns a root node in any case; if the root object is hidden, it has a rectangle but no
// children.
SemanticsNode BuildSemanticsTree(const RenderObject& root) {
  // The root node keeps explicit child nodes.
  SemanticsNode tree;
  tree.rect = GlobalRect(root);
  SemanticsConfiguration config;
  if (DescribeObject(root, config)) {
    tree.sortOrder = config.properties.sortOrder;
    MergeInto(tree, config.properties);
    SemanticsNode* merging = config.mergesAllDescendants ? &tree : nullptr;
    if (!config.properties.excludeSemantics) {
      // Passing false for absorbs gives content below the root its own nodes, unless the root
      // merges all descendants.
      root.visitChildren([&](RenderObject& child) { Visit(child, tree, false, merging); });
    }
  }
  SortChildren(tree.children);
  int next = 0;
  Number(tree, next);
  return tree;
}

// ---------------------------------------------------------------- components

namespace {

// Carries a configuration for the walk to read. A replaced configuration therefore shows in the
// next tree that is built.
class RenderSemanticsAnnotations final : public RenderProxyBox, public SemanticsAnnotator {
 public:
  explicit RenderSemanticsAnnotations(SemanticsConfiguration config) : config_(std::move(config)) {}
  void setConfiguration(SemanticsConfiguration config) { config_ = std::move(config); }
  // Overwrites the caller's configuration as a whole instead of adding to it.
  void describeSemanticsConfiguration(SemanticsConfiguration& config) const override { config = config_; }
  void debugDescribe(std::vector<std::string>& properties) const override {
    RenderProxyBox::debugDescribe(properties);
    if (config_.properties.label) properties.push_back("label: " + *config_.properties.label);
    if (config_.properties.container) properties.push_back("container");
    if (config_.mergesAllDescendants) properties.push_back("merging");
    if (config_.properties.excludeSemantics) properties.push_back("excluding");
  }

 private:
  SemanticsConfiguration config_;
};

}  // namespace

namespace {
SemanticsConfiguration Annotating(SemanticsProperties properties) {
  SemanticsConfiguration config;
  config.properties = std::move(properties);
  return config;
}
}  // namespace

std::shared_ptr<RenderObject> Semantics::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderSemanticsAnnotations>(Annotating(properties_));
}

void Semantics::updateRenderObject(BuildContext&, RenderObject& renderObject) const {
  // The cast relies on the object being the one that createRenderObject made for this component.
  static_cast<RenderSemanticsAnnotations&>(renderObject).setConfiguration(Annotating(properties_));
}

std::shared_ptr<RenderObject> MergeSemantics::createRenderObject(BuildContext&) const {
  SemanticsConfiguration config;
  config.mergesAllDescendants = true;
  return std::make_shared<RenderSemanticsAnnotations>(std::move(config));
}

namespace {
// With false the configuration has no content, so Visit opens no node and passes straight through
// to the children.
SemanticsConfiguration Excluding(bool excluding) { return Annotating({.excludeSemantics = excluding}); }
}  // namespace

std::shared_ptr<RenderObject> ExcludeSemantics::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderSemanticsAnnotations>(Excluding(excluding_));
}

void ExcludeSemantics::updateRenderObject(BuildContext&, RenderObject& renderObject) const {
  static_cast<RenderSemanticsAnnotations&>(renderObject).setConfiguration(Excluding(excluding_));
}

// ---------------------------------------------------------------- service

Future<void> SemanticsService::announce(const std::string& message, TextDirection textDirection) {
  BasicMessageChannel<StandardMessageCodec> channel(kChannel);
  // The direction travels as a number, 1 for right to left and 0 for left to right. The reply is
  // dropped below, so the future only tells that the send has completed.
  EncodableMap data{{"message", message}, {"textDirection", textDirection == TextDirection::kRtl ? 1 : 0}};
  return channel.send(EncodableMap{{"type", "announce"}, {"data", std::move(data)}}).then([](const EncodableValue&) {});
}

}  // namespace toolkit
