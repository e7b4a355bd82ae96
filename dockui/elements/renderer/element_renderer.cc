/*
 * Turns Element messages into toolkit components. Bytes are parsed and checked for depth, then
 * each element becomes either a component, whose expanded result is converted in turn, or an
 * intrinsic element, which builds a flexbox node or a leaf and wraps it in style, commands,
 * semantics and extension handlers. Conversion is lazy: a child is only wrapped in a component
 * here, and its own build does the rest, using the collaborators from the BrackleContext above it.
 * Handlers and the command wrapper of one element share an ActionCollector, whose callbacks are
 * read when a gesture fires.
 */
#include "dockui/elements/renderer/element_renderer.h"

#include <algorithm>
#include <array>
#include <exception>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dockui/elements/data/component_expansion.h"
#include "dockui/elements/leaves/element_leaves.h"
#include "dockui/elements/data/unknown_fields.h"
#include "dockui/elements/yoga/animated_style.h"
#include "dockui/elements/yoga/layout_style.h"
#include "mobile/skein/brackle/contrib/flare_type.pb.h"
#include "mobile/skein/brackle/contrib/skein_properties.pb.h"
#include "mobile/skein/brackle/contrib/svg_type.pb.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/visibility/visibility_detector.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/painting.h"
#include "vistreo/elements/accessibility_properties.pb.h"
#include "vistreo/elements/animated_vector_type.pb.h"
#include "vistreo/elements/cell_type.pb.h"
#include "vistreo/elements/collection_type.pb.h"
#include "vistreo/elements/command_properties.pb.h"
#include "vistreo/elements/component_type.pb.h"
#include "vistreo/elements/container_type.pb.h"
#include "vistreo/elements/image_type.pb.h"
#include "vistreo/elements/layout_properties.pb.h"
#include "vistreo/elements/shadow_style_properties.pb.h"
#include "vistreo/elements/text_type.pb.h"
#include "vistreo/elements/transition_properties.pb.h"

