// platform/toolkit/widgets/framework.h
//
// Components and elements: the retained, rebuilt description of a screen.
// - Component: an immutable description (held as ComponentRef, shared); an
//   element takes it over when its type and key match;
// - Key: ValueKey (equal values are the same child), UniqueKey (only itself),
//   GlobalKey (unique in the tree, reaching its element, state and render
//   object, and keeping its subtree when it moves to another parent);
// - StatelessComponent: build() from its configuration and the build context;
// - StatefulComponent with its State and the state lifecycle: initState
//   (created), didChangeDependencies (after creation and when an inherited
//   component it depends on changes), didUpdateComponent (configuration
//   updated), deactivate / activate (taken out of the tree, maybe put back in
//   the same frame), dispose (gone for good, at the end of the frame);
// - InheritedComponent: found by descendants through the build context; a
//   lookup with dependency rebuilds the caller when updateShouldNotify() says so;
// - ProxyComponent, ParentDataComponent: a child passed through, or parent data
//   applied to the render object of the child;
// - RenderObjectComponent (leaf, one child, many children): components that
//   make and update render objects;
// - BuildOwner: the dirty elements, rebuilt in depth order before the next frame,
//   and the inactive elements, unmounted when the frame ends.
//
// Example:
//   class Counter : public toolkit::StatefulComponent {
//    public:
//     std::unique_ptr<toolkit::State> createState() const override;
//   };
//   class CounterState : public toolkit::StateOf<Counter> {
//     int n = 0;
//     toolkit::ComponentRef build(toolkit::BuildContext&) override {
//       return toolkit::Text::Make(std::to_string(n));
//     }
//   };
//   // state.setState([&] { ++n; });  → rebuilt at the next frame
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/rendering/object.h"

namespace toolkit {

class Element;
class BuildOwner;
class State;
class InheritedComponent;
class InheritedElement;
class StatefulElement;

// ---------------------------------------------------------------- keys

class Key {
 public:
  virtual ~Key() = default;
  // Same kind and same value (global and unique keys: the same object).
  virtual bool equals(const Key& other) const = 0;
  virtual size_t hash() const = 0;
  virtual std::string toString() const = 0;
};
using KeyRef = std::shared_ptr<const Key>;

// Two absent keys are equal; an absent key equals no present one.
bool KeysEqual(const KeyRef& a, const KeyRef& b);

template <class T>
class ValueKey final : public Key {
 public:
  explicit ValueKey(T value) : value_(std::move(value)) {}
  const T& value() const { return value_; }
  bool equals(const Key& other) const override {
    auto* o = dynamic_cast<const ValueKey<T>*>(&other);
    return o && o->value_ == value_;
  }
  size_t hash() const override { return std::hash<T>()(value_); }
  std::string toString() const override {
    if constexpr (std::is_arithmetic_v<T>) {
      return "[" + std::to_string(value_) + "]";
    } else {
      return "[<'" + std::string(value_) + "'>]";
    }
  }

 private:
  T value_;
};

template <class T>
KeyRef MakeValueKey(T value) {
  return std::make_shared<ValueKey<T>>(std::move(value));
}
inline KeyRef MakeValueKey(const char* value) { return MakeValueKey(std::string(value)); }

class UniqueKey final : public Key {
 public:
  bool equals(const Key& other) const override { return &other == this; }
  size_t hash() const override { return std::hash<const void*>()(this); }
  std::string toString() const override;
};

// GlobalKey: one element at a time carries it; through it code outside the
// tree reaches that element, its state and its render object.
class GlobalKey : public Key {
 public:
  explicit GlobalKey(std::string label = {}) : label_(std::move(label)) {}
  const std::string& label() const { return label_; }
  bool equals(const Key& other) const override { return &other == this; }
  size_t hash() const override { return std::hash<const void*>()(this); }
  std::string toString() const override;

  Element* currentElement() const { return element_; }
  State* currentState() const;
  RenderObject* currentRenderObject() const;
  template <class S>
  S* currentStateAs() const {
    return dynamic_cast<S*>(currentState());
  }

 private:
  friend class Element;
  std::string label_;
  mutable Element* element_ = nullptr;
};

// ---------------------------------------------------------------- components

class Component : public std::enable_shared_from_this<Component> {
 public:
  explicit Component(KeyRef key = nullptr) : key_(std::move(key)) {}
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  const KeyRef& key() const { return key_; }
  virtual std::shared_ptr<Element> createElement() const = 0;
  // Whether an element showing `a` may take `b` over: same type, equal keys.
  static bool CanUpdate(const Component& a, const Component& b);
  std::string typeName() const;
  virtual void debugDescribe(std::vector<std::string>& /*properties*/) const {}

