/*
 * Turns component descriptions into a tree of longer-lived elements, which hold the states and
 * render objects, and keeps that tree current as descriptions change. A change marks an element
 * dirty and queues it with the build owner. buildScope() then rebuilds the queue from the top
 * down, and each rebuild passes its new description to updateChild(), which keeps, updates,
 * replaces or removes the child element. Removed elements wait in the owner's inactive list, where
 * a global key can still reclaim them with their state, until finalizeTree() unmounts what is
 * left. Render objects are linked along the way through slots, which tell a parent where among its
 * children a render object belongs.
 */
#include "platform/toolkit/widgets/framework.h"

#include <algorithm>
#include <cstdio>

#include "platform/toolkit/runtime/console.h"
#include "platform/toolkit/foundation/diagnostics.h"
#include "platform/toolkit/foundation/error_hook.h"
#include "platform/toolkit/rendering/boxes.h"

namespace toolkit {

namespace {

// A function-local static is constructed on first use, so the handler exists even when another
// file's static initializer reports or installs one. An empty handler means the default report.
BuildErrorHandler& ErrorHandler() {
  static BuildErrorHandler handler;
  return handler;
}


// Hash and compare keys by value through the pointer, so a key object made by the newest build
// finds the old child whose key is equal but a different object. Neither functor accepts a null
// key.
struct KeyHash {
  size_t operator()(const Key* k) const { return k->hash(); }
};
struct KeyEqual {
  bool operator()(const Key* a, const Key* b) const { return a->equals(*b); }
};

}  // namespace

void ReportBuildError(const Component& component, const AsyncError& error) {
  std::string type = component.typeName();
  if (ErrorHandler()) {
    ErrorHandler()(type, error);
  } else {
    ReportToolkitError({error, "widgets library", "while building " + type});
  }
}

// Returns the handler it replaces so that a caller can put it back later. Passing an empty handler
// restores the default reporting.
BuildErrorHandler SetBuildErrorHandler(BuildErrorHandler handler) {
  BuildErrorHandler previous = std::move(ErrorHandler());
  ErrorHandler() = std::move(handler);
  return previous;
}

// ---------------------------------------------------------------- keys

bool KeysEqual(const KeyRef& a, const KeyRef& b) {
  // Two missing keys count as equal, which lets unkeyed components of the same type match by
  // position. A missing key never equals a present one.
  if (!a || !b) return !a && !b;
  return a->equals(*b);
}

std::string UniqueKey::toString() const {
  char buffer[32];
  // Drops the low four bits of the hash and prints the next twenty as five hex digits: a hash of
  // 0x12345678 gives 0x1234567 after the shift, 0x34567 after the mask, and so "[#34567]".
  // Different keys can print alike, so this is for reading, not for comparing.
  std::snprintf(buffer, sizeof buffer, "[#%05zx]", (hash() >> 4) & 0xFFFFF);
  return buffer;
}

std::string GlobalKey::toString() const {
  if (!label_.empty()) return "[GlobalKey " + label_ + "]";
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "[GlobalKey #%05zx]", (hash() >> 4) & 0xFFFFF);
  return buffer;
}

// Null when no element holds the key, and also when the element that holds it is not a stateful
// one.
State* GlobalKey::currentState() const {
  auto* stateful = dynamic_cast<StatefulElement*>(element_);
  return stateful ? &stateful->state() : nullptr;
}

RenderObject* GlobalKey::currentRenderObject() const { return element_ ? element_->renderObject() : nullptr; }

// ---------------------------------------------------------------- components

bool Component::CanUpdate(const Component& a, const Component& b) {
  // Decides whether an element survives with its state: the exact dynamic types must be the same
  // and the keys equal. A subclass does not match its base class.
  return typeid(a) == typeid(b) && KeysEqual(a.key(), b.key());
}

std::string Component::typeName() const { return ShortTypeName(typeid(*this)); }

State* BuildContext::StateOfElement(Element& e) {
  auto* stateful = dynamic_cast<StatefulElement*>(&e);
  return stateful ? &stateful->state() : nullptr;
}

const Component& BuildContext::ComponentOf(Element& e) { return e.component(); }

// ---------------------------------------------------------------- element

Element::Element(ComponentRef component) : component_(std::move(component)) {}

Element::~Element() = default;

void Element::visitAncestorElements(const std::function<bool(Element&)>& visitor) const {
  for (Element* e = parent_; e; e = e->parent_) {
    if (!visitor(*e)) return;
  }
}

void Element::visitChildren(const std::function<void(Element&)>&) const {}