namespace dockui::elements {

namespace ve = vistreo::elements;
namespace contrib = mobile::skein::brackle::contrib;
using toolkit::ComponentRef;

namespace {

const toolkit::Logger& Log() { return toolkit::Logger::Get("elements.renderer"); }

template <class A, class B>
bool SameValue(const std::shared_ptr<A>& a, const std::shared_ptr<B>& b) {
  // Also settles the case of two null pointers, which count as the same; after this a null on
  // either side means a difference.
  if (a == b) return true;
  if (!a || !b) return false;
  return *a == *b;
}

// Runs a callback that nobody awaits: a failure is logged, never raised.
void RunGuarded(const Action& action) {
  try {
    action();
  } catch (const std::exception& e) {
    Log().warning(std::string("element action failed: ") + e.what());
  } catch (...) {
    Log().warning("element action failed");
  }
}

bool IsLayoutNode(const ComponentRef& view) {
  const toolkit::Component& component = *view;
  // Compares the exact type of the outermost component, so a layout node that is already inside a
  // wrapper does not count as one.
  return typeid(component) == typeid(Yoga) || typeid(component) == typeid(YogaLeaf);
}

// A layout node placed under a view outside the flexbox layout goes into a stub root.
ComponentRef ThroughStubRoot(ComponentRef view) {
  // A stub root is not itself a layout node by this test, so passing a view through here twice
  // adds only one.
  if (IsLayoutNode(view)) return toolkit::Make<YogaStubRoot>(std::move(view));
  return view;
}

toolkit::Clip ContainerClip(const ve::StyleProperties* style, const contrib::SkeinProperties* skein) {
  // A style that turns clipping off wins over the skein setting: clipbounds false with
  // anti-aliasing asked for still gives kNone. With neither message present the result is
  // kHardEdge.
  if (style != nullptr && !style->clipbounds()) return toolkit::Clip::kNone;
  if (skein != nullptr) {
    switch (skein->clipbehavior()) {
      case contrib::CLIP_BEHAVIOR_ANTI_ALIAS:
        return toolkit::Clip::kAntiAlias;
      case contrib::CLIP_BEHAVIOR_ANTI_ALIAS_WITH_SAVE_LAYER:
        return toolkit::Clip::kAntiAliasWithSaveLayer;
      default:
        break;
    }
  }
  return toolkit::Clip::kHardEdge;
}

ComponentRef HandleStyleAndTransitionProperties(const ve::StyleProperties* style,
                                                const ve::ShadowStyleProperties* shadow,
                                                const ve::TransitionProperties* transition,
                                                const contrib::SkeinProperties* skein, ComponentRef child,
                                                toolkit::TextDirection direction) {
  // The layers go on from the inside out: colour filter, decoration, then animated style. The
  // filter therefore acts on the child and not on the background or border drawn around it. A list
  // of any length other than 20 is ignored.
  if (skein != nullptr && skein->colorfilter_size() == 20) {
    std::array<double, 20> matrix{};
    for (int i = 0; i < 20; ++i) matrix[i] = skein->colorfilter(i);
    child = toolkit::Make<toolkit::ColorFiltered>(toolkit::ColorFilter::Matrix(matrix), std::move(child));
  }
  if (style != nullptr || shadow != nullptr) {
    // With a shadow but no style the default instance stands in; its presence checks are all
    // false, so the decoration carries the shadow alone.
    const ve::StyleProperties& values = style != nullptr ? *style : ve::StyleProperties::default_instance();
    toolkit::BoxDecoration decoration;
    if (values.has_backgroundcolor()) decoration.color = toolkit::Color(values.backgroundcolor());
    // The choice of corners counts only together with a radius; corners without a radius change
    // nothing.
    if (values.has_borderradius()) {
      decoration.borderRadius =
          values.has_borderradiuscorners()
              ? buildBorderRadius(values.borderradiuscorners(), values.borderradius(), direction)
              : toolkit::BorderRadius::Circular(values.borderradius());
    }
    // A border needs both a positive width and an explicit colour; one without the other draws
    // none.
    if (values.borderwidth() > 0 && values.has_bordercolor()) {
      decoration.border = toolkit::Border::All(toolkit::Color(values.bordercolor()), values.borderwidth());
    }
    if (shadow != nullptr) {
      decoration.boxShadow.push_back(toolkit::BoxShadow{
          .color = toolkit::Color(shadow->shadowcolor()),
          .offset = toolkit::Offset(shadow->shadowoffsetx(), shadow->shadowoffsety()),
          .blurRadius = shadow->shadowradius(),
          .spreadRadius = 0});
    }
    child = toolkit::Make<toolkit::DecoratedBox>(std::move(decoration), std::move(child));
  }
  // The style may still be null here, when only a shadow, a transition or skein properties brought
  // the element this far.
  return internal::AnimatedStyle::FromProperties(style, transition, skein, std::move(child));
}

ComponentRef HandleAccessibilityProperties(const ve::AccessibilityProperties& accessibility,
                                           std::function<void()> tap, ComponentRef child) {
  toolkit::SemanticsProperties semantics;
  // Absent texts stay unset, which keeps them distinct from texts set to an empty string.
  if (accessibility.has_label()) semantics.label = accessibility.label();
  if (accessibility.has_hint()) semantics.hint = accessibility.hint();
  if (accessibility.has_value()) semantics.value = accessibility.value();
  semantics.onTap = std::move(tap);
  auto has = [&accessibility](ve::AccessibilityTrait trait) {
    for (int t : accessibility.traits()) {
      if (t == trait) return true;
    }
    return false;
  };
  semantics.button = has(ve::ACCESSIBILITY_TRAIT_BUTTON);
  semantics.link = has(ve::ACCESSIBILITY_TRAIT_LINK);
  semantics.image = has(ve::ACCESSIBILITY_TRAIT_IMAGE);
  // Written only when the trait is there; otherwise the property keeps its unset state instead of
  // claiming that the element is enabled.
  if (has(ve::ACCESSIBILITY_TRAIT_NOT_ENABLED)) semantics.enabled = false;
  semantics.liveRegion = has(ve::ACCESSIBILITY_TRAIT_UPDATES_FREQUENTLY);
  semantics.header = has(ve::ACCESSIBILITY_TRAIT_HEADER);
  semantics.slider = has(ve::ACCESSIBILITY_TRAIT_ADJUSTABLE);
  semantics.inMutuallyExclusiveGroup = has(ve::ACCESSIBILITY_TRAIT_RADIO_BUTTON);
  // The selected trait is read only for radio buttons and check boxes. A check box without it gets
  // checked = false, while a selected plain button leaves checked untouched.
  if (has(ve::ACCESSIBILITY_TRAIT_RADIO_BUTTON) || has(ve::ACCESSIBILITY_TRAIT_CHECK_BOX)) {
    semantics.checked = has(ve::ACCESSIBILITY_TRAIT_SELECTED);
  }
  semantics.container = true;
  semantics.excludeSemantics = true;
  return toolkit::Semantics::Make(std::move(semantics), std::move(child));
}

// Runs the collected callbacks, then starts resolving `command` when it is set.
Action MakeAction(const OrderedSet<Action>* callbacks, std::shared_ptr<ActionCollector> keep,
                  std::optional<ve::Command> command, std::shared_ptr<CommandResolver> resolver, ScopeRef scope) {
  // The callbacks pointer leads into the collector, and capturing the collector as well keeps it
  // alive as long as the action. The set is read when the action runs, so callbacks registered
  // after this point are run too.
  return Action([callbacks, keep, command, resolver, scope] {
    // Each callback is guarded on its own, so one that fails stops neither the ones after it nor
    // the command.
    for (const Action& callback : *callbacks) RunGuarded(callback);
    if (command && resolver) resolveUnawaited(*resolver, *command, scope);
  });
}

}  // namespace

// ---------------------------------------------------------------- collaborators

Callback<void(Action)> ActionCollector::onTapRegister() {
  // The returned callback holds a bare pointer to this collector, so the collector must outlive
  // it.
  return Callback<void(Action)>([this](Action action) { tap_.add(std::move(action)); });
}

Callback<void(Action)> ActionCollector::onLongPressRegister() {
  return Callback<void(Action)>([this](Action action) { longPress_.add(std::move(action)); });
}

bool SameCollaborators(const BrackleScope& a, const BrackleScope& b) {
  // Compares what the pointers lead to, so a new scope whose collaborators are equal to the old
  // ones counts as unchanged and updateShouldNotify leaves the dependents alone.
  return SameValue(a.commandResolver, b.commandResolver) && SameValue(a.dataStore, b.dataStore) &&
         SameValue(a.propertiesConverter, b.propertiesConverter) &&
         SameValue(a.templateProvider, b.templateProvider);
}

const BrackleContext* BrackleContext::Of(toolkit::BuildContext& context) {
  return context.dependOnInheritedComponentOfExactType<BrackleContext>();
}

bool BrackleContext::updateShouldNotify(const toolkit::InheritedComponent& old) const {
  // The cast is unchecked: the old component must be a BrackleContext too.
  return !SameCollaborators(static_cast<const BrackleContext&>(old).scope(), scope());
}

ScopeRef ScopeOf(toolkit::BuildContext& context) {
  const BrackleContext* brackle = BrackleContext::Of(context);
  // Without a BrackleContext the result is an empty reference, where IntrinsicType::build raises
  // an error instead.
  return brackle != nullptr ? brackle->scopeRef() : ScopeRef();
}

// ---------------------------------------------------------------- conversion

int ElementNesting(const ve::Element& element, int limit) {
  // Walks the messages with a stack of its own instead of recursion, so deep input doesn't use up
  // the call stack. Every set message field is followed, extensions included, so elements attached
  // to a text count as well as child elements.
  struct Entry {
    const google::protobuf::Message* message;
    int depth;  // of the innermost element holding `message` (itself included)
  };
  const google::protobuf::Descriptor* elementType = ve::Element::descriptor();
  // The root counts as 1, so an element with no others inside it has nesting 1.
  std::vector<Entry> pending{{&element, 1}};
  std::vector<const google::protobuf::FieldDescriptor*> fields;
  int deepest = 1;
  while (!pending.empty()) {
    const Entry entry = pending.back();
    pending.pop_back();
    const google::protobuf::Reflection* reflection = entry.message->GetReflection();
    fields.clear();
    reflection->ListFields(*entry.message, &fields);
    for (const google::protobuf::FieldDescriptor* field : fields) {
      if (field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE) continue;
      // Only a field of type Element adds a level; other messages pass their depth on. An element
      // attached to a root text through its type, text and attachment run is therefore at depth 2,
      // not 5.
      const int depth = entry.depth + (field->message_type() == elementType ? 1 : 0);
      deepest = std::max(deepest, depth);
      // Stops at the first element past the limit, so the result is exact up to the limit and
      // limit + 1 for anything deeper. With a limit of 2, trees of depth 3 and 30 both give 3.
      if (deepest > limit) return limit + 1;
      if (!field->is_repeated()) {
        pending.push_back({&reflection->GetMessage(*entry.message, field), depth});
        continue;
      }
      const int count = reflection->FieldSize(*entry.message, field);
      for (int i = 0; i < count; ++i) pending.push_back({&reflection->GetRepeatedMessage(*entry.message, field, i), depth});
    }
  }
  return deepest;
}

ComponentRef convertVSElementBytes(const std::string& bytes) {
  auto element = std::make_shared<ve::Element>();
  if (!element->ParseFromString(bytes)) throw toolkit::FormatException("Element bytes do not parse");
  // The depth check belongs to this entry point alone; convertVSElement takes a parsed element as
  // it is. Doing it before the conversion means a tree that is too deep never reaches the layout.
  if (ElementNesting(*element, kMaxElementNesting) > kMaxElementNesting) {
    throw toolkit::FormatException("Element tree nests deeper than " + std::to_string(kMaxElementNesting) +
                                   " elements");
  }
  return convertVSElement(std::move(element));
}

ComponentRef convertVSElement(std::shared_ptr<const ve::Element> element) {
  // The layout root is added once, here. Nested elements go through convertInternal, which adds
  // none.
  return toolkit::Make<YogaRoot>(YogaDirection::kInherit, convertInternal(std::move(element)));
}

ComponentRef convertInternal(std::shared_ptr<const ve::Element> element) {
  // The component extension decides, whatever else the type carries; every other element, one with
  // an empty type included, is intrinsic.
  if (element->type().HasExtension(ve::componentType)) return toolkit::Make<internal::ComponentType>(std::move(element));
  return toolkit::Make<internal::IntrinsicType>(std::move(element));
}

toolkit::BorderRadius buildBorderRadius(const ve::RectCorners& corners, double radius,
                                        toolkit::TextDirection direction) {
  const toolkit::Radius on = toolkit::Radius::Circular(radius);
  const toolkit::Radius off = toolkit::Radius::Circular(0);
  // Presence is tested, not value: one start or end corner that is set, even to false, makes the
  // left and right fields ignored. With radius 8 and only topstart true, the rounded corner is the
  // top left in left-to-right text and the top right in right-to-left text.
  if (corners.has_topstart() || corners.has_topend() || corners.has_bottomstart() || corners.has_bottomend()) {
    toolkit::BorderRadiusDirectional directional{
        .topStart = corners.topstart() ? on : off,
        .topEnd = corners.topend() ? on : off,
        .bottomEnd = corners.bottomend() ? on : off,
        .bottomStart = corners.bottomstart() ? on : off};
    return directional.resolve(direction);
  }
  return toolkit::BorderRadius::Only(corners.topleft() ? on : off, corners.topright() ? on : off,
                                     corners.bottomright() ? on : off, corners.bottomleft() ? on : off);
}

namespace internal {

// ---------------------------------------------------------------- intrinsic elements

ComponentRef IntrinsicType::build(toolkit::BuildContext& context) const {
  // The view grows from the inside out: layout node or leaf, style, command wrapper, semantics,
  // extension handlers, and a stub leaf if anything was added. The flag `wrapped` records that the
  // bare layout node is already covered.
  const ve::Element& element = *element_;
  const ve::Properties& properties = element.properties();
  // 1.
  const BrackleContext* brackle = BrackleContext::Of(context);
  if (brackle == nullptr) throw toolkit::StateError("An element is built without a BrackleContext above it");
  const BrackleScope& scope = brackle->scope();
  const ScopeRef scopeRef = brackle->scopeRef();
  // Stands in for a missing converter, so the handler lookups below need no null check and simply
  // find nothing.
  static const PropertiesConverter kNoConverter;
  const PropertiesConverter& converter = scope.propertiesConverter ? *scope.propertiesConverter : kNoConverter;
  // 2, 3.
  const YogaStyle style = properties.HasExtension(ve::layoutProperties)
                              ? createYogaStyle(properties.GetExtension(ve::layoutProperties))
                              : YogaStyle{};
  // A null pointer here and below means the extension is absent, which later steps treat
  // differently from one present with default values. The pointers lead into element_, which keeps
  // the messages alive.
  const auto* transition = properties.HasExtension(ve::transitionProperties)
                               ? &properties.GetExtension(ve::transitionProperties)
                               : nullptr;
  const auto* styleProperties =
      properties.HasExtension(ve::styleProperties) ? &properties.GetExtension(ve::styleProperties) : nullptr;
  const auto* skein =
      properties.HasExtension(contrib::skeinProperties) ? &properties.GetExtension(contrib::skeinProperties) : nullptr;
  const auto* shadow = properties.HasExtension(ve::shadowStyleProperties)
                           ? &properties.GetExtension(ve::shadowStyleProperties)
                           : nullptr;
  const auto* accessibility = properties.HasExtension(ve::accessibilityProperties)
                                  ? &properties.GetExtension(ve::accessibilityProperties)
                                  : nullptr;
  // 4, 5.
  ComponentRef node;
  // When a leaf is built, the element's child elements are not converted.
  if (std::optional<ComponentRef> leaf = MaybeBuildLeaf(element_, context)) {
    node = toolkit::Make<YogaLeaf>(style, buildLayoutAnimation(transition), *leaf);
  } else {
    std::vector<ComponentRef> children;
    children.reserve(element.childelements_size());
    for (const ve::Element& child : element.childelements()) {
      // The children share the parent's lifetime through an aliasing pointer.
      children.push_back(convertInternal(std::shared_ptr<const ve::Element>(element_, &child)));
    }
    node = toolkit::Make<Yoga>(style, buildLayoutAnimation(transition), ContainerClip(styleProperties, skein),
                               std::move(children));
  }
  // 6, 7.
  bool wrapped = false;
  // Puts the stub root on first, so the ThroughStubRoot call for the style below finds no bare
  // layout node and doesn't add a second one.
  if (accessibility != nullptr) {
    node = ThroughStubRoot(node);
    wrapped = true;
  }
  ComponentRef view = node;
  if (styleProperties != nullptr || transition != nullptr || skein != nullptr || shadow != nullptr) {
    view = HandleStyleAndTransitionProperties(styleProperties, shadow, transition, skein, ThroughStubRoot(node),
                                              toolkit::Directionality::Of(context));
    wrapped = true;
  }
  // 8.
  UnknownFieldList handled = getAllUnknownMessageFields(properties);
  if (styleProperties != nullptr && styleProperties->has_stylepropertiesextensions()) {
    // A field of the extensions replaces the element's of its number in its
    // place, or comes after them; both lists are as long as the server makes
    // them, so the places are looked up by number.
    std::unordered_map<int, size_t> places;
    places.reserve(handled.size());
    // emplace keeps an existing entry, so if a number came up twice its first place would be used.
    for (size_t i = 0; i < handled.size(); ++i) places.emplace(handled[i].first, i);
    for (auto& [number, bytes] : getAllUnknownMessageFields(styleProperties->stylepropertiesextensions())) {
      // The offered index is the place the entry gets if the number is new. With 5:a and 6:b from
      // the element and 5:c and 7:d from the extensions, 5 is found at place 0 and 7 is added at
      // place 2, which gives 5:c, 6:b, 7:d.
      auto [place, added] = places.emplace(number, handled.size());
      if (added) {
        handled.emplace_back(number, std::move(bytes));
      } else {
        handled[place->second].second = std::move(bytes);
      }
    }
  }
  // 9.
  bool hasGestureHandler = false;
  // Has to be known before the wrapper is made, since the wrapper leaves gestures to a handler
  // when one is registered for a field of this element.
  for (const auto& entry : handled) hasGestureHandler = hasGestureHandler || converter.gestureHandlers().count(entry.first) > 0;
  // 10.
  CommandWrapper::Args args;
  if (properties.HasExtension(ve::commandProperties)) {
    const ve::CommandProperties& commands = properties.GetExtension(ve::commandProperties);
    if (commands.has_onvisible()) args.onVisible = commands.onvisible();
    if (commands.has_onhidden()) args.onHidden = commands.onhidden();
    if (commands.has_ontap()) args.onTap = commands.ontap();
    if (commands.has_onlongpress()) args.onLongPress = commands.onlongpress();
  }
  // A new collector for every build, so callbacks registered during earlier builds don't pile up.
  args.collector = std::make_shared<ActionCollector>();
  args.hasGestureHandler = hasGestureHandler;
  args.child = view;
  // These copies are taken before args is moved into the wrapper; the semantics and the gesture
  // handlers below still need them.
  const std::optional<ve::Command> onTap = args.onTap;
  const std::optional<ve::Command> onLongPress = args.onLongPress;
  std::shared_ptr<ActionCollector> collector = args.collector;
  auto wrapper = std::make_shared<const CommandWrapper>(std::move(args));
  // Asked while the collector is still empty, so the answer rests on the commands alone. The
  // wrapper asks again in its own build, after the handlers below have had their chance to
  // register callbacks.
  const bool wrapperBuildsGesture = wrapper->buildsGestureDetector();
  const bool wrapperHasVisibility = wrapper->args().onVisible || wrapper->args().onHidden;
  const bool wrapperBuildsExtra = wrapper->buildsExtraView();
  ComponentRef current = wrapper;
  // 11.
  if (accessibility != nullptr) {
    std::function<void()> tap;
    // Without a command or a resolver the tap stays empty. The closure holds its own copies, as it
    // runs long after this build has returned.
    if (onTap && scope.commandResolver) {
      tap = [resolver = scope.commandResolver, command = *onTap, scopeRef] {
        resolveUnawaited(*resolver, command, scopeRef);
      };
    }
    current = HandleAccessibilityProperties(*accessibility, std::move(tap), current);
    wrapped = true;
  }
  // 12.
  bool gestureApplied = false;
  // Each handler gets the view left by the one before, so later fields wrap earlier ones. A number
  // registered as both plain and gesture is handled as plain.
  for (const auto& [number, bytes] : handled) {
    auto plain = converter.plainHandlers().find(number);
    const bool isPlain = plain != converter.plainHandlers().end();
    auto gesture = converter.gestureHandlers().find(number);
    // Fields without a handler are skipped before the stub root is considered, so an unknown
    // number doesn't alter the tree.
    if (!isPlain && gesture == converter.gestureHandlers().end()) continue;
    // The first handler to run on a bare layout node gets it inside a stub root. When the wrapper
    // builds a gesture or visibility detector, it puts in the stub root itself.
    if (!wrapped && !wrapperBuildsGesture && !wrapperHasVisibility) {
      current = toolkit::Make<YogaStubRoot>(current);
      wrapped = true;
    }
    if (isPlain) {
      // A null result means the handler adds no view; the current one stays, though the handler
      // may still have registered callbacks.
      if (ComponentRef result = plain->second(bytes, *collector, current)) current = std::move(result);
      continue;
    }
    // Only the first gesture handler that returns a view applies. One that returned null leaves
    // the turn to the next.
    if (gestureApplied) continue;
    const Action tapAction = MakeAction(&collector->tapActions(), collector, onTap, scope.commandResolver, scopeRef);
    const Action longPressAction =
        MakeAction(&collector->longPressActions(), collector, onLongPress, scope.commandResolver, scopeRef);
    if (ComponentRef result = gesture->second(bytes, tapAction, longPressAction, current)) {
      current = std::move(result);
      gestureApplied = true;
    }
  }
  // 13.
  if (!wrapped && !wrapperBuildsExtra) return current;
  return toolkit::Make<YogaStubLeaf>(NewYogaStubKey(), current);
}

// ---------------------------------------------------------------- commands

bool CommandWrapper::buildsGestureDetector() const {
  // The gesture handler is given the same tap and long-press actions, so a detector here would be
  // a second one for the same gestures.
  if (args_.hasGestureHandler) return false;
  return args_.onTap || args_.onLongPress || !args_.collector->tapActions().empty() ||
         !args_.collector->longPressActions().empty();
}

bool CommandWrapper::buildsExtraView() const {
  return buildsGestureDetector() || args_.onVisible || args_.onHidden;
}

void CommandWrapper::debugDescribe(std::vector<std::string>& properties) const {
  if (args_.onVisible) properties.push_back("onVisible");
  if (args_.onHidden) properties.push_back("onHidden");
  if (args_.onTap) properties.push_back("onTap");
  if (args_.onLongPress) properties.push_back("onLongPress");
  if (args_.hasGestureHandler) properties.push_back("hasGestureHandler");
}

namespace {

class CommandWrapperState final : public toolkit::StateOf<CommandWrapper> {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext& context) override {
    const CommandWrapper::Args& args = component().args();
    const BrackleContext* brackle = BrackleContext::Of(context);
    // Resolver and scope are stored because the gesture and visibility callbacks use them after
    // build has returned. Each build refreshes them, and without a context they are empty and the
    // commands are skipped.
    resolver_ = brackle != nullptr ? brackle->scope().commandResolver : nullptr;
    scope_ = brackle != nullptr ? brackle->scopeRef() : ScopeRef();
    ComponentRef inner = args.child;
    // The visibility detector goes inside the gesture detector. Once it has wrapped the view, the
    // ThroughStubRoot call further down adds nothing.
    if (args.onVisible || args.onHidden) {
      inner = toolkit::Make<toolkit::VisibilityDetector>(
          visibilityKey_, [this](const toolkit::VisibilityInfo& info) { visibilityChanged(info); },
          ThroughStubRoot(inner));
    }
    if (!component().buildsGestureDetector()) return inner;
    // The callbacks look up component() when they fire, so after a rebuild they use the newest
    // commands and collector.
    return toolkit::GestureDetector::Make({
        .onTap = [this] { run(component().args().collector->tapActions(), component().args().onTap); },
        .onLongPress =
            [this] { run(component().args().collector->longPressActions(), component().args().onLongPress); },
        .behavior = toolkit::HitTestBehavior::kOpaque,
        .child = ThroughStubRoot(inner),
    });
  }