  std::shared_ptr<const Component> ref() const { return shared_from_this(); }

 private:
  KeyRef key_;
};
using ComponentRef = std::shared_ptr<const Component>;

// Makes a component of type C (components are always shared).
template <class C, class... Args>
std::shared_ptr<const C> Make(Args&&... args) {
  return std::make_shared<const C>(std::forward<Args>(args)...);
}

// ---------------------------------------------------------------- build context

// BuildContext: where a component is being built, as its build() sees it.
class BuildContext {
 public:
  virtual ~BuildContext() = default;
  virtual const Component& component() const = 0;
  virtual bool mounted() const = 0;
  virtual BuildOwner* owner() const = 0;
  // The render object of this element or of the nearest element below it.
  virtual RenderObject* findRenderObject() const = 0;
  // Calls `visitor` with each ancestor, nearest first, until it returns false.
  virtual void visitAncestorElements(const std::function<bool(Element&)>& visitor) const = 0;

  // The nearest T above, registering this context as dependent: it rebuilds
  // when that component is replaced by one whose updateShouldNotify() is true.
  template <class T>
  const T* dependOnInheritedComponentOfExactType() {
    return static_cast<const T*>(dependOnInherited(std::type_index(typeid(T))));
  }
  // The nearest T above, without registering a dependency.
  template <class T>
  const T* getInheritedComponentOfExactType() const {
    return static_cast<const T*>(findInherited(std::type_index(typeid(T))));
  }
  template <class T>
  const T* findAncestorComponentOfExactType() const {
    const T* found = nullptr;
    visitAncestorElements([&found](Element& e) { return !(found = AsExactly<T>(e)); });
    return found;
  }
  template <class S>
  S* findAncestorStateOfType() const {
    S* found = nullptr;
    visitAncestorElements([&found](Element& e) { return !(found = dynamic_cast<S*>(StateOfElement(e))); });
    return found;
  }

 protected:
  virtual const InheritedComponent* dependOnInherited(std::type_index type) = 0;
  virtual const InheritedComponent* findInherited(std::type_index type) const = 0;

 private:
  template <class T>
  static const T* AsExactly(Element& e);
  static State* StateOfElement(Element& e);
  static const Component& ComponentOf(Element& e);
};

// ---------------------------------------------------------------- elements

class Element : public BuildContext, public std::enable_shared_from_this<Element> {
 public:
  // Where a child sits in its parent: the previous sibling among the parent's
  // children (null for the first or only child).
  using Slot = Element*;
  enum class Lifecycle { kInitial, kActive, kInactive, kDefunct };

  explicit Element(ComponentRef component);
  ~Element() override;

  const Component& component() const override { return *component_; }
  const ComponentRef& componentRef() const { return component_; }
  Element* parent() const { return parent_; }
  int depth() const { return depth_; }
  Slot slot() const { return slot_; }
  Lifecycle lifecycle() const { return lifecycle_; }
  bool mounted() const override { return lifecycle_ == Lifecycle::kActive || lifecycle_ == Lifecycle::kInactive; }
  bool dirty() const { return dirty_; }
  BuildOwner* owner() const override { return owner_; }
  RenderObject* findRenderObject() const override { return renderObject(); }
  void visitAncestorElements(const std::function<bool(Element&)>& visitor) const override;
  virtual void visitChildren(const std::function<void(Element&)>& visitor) const;
  // This element's render object, or that of the nearest element below.
  virtual RenderObject* renderObject() const;
  // The number of times this element was (re)built.
  int buildCount() const { return buildCount_; }

  // Lifecycle hooks; subclasses call the base first (unmount: last).
  virtual void mount(Element* parent, Slot slot);
  virtual void update(ComponentRef newComponent);
  virtual void unmount();
  virtual void activate();
  virtual void deactivate();
  virtual void didChangeDependencies();

  // Asks for a rebuild before the next frame.
  void markNeedsBuild();
  void rebuild(bool force = false);

  // The root of a tree: mounts this element without a parent.
  void mountAsRoot(BuildOwner& owner);