// The visitor cannot stop the walk, so the check on found keeps the first render object and passes
// over later children.
RenderObject* Element::renderObject() const {
  RenderObject* found = nullptr;
  visitChildren([&found](Element& child) {
    if (!found) found = child.renderObject();
  });
  return found;
}

// The parent link, depth and owner are set before updateInheritance(), which reads the parent. A
// root has depth 1 and no parent to take an owner from, so mountAsRoot() sets the owner
// beforehand.
void Element::mount(Element* parent, Slot slot) {
  parent_ = parent;
  slot_ = slot;
  lifecycle_ = Lifecycle::kActive;
  depth_ = parent ? parent->depth_ + 1 : 1;
  if (parent) owner_ = parent->owner_;
  if (auto* global = dynamic_cast<const GlobalKey*>(component_->key().get())) global->element_ = this;
  updateInheritance();
}

void Element::mountAsRoot(BuildOwner& owner) {
  owner_ = &owner;
  mount(nullptr, nullptr);
}

void Element::update(ComponentRef newComponent) { component_ = std::move(newComponent); }

void Element::unmount() {
  if (auto* global = dynamic_cast<const GlobalKey*>(component_->key().get())) {
    // Another element may have registered under the same key since, and its registration must
    // survive this one's unmount.
    if (global->element_ == this) global->element_ = nullptr;
  }
  for (InheritedElement* dep : dependencies_) dep->dependents_.erase(this);
  dependencies_.clear();
  lifecycle_ = Lifecycle::kDefunct;
}

// Puts a retaken element back to work. Its inherited map is looked up again from the new parent,
// so the parent must be linked and activated first.
void Element::activate() {
  bool hadDependencies = hadDependencies_;
  hadDependencies_ = false;
  lifecycle_ = Lifecycle::kActive;
  dependencies_.clear();
  updateInheritance();
  // An element that was dirty when removed may have left the queue without being rebuilt, because
  // rebuild() skips inactive elements. markNeedsBuild() ignores an element already flagged, so the
  // flag is cleared first to get it queued again.
  if (dirty_ && owner_) {
    dirty_ = false;
    markNeedsBuild();
  }
  // Above the new place other inherited components may be found.
  if (hadDependencies) didChangeDependencies();
}

void Element::deactivate() {
  // Remembered before the set is emptied, so that activate() knows whether to report changed
  // dependencies.
  hadDependencies_ = !dependencies_.empty();
  for (InheritedElement* dep : dependencies_) dep->dependents_.erase(this);
  dependencies_.clear();
  lifecycle_ = Lifecycle::kInactive;
}

void Element::didChangeDependencies() { markNeedsBuild(); }

void Element::markNeedsBuild() {
  // An inactive or defunct element is not queued, and repeated marks before a rebuild collapse
  // into one.
  if (lifecycle_ != Lifecycle::kActive || dirty_) return;
  dirty_ = true;
  if (owner_) owner_->scheduleBuildFor(*this);
}

// force is for updates, where a new description has arrived although the element was never marked
// dirty. Even a forced rebuild does nothing unless the element is active.
void Element::rebuild(bool force) {
  if (lifecycle_ != Lifecycle::kActive || (!dirty_ && !force)) return;
  ++buildCount_;
  if (owner_) ++owner_->rebuildCount;
  performRebuild();
}

// The map is shared by pointer with the parent, so an ordinary element costs no copy.
// InheritedElement overrides this to extend the map.
void Element::updateInheritance() { inherited_ = parent_ ? parent_->inherited_ : nullptr; }

// Looks up the nearest inherited component of exactly this type without registering a dependency,
// so the caller is not rebuilt when it changes.
const InheritedComponent* Element::findInherited(std::type_index type) const {
  if (!inherited_) return nullptr;
  auto it = inherited_->find(type);
  return it == inherited_->end() ? nullptr : static_cast<const InheritedComponent*>(&it->second->component());
}

// As findInherited(), but records the link on both sides: the ancestor needs it to notify this
// element, and this element needs it to withdraw when it is deactivated or unmounted. Both sets
// must change together, since they hold raw pointers.
const InheritedComponent* Element::dependOnInherited(std::type_index type) {
  if (!inherited_) return nullptr;
  auto it = inherited_->find(type);
  if (it == inherited_->end()) return nullptr;
  InheritedElement* ancestor = it->second;
  dependencies_.insert(ancestor);
  ancestor->dependents_.insert(this);
  return static_cast<const InheritedComponent*>(&ancestor->component());
}