  void dispose() override {
    last_.reset();
    // The controller is shared and outlives this state, so the entry under this state's key has to
    // be dropped here.
    toolkit::VisibilityDetectorController::instance().forget(visibilityKey_);
  }

 private:
  void run(const OrderedSet<Action>& callbacks, const std::optional<ve::Command>& command) {
    for (const Action& callback : callbacks) RunGuarded(callback);
    if (command && resolver_) resolveUnawaited(*resolver_, *command, scope_);
  }

  void visibilityChanged(const toolkit::VisibilityInfo& info) {
    // Commands run only when the view crosses between hidden and visible. Fractions 0, 0.2, 0.7, 0
    // run onVisible at 0.2, nothing at 0.7 and onHidden at the last 0. Before the first report the
    // view counts as hidden, so a first report of 0 runs nothing.
    const bool wasVisible = last_ && last_->visibleFraction() > 0;
    // Stored before the early return, so the next report is compared with this one even when no
    // command runs.
    last_ = info;
    const bool visible = info.visibleFraction() > 0;
    if (wasVisible == visible) return;
    const CommandWrapper::Args& args = component().args();
    if (visible && args.onVisible && resolver_) resolveUnawaited(*resolver_, *args.onVisible, scope_);
    if (!visible && args.onHidden && resolver_) resolveUnawaited(*resolver_, *args.onHidden, scope_);
  }