  // Diagnostics: one line per element, children indented.
  std::string toStringDeep() const;
  virtual void debugDescribe(std::vector<std::string>& properties) const;

 protected:
  friend class BuildOwner;
  friend class InheritedElement;
  friend class RenderObjectElement;
  virtual void performRebuild() { dirty_ = false; }
  // Updates, replaces, creates or removes the child showing `newComponent`.
  std::shared_ptr<Element> updateChild(std::shared_ptr<Element> child, ComponentRef newComponent, Slot newSlot);
  // Reconciles a list of children with the components that now describe it:
  // matching by position at both ends and by key in between.
  std::vector<std::shared_ptr<Element>> updateChildren(const std::vector<std::shared_ptr<Element>>& oldChildren,
                                                       const std::vector<ComponentRef>& newComponents,
                                                       const std::set<Element*>& forgotten);
  std::shared_ptr<Element> inflateComponent(ComponentRef component, Slot slot);
  void deactivateChild(const std::shared_ptr<Element>& child);
  // A child taken by a global key elsewhere: drop references to it.
  virtual void forgetChild(Element& /*child*/) {}
  virtual void attachRenderObject(Slot slot);
  virtual void detachRenderObject();
  virtual void updateSlot(Slot slot) { slot_ = slot; }
  void updateSlotForChild(Element& child, Slot slot);
  virtual void updateInheritance();

  using InheritedMap = std::unordered_map<std::type_index, InheritedElement*>;
  std::shared_ptr<const InheritedMap> inherited_;

 private:
  const InheritedComponent* dependOnInherited(std::type_index type) override;
  const InheritedComponent* findInherited(std::type_index type) const override;
  std::shared_ptr<Element> retakeInactiveElement(const GlobalKey& key, const ComponentRef& component);
  void activateWithParent(Element* parent, Slot slot);
  void dumpInto(std::string& out, int depth) const;

  ComponentRef component_;
  Element* parent_ = nullptr;
  Slot slot_ = nullptr;
  int depth_ = 0;
  BuildOwner* owner_ = nullptr;
  Lifecycle lifecycle_ = Lifecycle::kInitial;
  bool dirty_ = true;
  bool inDirtyList_ = false;
  bool hadDependencies_ = false;
  int buildCount_ = 0;
  std::unordered_set<InheritedElement*> dependencies_;
};

template <class T>
const T* BuildContext::AsExactly(Element& e) {
  const Component& c = e.component();
  return typeid(c) == typeid(T) ? static_cast<const T*>(&c) : nullptr;
}

// ---------------------------------------------------------------- build owner

class BuildOwner {
 public:
  explicit BuildOwner(std::function<void()> onBuildScheduled = {})
      : onBuildScheduled_(std::move(onBuildScheduled)) {}
  void setOnBuildScheduled(std::function<void()> callback) { onBuildScheduled_ = std::move(callback); }

  void scheduleBuildFor(Element& element);
  // Rebuilds every dirty element, shallowest first (and those made dirty meanwhile).
  void buildScope();
  // Unmounts (disposes) the elements deactivated during this frame.
  void finalizeTree();
  bool hasDirtyElements() const { return !dirty_.empty(); }
  // Elements rebuilt since the counter was last reset (tests, benchmarks).
  int rebuildCount = 0;

 private:
  friend class Element;
  std::function<void()> onBuildScheduled_;
  std::vector<std::shared_ptr<Element>> dirty_;
  std::vector<std::shared_ptr<Element>> inactive_;
  bool building_ = false;
};

// ---------------------------------------------------------------- stateless, stateful

class StatelessComponent : public Component {
 public:
  using Component::Component;
  virtual ComponentRef build(BuildContext& context) const = 0;
  std::shared_ptr<Element> createElement() const override;
};

class StatefulComponent : public Component {
 public:
  using Component::Component;
  virtual std::unique_ptr<State> createState() const = 0;
  std::shared_ptr<Element> createElement() const override;
};

class State {
 public:
  virtual ~State() = default;
  // Lifecycle, in this order for one state: initState, didChangeDependencies,
  // build ..., didUpdateComponent / didChangeDependencies / build ...,
  // deactivate [, activate], dispose.
  virtual void initState() {}
  virtual void didChangeDependencies() {}
  virtual void didUpdateComponent(const Component& /*oldComponent*/) {}
  virtual void deactivate() {}
  virtual void activate() {}
  virtual void dispose() {}
  virtual ComponentRef build(BuildContext& context) = 0;