// Reconciles one child place and returns the element that now fills it. No new component removes
// the child; the same component object keeps it untouched apart from its slot; a compatible one
// updates it in place, state included; anything else deactivates the old child and inflates a new
// one. The caller must store the result, since it may be a different element or null.
std::shared_ptr<Element> Element::updateChild(std::shared_ptr<Element> child, ComponentRef newComponent,
                                              Slot newSlot) {
  if (!newComponent) {
    if (child) deactivateChild(child);
    return nullptr;
  }
  if (child) {
    if (child->component_ == newComponent) {
      // The very same description: nothing below changes.
      if (child->slot_ != newSlot) updateSlotForChild(*child, newSlot);
      return child;
    }
    if (Component::CanUpdate(*child->component_, *newComponent)) {
      if (child->slot_ != newSlot) updateSlotForChild(*child, newSlot);
      child->update(std::move(newComponent));
      return child;
    }
    deactivateChild(child);
  }
  return inflateComponent(std::move(newComponent), newSlot);
}

std::shared_ptr<Element> Element::inflateComponent(ComponentRef component, Slot slot) {
  if (auto* global = dynamic_cast<const GlobalKey*>(component->key().get())) {
    // A global key lets a subtree move to another parent with its states. The retaken element is
    // activated here first, because rebuild() ignores inactive elements, and then goes through
    // updateChild() to receive the new description.
    if (auto moved = retakeInactiveElement(*global, component)) {
      moved->activateWithParent(this, slot);
      return updateChild(std::move(moved), std::move(component), slot);
    }
  }
  std::shared_ptr<Element> element = component->createElement();
  element->mount(this, slot);
  return element;
}

std::shared_ptr<Element> Element::retakeInactiveElement(const GlobalKey& key, const ComponentRef& component) {
  Element* element = key.element_;
  if (!element || !Component::CanUpdate(*element->component_, *component)) return nullptr;
  // The old parent may hold the only owning pointer, and forgetChild() can drop it, so this
  // reference keeps the element alive through the move.
  std::shared_ptr<Element> keep = element->shared_from_this();
  if (Element* oldParent = element->parent_) {
    // Still in the tree under its old parent, which has not rebuilt yet.
    oldParent->forgetChild(*element);
    oldParent->deactivateChild(keep);
  }
  auto& inactive = owner_->inactive_;
  // Taken off the list, which deactivateChild() may just have added it to, so that finalizeTree()
  // has no claim on an element that is in use again.
  inactive.erase(std::remove(inactive.begin(), inactive.end(), keep), inactive.end());
  return keep;
}

namespace {
void DeactivateRecursively(Element& e) {
  e.deactivate();
  e.visitChildren([](Element& child) { DeactivateRecursively(child); });
}
// Parents before children: each element takes its inherited map from its parent, which must
// already have the map of the new place.
void ActivateRecursively(Element& e) {
  e.activate();
  e.visitChildren([](Element& child) { ActivateRecursively(child); });
}
// Children before parents, so a state is disposed while the elements above it are still mounted.
void UnmountRecursively(Element& e) {
  e.visitChildren([](Element& child) { UnmountRecursively(child); });
  e.unmount();
}
// The setter is passed in because depth_ is reached from the member function that supplies the
// lambda, not from this free function.
void Redepth(Element& e, int depth, const std::function<void(Element&, int)>& set) {
  set(e, depth);
  e.visitChildren([&](Element& child) { Redepth(child, depth + 1, set); });
}
}  // namespace

// Takes the child out of the tree without destroying it. Its render objects are unlinked at once,
// while the elements stay on the inactive list in case a global key retakes them before
// finalizeTree(). The parent link is cleared before the detach, which works because render object
// elements remember their render ancestor themselves.
void Element::deactivateChild(const std::shared_ptr<Element>& child) {
  child->parent_ = nullptr;
  child->detachRenderObject();
  if (owner_) owner_->inactive_.push_back(child);
  if (child->lifecycle_ == Lifecycle::kActive) DeactivateRecursively(*child);
}

// Depths are corrected before activation, since activation can queue elements that the build owner
// sorts by depth. The render objects are attached last, when the new parent chain is in place.
void Element::activateWithParent(Element* parent, Slot slot) {
  parent_ = parent;
  Redepth(*this, parent->depth_ + 1, [](Element& e, int d) { e.depth_ = d; });
  ActivateRecursively(*this);
  attachRenderObject(slot);
}

// An element without a render object of its own passes the slot on to its children. The recursion
// ends at the first render object element on each branch, whose override attaches its whole render
// subtree in one step.
void Element::attachRenderObject(Slot slot) {
  visitChildren([slot](Element& child) { child.attachRenderObject(slot); });
  slot_ = slot;
}