  // One key for the state's whole life, so rebuilds keep reporting under the same identity.
  toolkit::KeyRef visibilityKey_ = std::make_shared<const toolkit::UniqueKey>();
  std::optional<toolkit::VisibilityInfo> last_;
  std::shared_ptr<CommandResolver> resolver_;
  ScopeRef scope_;
};

// ---------------------------------------------------------------- components

class ComponentTypeState final : public toolkit::StateOf<ComponentType> {
 public:
  void initState() override {
    const ComponentTypeState* parent = context().findAncestorStateOfType<ComponentTypeState>();
    // The outermost component has nesting 0 and no tree to share; one inside it has 1, the next 2.
    // Each takes the tree of its nearest component ancestor, whose expansion must therefore exist
    // before its descendants are initialised.
    const int nesting = parent != nullptr ? parent->expansion_->nesting() + 1 : 0;
    expansion_ = std::make_unique<ComponentExpansion>(*component().element(), nesting,
                                                      parent != nullptr ? parent->expansion_->tree() : nullptr);
    // The new result is copied before setState, so the rebuild converts the updated element. The
    // copy is made even when the state isn't mounted; only the rebuild request depends on that.
    expansion_->setOnModelUpdate([this] {
      refresh();
      if (mounted()) setState();
    });
  }