  // Runs `change` at once and rebuilds this state's component at the next
  // frame. A StateError after dispose().
  void setState(const std::function<void()>& change = {});
  bool mounted() const;
  BuildContext& context() const;
  const Component& componentBase() const { return *component_; }

 private:
  friend class StatefulElement;
  StatefulElement* element_ = nullptr;
  ComponentRef component_;
};

// StateOf<C>: a state whose component() is the concrete component type.
template <class C>
class StateOf : public State {
 public:
  const C& component() const { return static_cast<const C&>(componentBase()); }
};

class ComponentElement : public Element {
 public:
  using Element::Element;
  void mount(Element* parent, Slot slot) override;
  void visitChildren(const std::function<void(Element&)>& visitor) const override;
  RenderObject* renderObject() const override;
  Element* child() const { return child_.get(); }

 protected:
  virtual ComponentRef build() = 0;
  virtual void firstBuild() { rebuild(); }
  void performRebuild() override;
  void forgetChild(Element& child) override;
  void updateSlot(Slot slot) override;

 private:
  std::shared_ptr<Element> child_;
};

class StatelessElement : public ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  void update(ComponentRef newComponent) override;

 protected:
  ComponentRef build() override;
};

class StatefulElement : public ComponentElement {
 public:
  explicit StatefulElement(ComponentRef component);
  ~StatefulElement() override;
  State& state() const { return *state_; }
  void update(ComponentRef newComponent) override;
  void activate() override;
  void deactivate() override;
  void unmount() override;
  void didChangeDependencies() override;

 protected:
  ComponentRef build() override;
  void firstBuild() override;
  void performRebuild() override;

 private:
  std::unique_ptr<State> state_;
  bool didChangeDependencies_ = false;
};

// ---------------------------------------------------------------- proxies

class ProxyComponent : public Component {
 public:
  ProxyComponent(ComponentRef child, KeyRef key = nullptr) : Component(std::move(key)), child_(std::move(child)) {}
  const ComponentRef& child() const { return child_; }

 private:
  ComponentRef child_;
};

class ProxyElement : public ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  void update(ComponentRef newComponent) override;

 protected:
  ComponentRef build() override;
  // Called on update, before the rebuild, with the component replaced.
  virtual void updated(const Component& /*oldComponent*/) {}
};

class InheritedComponent : public ProxyComponent {
 public:
  using ProxyComponent::ProxyComponent;
  // Whether dependents must rebuild when this replaces `oldComponent`.
  virtual bool updateShouldNotify(const InheritedComponent& oldComponent) const = 0;
  std::shared_ptr<Element> createElement() const override;
};

class InheritedElement : public ProxyElement {
 public:
  using ProxyElement::ProxyElement;
  ~InheritedElement() override;
  void unmount() override;
  size_t dependentCount() const { return dependents_.size(); }

 protected:
  void updated(const Component& oldComponent) override;
  void updateInheritance() override;

 private:
  friend class Element;
  std::unordered_set<Element*> dependents_;
};

// ParentDataComponent: writes parent data (a flex factor, a stack position)
// onto the render object of its child, for the render parent above.
class ParentDataComponent : public ProxyComponent {
 public:
  using ProxyComponent::ProxyComponent;
  virtual void applyParentData(RenderObject& renderObject) const = 0;
  std::shared_ptr<Element> createElement() const override;
};

class ParentDataElement : public ProxyElement {
 public:
  using ProxyElement::ProxyElement;
  void applyParentDataTo(RenderObject& renderObject) const;

 protected:
  void updated(const Component& oldComponent) override;
};

// ---------------------------------------------------------------- render object components

class RenderObjectComponent : public Component {
 public:
  using Component::Component;
  virtual std::shared_ptr<RenderObject> createRenderObject(BuildContext& context) const = 0;
  virtual void updateRenderObject(BuildContext& /*context*/, RenderObject& /*renderObject*/) const {}
  virtual void didUnmountRenderObject(RenderObject& /*renderObject*/) const {}
};

class RenderObjectElement : public Element {
 public:
  using Element::Element;
  void mount(Element* parent, Slot slot) override;
  void update(ComponentRef newComponent) override;
  void unmount() override;
  RenderObject* renderObject() const override { return renderObject_.get(); }
  const std::shared_ptr<RenderObject>& renderObjectRef() const { return renderObject_; }