void Element::detachRenderObject() {
  visitChildren([](Element& child) { child.detachRenderObject(); });
  slot_ = nullptr;
}

void Element::updateSlotForChild(Element& child, Slot slot) { child.updateSlot(slot); }

// Matches old children to new components so that states follow their components. Each child's slot
// is the element before it. With keys, old A B C D and new A C B D: A matches at the top and D is
// counted at the bottom; B and C go into the key map, then C is placed after A and B after C;
// last, D is updated with B as its slot instead of C, which moves its render object.
std::vector<std::shared_ptr<Element>> Element::updateChildren(const std::vector<std::shared_ptr<Element>>& oldChildren,
                                                              const std::vector<ComponentRef>& newComponents,
                                                              const std::set<Element*>& forgotten) {
  // A forgotten child now lives under another parent, so it counts as missing here and must be
  // neither updated nor deactivated.
  auto replace = [&](const std::shared_ptr<Element>& e) -> std::shared_ptr<Element> {
    return e && !forgotten.count(e.get()) ? e : nullptr;
  };
  int newTop = 0, oldTop = 0;
  int newBottom = int(newComponents.size()) - 1;
  int oldBottom = int(oldChildren.size()) - 1;
  std::vector<std::shared_ptr<Element>> result(newComponents.size());
  Element* previous = nullptr;

  // Matching children at the top, in order.
  while (oldTop <= oldBottom && newTop <= newBottom) {
    auto oldChild = replace(oldChildren[oldTop]);
    const ComponentRef& component = newComponents[newTop];
    if (!oldChild || !Component::CanUpdate(*oldChild->component_, *component)) break;
    result[newTop] = updateChild(oldChild, component, previous);
    previous = result[newTop].get();
    ++newTop;
    ++oldTop;
  }
  // Matching children at the bottom: only counted now, updated last.
  while (oldTop <= oldBottom && newTop <= newBottom) {
    auto oldChild = replace(oldChildren[oldBottom]);
    const ComponentRef& component = newComponents[newBottom];
    if (!oldChild || !Component::CanUpdate(*oldChild->component_, *component)) break;
    // These children cannot be updated yet: each slot is the sibling before it, and that one is
    // unknown until the middle is settled.
    --oldBottom;
    --newBottom;
  }
  // In between: keyed old children may be taken over by key; the rest go.
  bool haveOldChildren = oldTop <= oldBottom;
  std::unordered_map<const Key*, std::shared_ptr<Element>, KeyHash, KeyEqual> oldKeyed;
  if (haveOldChildren) {
    for (; oldTop <= oldBottom; ++oldTop) {
      auto oldChild = replace(oldChildren[oldTop]);
      if (!oldChild) continue;
      // An unkeyed child in the middle has nothing to be found by, so it is let go right away.
      if (oldChild->component_->key()) oldKeyed[oldChild->component_->key().get()] = oldChild;
      else deactivateChild(oldChild);
    }
  }
  for (; newTop <= newBottom; ++newTop) {
    const ComponentRef& component = newComponents[newTop];
    std::shared_ptr<Element> oldChild;
    if (haveOldChildren && component->key()) {
      auto it = oldKeyed.find(component->key().get());
      if (it != oldKeyed.end()) {
        // An equal key on a different component type is no match. The old child then stays in the
        // map to be deactivated below, and a new element is inflated in its place.
        if (Component::CanUpdate(*it->second->component_, *component)) {
          oldChild = it->second;
          oldKeyed.erase(it);
        }
      }
    }
    result[newTop] = updateChild(oldChild, component, previous);
    previous = result[newTop].get();
  }
  // The matching bottom, now in its final place.
  newBottom = int(newComponents.size()) - 1;
  oldBottom = int(oldChildren.size()) - 1;
  while (oldTop <= oldBottom && newTop <= newBottom) {
    result[newTop] = updateChild(oldChildren[oldTop], newComponents[newTop], previous);
    previous = result[newTop].get();
    ++newTop;
    ++oldTop;
  }
  // Keyed children that no new component claimed. The second look at forgotten catches those that
  // a global key moved away while the middle was being updated.
  for (auto& [key, element] : oldKeyed) {
    if (!forgotten.count(element.get())) deactivateChild(element);
  }
  return result;
}

void Element::debugDescribe(std::vector<std::string>& properties) const {
  if (component_->key()) properties.push_back(component_->key()->toString());
  component_->debugDescribe(properties);
  if (dirty_) properties.push_back("dirty");
}