  void didChangeDependencies() override {
    // ScopeOf looks the context up as a dependency, which ties this expansion to changes of the
    // collaborators. The result is copied afterwards, because build reads only the copy.
    expansion_->dependenciesChanged(ScopeOf(context()));
    refresh();
  }

  // Destroys the expansion together with its update callback, which holds a bare pointer to this
  // state.
  void dispose() override { expansion_.reset(); }

  toolkit::ComponentRef build(toolkit::BuildContext&) override {
    // A failed expansion shows the error text in a layout leaf with default style, so it can take
    // the component's place among its siblings.
    if (expansion_->failed()) {
      return toolkit::Make<YogaLeaf>(YogaStyle{}, std::nullopt, toolkit::Text::Make(kPirrelErrorText));
    }
    // Uses convertInternal because the result sits inside an existing layout and needs no root of
    // its own. If the result is a component again, it gets a state of its own, one nesting level
    // deeper.
    return convertInternal(assembled_);
  }

 private:
  // One element object for the state's whole life, refilled by every
  // expansion: a component's key is the identity of its element object, so a
  // component at the top of the expansion (or at a place inside it, whose
  // object the refill reuses) keeps its state when this one expands again.
  void refresh() { assembled_->CopyFrom(expansion_->assembled()); }

  std::unique_ptr<ComponentExpansion> expansion_;
  const std::shared_ptr<ve::Element> assembled_ = std::make_shared<ve::Element>();
};

}  // namespace

std::unique_ptr<toolkit::State> CommandWrapper::createState() const { return std::make_unique<CommandWrapperState>(); }

std::unique_ptr<toolkit::State> ComponentType::createState() const { return std::make_unique<ComponentTypeState>(); }

}  // namespace internal

}  // namespace dockui::elements