  // How this element's render object takes the render objects of the
  // elements below (`slot` is the child's place: see Element::Slot).
  virtual void insertRenderObjectChild(const std::shared_ptr<RenderObject>& child, Slot slot);
  virtual void moveRenderObjectChild(RenderObject& child, Slot oldSlot, Slot newSlot);
  virtual void removeRenderObjectChild(RenderObject& child, Slot slot);

 protected:
  void performRebuild() override;
  void attachRenderObject(Slot slot) override;
  void detachRenderObject() override;
  void updateSlot(Slot slot) override;
  const RenderObjectComponent& renderComponent() const {
    return static_cast<const RenderObjectComponent&>(component());
  }

 private:
  RenderObjectElement* findAncestorRenderObjectElement() const;
  std::shared_ptr<RenderObject> renderObject_;
  RenderObjectElement* ancestorRenderObjectElement_ = nullptr;
};

class LeafRenderObjectComponent : public RenderObjectComponent {
 public:
  using RenderObjectComponent::RenderObjectComponent;
  std::shared_ptr<Element> createElement() const override;
};

class SingleChildRenderObjectComponent : public RenderObjectComponent {
 public:
  explicit SingleChildRenderObjectComponent(ComponentRef child = nullptr, KeyRef key = nullptr)
      : RenderObjectComponent(std::move(key)), child_(std::move(child)) {}
  const ComponentRef& child() const { return child_; }
  std::shared_ptr<Element> createElement() const override;

 private:
  ComponentRef child_;
};

class SingleChildRenderObjectElement : public RenderObjectElement {
 public:
  using RenderObjectElement::RenderObjectElement;
  void mount(Element* parent, Slot slot) override;
  void update(ComponentRef newComponent) override;
  void visitChildren(const std::function<void(Element&)>& visitor) const override;
  void insertRenderObjectChild(const std::shared_ptr<RenderObject>& child, Slot slot) override;
  void moveRenderObjectChild(RenderObject& child, Slot oldSlot, Slot newSlot) override;
  void removeRenderObjectChild(RenderObject& child, Slot slot) override;

 protected:
  void forgetChild(Element& child) override;

 private:
  std::shared_ptr<Element> child_;
};

class MultiChildRenderObjectComponent : public RenderObjectComponent {
 public:
  explicit MultiChildRenderObjectComponent(std::vector<ComponentRef> children = {}, KeyRef key = nullptr)
      : RenderObjectComponent(std::move(key)), children_(std::move(children)) {}
  const std::vector<ComponentRef>& children() const { return children_; }
  std::shared_ptr<Element> createElement() const override;

 private:
  std::vector<ComponentRef> children_;
};

// The render object must be a RenderBoxContainer.
class MultiChildRenderObjectElement : public RenderObjectElement {
 public:
  using RenderObjectElement::RenderObjectElement;
  void mount(Element* parent, Slot slot) override;
  void update(ComponentRef newComponent) override;
  void visitChildren(const std::function<void(Element&)>& visitor) const override;
  void insertRenderObjectChild(const std::shared_ptr<RenderObject>& child, Slot slot) override;
  void moveRenderObjectChild(RenderObject& child, Slot oldSlot, Slot newSlot) override;
  void removeRenderObjectChild(RenderObject& child, Slot slot) override;
  const std::vector<std::shared_ptr<Element>>& children() const { return children_; }

 protected:
  void forgetChild(Element& child) override;

 private:
  std::vector<std::shared_ptr<Element>> children_;
  std::set<Element*> forgotten_;
};

// ---------------------------------------------------------------- build errors

// What a component whose build fails shows in its place: a red box with the
// error's text. The failure also goes to the build error handler.
class ErrorComponent : public LeafRenderObjectComponent {
 public:
  explicit ErrorComponent(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }
  std::shared_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void debugDescribe(std::vector<std::string>& properties) const override;

 private:
  std::string message_;
};

// Receives every failure of a build: the component's type name and the error.
using BuildErrorHandler = std::function<void(const std::string& componentType, const AsyncError& error)>;
// Replaces the handler (empty: print the failure); returns the previous one.
BuildErrorHandler SetBuildErrorHandler(BuildErrorHandler handler);
// Gives a failed build of `component` to the handler (for elements that build
// outside build(), such as during layout).
void ReportBuildError(const Component& component, const AsyncError& error);

}  // namespace toolkit