void Element::dumpInto(std::string& out, int depth) const {
  std::vector<std::string> properties;
  debugDescribe(properties);
  TreeDumper line;
  line.line(depth, component_->typeName(), properties);
  out += line.text();
  visitChildren([&out, depth](Element& child) { child.dumpInto(out, depth + 1); });
}

std::string Element::toStringDeep() const {
  std::string out;
  dumpInto(out, 0);
  return out;
}

// ---------------------------------------------------------------- build owner

void BuildOwner::scheduleBuildFor(Element& element) {
  if (element.inDirtyList_) return;
  // Only the first element queued outside a build asks for one, so three marks in a row make one
  // request. During buildScope() no request is needed, because its loop picks up new entries.
  bool first = dirty_.empty() && !building_;
  element.inDirtyList_ = true;
  dirty_.push_back(element.shared_from_this());
  if (first && onBuildScheduled_) onBuildScheduled_();
}

void BuildOwner::buildScope() {
  building_ = true;
  while (!dirty_.empty()) {
    // The batch is moved out so that elements marked dirty during the builds collect in a fresh
    // list, which the next pass takes.
    std::vector<std::shared_ptr<Element>> batch = std::move(dirty_);
    dirty_.clear();
    // Parents go first: rebuilding one may update a dirty child below it and clear its flag, and
    // the child's own turn then does nothing instead of building twice.
    std::stable_sort(batch.begin(), batch.end(),
                     [](const auto& a, const auto& b) { return a->depth() < b->depth(); });
    for (auto& element : batch) {
      // Reset before the rebuild, so that an element marked again afterwards can be queued again.
      element->inDirtyList_ = false;
      element->rebuild();
    }
  }
  building_ = false;
}

void BuildOwner::finalizeTree() {
  while (!inactive_.empty()) {
    std::vector<std::shared_ptr<Element>> gone = std::move(inactive_);
    inactive_.clear();
    // Children first: a state is disposed before the state above it.
    std::stable_sort(gone.begin(), gone.end(), [](const auto& a, const auto& b) { return a->depth() > b->depth(); });
    for (auto& element : gone) {
      // An element may have been unmounted already as part of another entry's subtree, and a
      // second unmount would dispose its state twice.
      if (element->lifecycle() == Element::Lifecycle::kInactive) UnmountRecursively(*element);
    }
  }
}

// ---------------------------------------------------------------- component elements

std::shared_ptr<Element> StatelessComponent::createElement() const {
  return std::make_shared<StatelessElement>(ref());
}

std::shared_ptr<Element> StatefulComponent::createElement() const {
  return std::make_shared<StatefulElement>(ref());
}

void ComponentElement::mount(Element* parent, Slot slot) {
  Element::mount(parent, slot);
  firstBuild();
}

void ComponentElement::visitChildren(const std::function<void(Element&)>& visitor) const {
  if (child_) visitor(*child_);
}

RenderObject* ComponentElement::renderObject() const { return child_ ? child_->renderObject() : nullptr; }

// A build that throws or returns nothing is reported and replaced by an ErrorComponent, so the
// failure stays in this place and the rest of the tree still builds.
void ComponentElement::performRebuild() {
  ComponentRef built;
  try {
    built = build();
    // Every build yields a component; an empty one would leave the place of
    // this element's render object undefined for its siblings.
    if (!built) throw StateError(component().typeName() + " built no component");
  } catch (...) {
    AsyncError error = AsyncError::Current();
    ReportBuildError(component(), error);
    built = Make<ErrorComponent>(error.text());
  }
  Element::performRebuild();  // clears the dirty flag
  // The child gets this element's own slot, because a component element has no render object and
  // the one below stands in its position. The dirty flag is already clear, so a mark made while
  // the child updates is not lost.
  child_ = updateChild(child_, built, slot());
}

void ComponentElement::forgetChild(Element& child) {
  if (child_.get() == &child) child_.reset();
}

void ComponentElement::updateSlot(Slot slot) {
  Element::updateSlot(slot);
  if (child_) updateSlotForChild(*child_, slot);
}

void StatelessElement::update(ComponentRef newComponent) {
  Element::update(std::move(newComponent));
  rebuild(true);
}

ComponentRef StatelessElement::build() {
  return static_cast<const StatelessComponent&>(component()).build(*this);
}

// The state is linked to its element only after createState() returns, so the state's constructor
// cannot use context(); initState() is the first place that can.
StatefulElement::StatefulElement(ComponentRef component)
    : ComponentElement(component),
      state_(static_cast<const StatefulComponent&>(*component).createState()) {
  state_->element_ = this;
  state_->component_ = std::move(component);
}

