// dockui/elements/renderer/element_renderer.h
//
// The element renderer: server-sent Element trees into view trees laid out by
// the flexbox views.
// - BrackleContext: the screen's collaborators (command resolver, data store,
//   properties converter, template provider) above a converted tree; its
//   dependents rebuild only when a collaborator differs by value.
// - PropertiesConverter: the host's handlers of element properties the
//   renderer does not interpret itself, by property field number (plain
//   handlers, and gesture handlers that take over the element's tap and long
//   press). ActionCollector: the callbacks plain handlers attach to an
//   element's own tap and long press.
// - convertVSElementBytes / convertVSElement / convertInternal: an element
//   becomes a component view (expanded at run time by the transform engine)
//   or an intrinsic view (its layout node wrapped in its style, accessibility,
//   commands and property handlers).
//
// Example:
//   auto scope = std::make_shared<BrackleScope>(...);
//   ComponentRef screen = Make<BrackleContext>(scope, convertVSElementBytes(bytes));
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "dockui/elements/callback.h"
#include "dockui/elements/commands/command_resolver.h"
#include "dockui/elements/data/data_store.h"
#include "dockui/elements/yoga/yoga_views.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/widgets/framework.h"
#include "vistreo/elements/element.pb.h"
#include "vistreo/elements/style_properties.pb.h"

namespace dockui::elements {

inline constexpr const char* kUnknownTypeText = "Brackle: unknown type!";

using Action = Callback<void()>;

// The callbacks without arguments that property handlers attach to an
// element's tap and long press, in insertion order without duplicates.
class ActionCollector {
 public:
  // Each returns a function that adds one callback to its set.
  Callback<void(Action)> onTapRegister();
  Callback<void(Action)> onLongPressRegister();
  const OrderedSet<Action>& tapActions() const { return tap_; }
  const OrderedSet<Action>& longPressActions() const { return longPress_; }

 private:
  OrderedSet<Action> tap_;
  OrderedSet<Action> longPress_;
};

using PlainPropertiesHandler =
    Callback<toolkit::ComponentRef(const std::string& bytes, ActionCollector& collector, toolkit::ComponentRef child)>;
using GesturePropertiesHandler = Callback<toolkit::ComponentRef(const std::string& bytes, Action tap,
                                                                Action longPress, toolkit::ComponentRef child)>;

class PropertiesConverter {
 public:
  virtual ~PropertiesConverter() = default;
  std::map<int, PlainPropertiesHandler>& plainHandlers() { return plain_; }
  std::map<int, GesturePropertiesHandler>& gestureHandlers() { return gesture_; }
  const std::map<int, PlainPropertiesHandler>& plainHandlers() const { return plain_; }
  const std::map<int, GesturePropertiesHandler>& gestureHandlers() const { return gesture_; }

  friend bool operator==(const PropertiesConverter& a, const PropertiesConverter& b) {
    return typeid(a) == typeid(b) && a.plain_ == b.plain_ && a.gesture_ == b.gesture_;
  }

 private:
  std::map<int, PlainPropertiesHandler> plain_;
  std::map<int, GesturePropertiesHandler> gesture_;
};

// Whether every collaborator of `a` equals that of `b` by value.
bool SameCollaborators(const BrackleScope& a, const BrackleScope& b);

class BrackleContext final : public toolkit::InheritedComponent {
 public:
  BrackleContext(std::shared_ptr<const BrackleScope> scope, toolkit::ComponentRef child, toolkit::KeyRef key = nullptr)
      : InheritedComponent(std::move(child), std::move(key)), scope_(std::move(scope)) {}
  // The nearest context above, registering the caller as dependent; null without one.
  static const BrackleContext* Of(toolkit::BuildContext& context);
  const BrackleScope& scope() const { return *scope_; }
  ScopeRef scopeRef() const { return ScopeRef(scope_); }
  bool updateShouldNotify(const toolkit::InheritedComponent& old) const override;

 private:
  std::shared_ptr<const BrackleScope> scope_;
};

// The scope of the BrackleContext above `context` (with dependency), or an
// empty reference.
ScopeRef ScopeOf(toolkit::BuildContext& context);

// The deepest nesting of elements a tree sent as bytes may have, the outermost
// element counting 1 and every element inside another (a child, an attachment
// of a text, an item of a list) one more. The layout's cost grows faster than
// the tree with its depth (alternating rows and columns measure their children
// again at every level): the worst tree this deep takes a few milliseconds,
// and screens nest a handful of elements.
inline constexpr int kMaxElementNesting = 20;

// How deeply elements nest in `element` (1 for an element without elements
// inside), counted up to `limit + 1`: the walk stops at the first element past
// `limit`. It keeps its own stack, so any depth is counted without recursion.
int ElementNesting(const vistreo::elements::Element& element, int limit);

// Parses with the element schema; a toolkit::FormatException when the bytes do
// not parse or their elements nest deeper than kMaxElementNesting.
toolkit::ComponentRef convertVSElementBytes(const std::string& bytes);
toolkit::ComponentRef convertVSElement(std::shared_ptr<const vistreo::elements::Element> element);
toolkit::ComponentRef convertInternal(std::shared_ptr<const vistreo::elements::Element> element);

// The radii of `corners`, physical unless a directional flag is present.
toolkit::BorderRadius buildBorderRadius(const vistreo::elements::RectCorners& corners, double radius,
                                        toolkit::TextDirection direction);

namespace internal {

class IntrinsicType final : public toolkit::StatelessComponent {
 public:
  explicit IntrinsicType(std::shared_ptr<const vistreo::elements::Element> element, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), element_(std::move(element)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;
  const vistreo::elements::Element& element() const { return *element_; }

 private:
  std::shared_ptr<const vistreo::elements::Element> element_;
};

class ComponentType final : public toolkit::StatefulComponent {
 public:
  explicit ComponentType(std::shared_ptr<const vistreo::elements::Element> element)
      : StatefulComponent(toolkit::MakeValueKey(reinterpret_cast<uintptr_t>(element.get()))),
        element_(std::move(element)) {}
  std::unique_ptr<toolkit::State> createState() const override;
  const std::shared_ptr<const vistreo::elements::Element>& element() const { return element_; }

 private:
  std::shared_ptr<const vistreo::elements::Element> element_;
};

class CommandWrapper final : public toolkit::StatefulComponent {
 public:
  struct Args {
    std::optional<vistreo::elements::Command> onVisible{};
    std::optional<vistreo::elements::Command> onHidden{};
    std::optional<vistreo::elements::Command> onTap{};
    std::optional<vistreo::elements::Command> onLongPress{};
    std::shared_ptr<ActionCollector> collector{};
    bool hasGestureHandler = false;
    toolkit::ComponentRef child{};
  };
  explicit CommandWrapper(Args args) : args_(std::move(args)) {}
  std::unique_ptr<toolkit::State> createState() const override;
  const Args& args() const { return args_; }
  bool buildsGestureDetector() const;
  bool buildsExtraView() const;
  void debugDescribe(std::vector<std::string>& properties) const override;

 private:
  Args args_;
};

}  // namespace internal

}  // namespace dockui::elements