StatefulElement::~StatefulElement() = default;

// Runs after Element::mount(), so inherited components can already be looked up in initState().
// The state hears of its dependencies once here, before its first build.
void StatefulElement::firstBuild() {
  state_->initState();
  state_->didChangeDependencies();
  rebuild();
}

void StatefulElement::performRebuild() {
  if (didChangeDependencies_) {
    didChangeDependencies_ = false;
    state_->didChangeDependencies();
  }
  ComponentElement::performRebuild();
}

ComponentRef StatefulElement::build() { return state_->build(*this); }

void StatefulElement::update(ComponentRef newComponent) {
  ComponentRef old = componentRef();
  Element::update(newComponent);
  // The state is switched to the new component before didUpdateComponent(), which can then compare
  // it with the old one. The local reference keeps the old one alive for that call.
  state_->component_ = std::move(newComponent);
  state_->didUpdateComponent(*old);
  rebuild(true);
}

// The element is active again before the state is told. A moved stateful element is marked for a
// rebuild even if it depended on nothing.
void StatefulElement::activate() {
  Element::activate();
  state_->activate();
  markNeedsBuild();
}

void StatefulElement::deactivate() {
  // The state is told first, while the element is still active and its dependencies are still
  // recorded.
  state_->deactivate();
  Element::deactivate();
}

void StatefulElement::unmount() {
  // The element is defunct before dispose() runs, so calling setState() from there throws, while
  // context() still works until the link is cleared below.
  Element::unmount();
  state_->dispose();
  state_->element_ = nullptr;
}

void StatefulElement::didChangeDependencies() {
  Element::didChangeDependencies();
  // The state is told in performRebuild(), just before it builds, so several changes before one
  // rebuild give a single call.
  didChangeDependencies_ = true;
}

// Throws before the change runs if the state has no element or a defunct one. On an inactive
// element the change is applied but nothing is queued; activate() marks the element if it returns
// to the tree.
void State::setState(const std::function<void()>& change) {
  if (!element_ || element_->lifecycle() == Element::Lifecycle::kDefunct) {
    throw StateError("setState() called after dispose(): " + componentBase().typeName());
  }
  if (change) change();
  element_->markNeedsBuild();
}

bool State::mounted() const { return element_ && element_->mounted(); }

BuildContext& State::context() const {
  if (!element_) throw StateError("This state is not in a tree: " + componentBase().typeName());
  return *element_;
}

// ---------------------------------------------------------------- proxies

void ProxyElement::update(ComponentRef newComponent) {
  ComponentRef old = componentRef();
  Element::update(std::move(newComponent));
  // Dependents are notified before the child is updated. If the child is the same component object
  // as before, updateChild() stops there, so below this point only the marked elements rebuild.
  updated(*old);
  rebuild(true);
}

ComponentRef ProxyElement::build() { return static_cast<const ProxyComponent&>(component()).child(); }

std::shared_ptr<Element> InheritedComponent::createElement() const {
  return std::make_shared<InheritedElement>(ref());
}

InheritedElement::~InheritedElement() {
  // Dependents hold raw pointers to this element, so it withdraws from them before it goes.
  for (Element* dependent : dependents_) dependent->dependencies_.erase(this);
}

void InheritedElement::unmount() {
  for (Element* dependent : dependents_) dependent->dependencies_.erase(this);
  dependents_.clear();
  ProxyElement::unmount();
}

// Copies the parent's map and enters itself under its own exact type, replacing an outer component
// of that type. Under two nested MediaQuery components, descendants of the inner one therefore
// find the inner one, while elements outside it keep the outer map.
void InheritedElement::updateInheritance() {
  auto map = std::make_shared<InheritedMap>();
  if (parent() && parent()->inherited_) *map = *parent()->inherited_;
  const Component& own = component();
  (*map)[std::type_index(typeid(own))] = this;
  inherited_ = std::move(map);
}

void InheritedElement::updated(const Component& oldComponent) {
  const auto& now = static_cast<const InheritedComponent&>(component());
  if (!now.updateShouldNotify(static_cast<const InheritedComponent&>(oldComponent))) return;
  // A copy, so that the loop does not depend on the set staying unchanged while dependents react.
  std::vector<Element*> dependents(dependents_.begin(), dependents_.end());
  for (Element* dependent : dependents) dependent->didChangeDependencies();
}

std::shared_ptr<Element> ParentDataComponent::createElement() const {
  return std::make_shared<ParentDataElement>(ref());
}

void ParentDataElement::applyParentDataTo(RenderObject& renderObject) const {
  static_cast<const ParentDataComponent&>(component()).applyParentData(renderObject);
}

void ParentDataElement::updated(const Component&) {
  // Apply to the render objects of the nearest render object elements below.
  std::function<void(Element&)> apply = [&](Element& e) {
    if (auto* r = dynamic_cast<RenderObjectElement*>(&e)) {
      applyParentDataTo(*r->renderObject());
      // Stops at the first render object on each branch: parent data belongs to the link between a
      // render object and its render parent, so deeper ones are not concerned.
      return;
    }
    e.visitChildren(apply);
  };
  visitChildren(apply);
}

// ---------------------------------------------------------------- render object elements

void RenderObjectElement::mount(Element* parent, Slot slot) {
  Element::mount(parent, slot);
  renderObject_ = renderComponent().createRenderObject(*this);
  attachRenderObject(slot);
  Element::performRebuild();
}

void RenderObjectElement::update(ComponentRef newComponent) {
  Element::update(std::move(newComponent));
  renderComponent().updateRenderObject(*this, *renderObject_);
  Element::performRebuild();
}

// Reached when the element was marked dirty without a new component, for instance after an
// inherited component changed. The current component is applied again with what it now reads from
// the context.
void RenderObjectElement::performRebuild() {
  renderComponent().updateRenderObject(*this, *renderObject_);
  Element::performRebuild();
}

void RenderObjectElement::unmount() {
  Element::unmount();
  renderComponent().didUnmountRenderObject(*renderObject_);
}

RenderObjectElement* RenderObjectElement::findAncestorRenderObjectElement() const {
  for (Element* e = parent(); e; e = e->parent()) {
    if (auto* r = dynamic_cast<RenderObjectElement*>(e)) return r;
  }
  return nullptr;
}

// The slot is set while no render ancestor is recorded, so updateSlot() moves nothing and the
// insertion alone decides the position.
void RenderObjectElement::attachRenderObject(Slot slot) {
  updateSlot(slot);
  ancestorRenderObjectElement_ = findAncestorRenderObjectElement();
  if (ancestorRenderObjectElement_) ancestorRenderObjectElement_->insertRenderObjectChild(renderObject_, slot);
  // Parent data components between here and the render parent apply theirs.
  for (Element* e = parent(); e && e != ancestorRenderObjectElement_; e = e->parent()) {
    if (auto* data = dynamic_cast<ParentDataElement*>(e)) data->applyParentDataTo(*renderObject_);
  }
}

// Uses the remembered ancestor, since the parent link may already be cut. Children are not
// visited: their render objects stay linked to this one and leave and return with it.
void RenderObjectElement::detachRenderObject() {
  if (ancestorRenderObjectElement_) {
    ancestorRenderObjectElement_->removeRenderObjectChild(*renderObject_, slot());
    ancestorRenderObjectElement_ = nullptr;
  }
  // Calls the base version to bypass the override, which is meant for moves under a render parent.
  Element::updateSlot(nullptr);
}

void RenderObjectElement::updateSlot(Slot slot) {
  Slot old = this->slot();
  Element::updateSlot(slot);
  if (ancestorRenderObjectElement_ && old != slot) {
    ancestorRenderObjectElement_->moveRenderObjectChild(*renderObject_, old, slot);
  }
}

// The default for elements that take no children; a subclass that does must override it.
void RenderObjectElement::insertRenderObjectChild(const std::shared_ptr<RenderObject>&, Slot) {
  throw StateError(component().typeName() + " cannot hold a child render object");
}
void RenderObjectElement::moveRenderObjectChild(RenderObject&, Slot, Slot) {}
void RenderObjectElement::removeRenderObjectChild(RenderObject&, Slot) {}

std::shared_ptr<Element> LeafRenderObjectComponent::createElement() const {
  return std::make_shared<RenderObjectElement>(ref());
}

std::shared_ptr<Element> SingleChildRenderObjectComponent::createElement() const {
  return std::make_shared<SingleChildRenderObjectElement>(ref());
}

void SingleChildRenderObjectElement::mount(Element* parent, Slot slot) {
  RenderObjectElement::mount(parent, slot);
  child_ = updateChild(child_, static_cast<const SingleChildRenderObjectComponent&>(component()).child(), nullptr);
}

void SingleChildRenderObjectElement::update(ComponentRef newComponent) {
  RenderObjectElement::update(std::move(newComponent));
  child_ = updateChild(child_, static_cast<const SingleChildRenderObjectComponent&>(component()).child(), nullptr);
}

void SingleChildRenderObjectElement::visitChildren(const std::function<void(Element&)>& visitor) const {
  if (child_) visitor(*child_);
}

void SingleChildRenderObjectElement::forgetChild(Element& child) {
  if (child_.get() == &child) child_.reset();
}

void SingleChildRenderObjectElement::insertRenderObjectChild(const std::shared_ptr<RenderObject>& child, Slot) {
  auto* holder = dynamic_cast<RenderBoxWithChild*>(renderObject());
  auto box = std::dynamic_pointer_cast<RenderBox>(child);
  if (!holder || !box) throw StateError(component().typeName() + " cannot hold a child render object");
  holder->setChild(std::move(box));
}

void SingleChildRenderObjectElement::moveRenderObjectChild(RenderObject&, Slot, Slot) {}

void SingleChildRenderObjectElement::removeRenderObjectChild(RenderObject& child, Slot) {
  auto* holder = static_cast<RenderBoxWithChild*>(renderObject());
  // Clears the place only if this child still holds it, so that removing an old child cannot drop
  // one set since.
  if (holder->child() == &child) holder->setChild(nullptr);
}

std::shared_ptr<Element> MultiChildRenderObjectComponent::createElement() const {
  return std::make_shared<MultiChildRenderObjectElement>(ref());
}

void MultiChildRenderObjectElement::mount(Element* parent, Slot slot) {
  RenderObjectElement::mount(parent, slot);
  const auto& components = static_cast<const MultiChildRenderObjectComponent&>(component()).children();
  children_.clear();
  Element* previous = nullptr;
  for (const ComponentRef& c : components) {
    // The slot is the element made just before, so render children are inserted in component
    // order; the first one gets null.
    children_.push_back(inflateComponent(c, previous));
    previous = children_.back().get();
  }
}

void MultiChildRenderObjectElement::update(ComponentRef newComponent) {
  RenderObjectElement::update(std::move(newComponent));
  const auto& components = static_cast<const MultiChildRenderObjectComponent&>(component()).children();
  // The forgotten set must last until here: it tells updateChildren() which entries of the old
  // list have moved elsewhere. The list returned no longer needs it.
  children_ = updateChildren(children_, components, forgotten_);
  forgotten_.clear();
}

void MultiChildRenderObjectElement::visitChildren(const std::function<void(Element&)>& visitor) const {
  for (const auto& child : children_) {
    // A forgotten child stays in the list until the next update, but walks must pass it over, or
    // this element would deactivate or unmount a child that another parent now owns.
    if (!forgotten_.count(child.get())) visitor(*child);
  }
}

void MultiChildRenderObjectElement::forgetChild(Element& child) { forgotten_.insert(&child); }

namespace {
// Turns a slot into the render box to insert after. Null means there is no sibling before it, or
// that the sibling has no render box.
RenderBox* RenderAfter(Element::Slot slot) {
  return slot ? dynamic_cast<RenderBox*>(slot->renderObject()) : nullptr;
}
}  // namespace

void MultiChildRenderObjectElement::insertRenderObjectChild(const std::shared_ptr<RenderObject>& child, Slot slot) {
  auto* container = dynamic_cast<RenderBoxContainer*>(renderObject());
  auto box = std::dynamic_pointer_cast<RenderBox>(child);
  if (!container || !box) throw StateError(component().typeName() + " cannot hold child render objects");
  container->insert(std::move(box), RenderAfter(slot));
}

void MultiChildRenderObjectElement::moveRenderObjectChild(RenderObject& child, Slot, Slot newSlot) {
  static_cast<RenderBoxContainer*>(renderObject())->move(static_cast<RenderBox&>(child), RenderAfter(newSlot));
}

void MultiChildRenderObjectElement::removeRenderObjectChild(RenderObject& child, Slot) {
  static_cast<RenderBoxContainer*>(renderObject())->remove(static_cast<RenderBox&>(child));
}

// ---------------------------------------------------------------- errors

std::shared_ptr<RenderObject> ErrorComponent::createRenderObject(BuildContext&) const {
  auto text = std::make_shared<RenderParagraph>(message_, TextStyle{.color = Color(0xFFFFFF66), .fontSize = 12});
  auto expand = std::make_shared<RenderConstrainedBox>(BoxConstraints::Expand(), text);
  return std::make_shared<RenderDecoratedBox>(BoxDecoration{.color = Color(0xFFB00020)},
                                              DecorationPosition::kBackground, expand);
}

void ErrorComponent::debugDescribe(std::vector<std::string>& properties) const {
  properties.push_back("\"" + message_ + "\"");
}

}  // namespace toolkit
