/*
 * Turns wrapped views into a tree of logged nodes. A marker's state owns a NodeManager for the
 * nearest service and links it to the manager of the enclosing marker. Visibility flows from the
 * platform detector through a bool condition into that manager, which can ask for the last result
 * to be repeated. User actions go through a controller that holds the manager weakly. The manager
 * is attached when dependencies change, and its parent link is checked again on each build.
 */
#include "dockui/visualelements/visual_element.h"

#include <cmath>

#include "platform/toolkit/runtime/logging.h"

namespace dockui::visualelements {

using toolkit::BuildContext;
using toolkit::ComponentRef;

// ---------------------------------------------------------------- interactions

InteractionEventIds VisualElementController::logInteractionFromComponents(
    logs::UserAction userAction, std::optional<logs::CardinalDirection> cardinalDirection,
    const std::vector<ExtensionEntry>& extensions) const {
  const std::shared_ptr<NodeManager> manager = manager_.lock();
  if (manager == nullptr) return {};
  return manager->logInteraction(userAction, cardinalDirection, extensions).value_or(InteractionEventIds());
}

InteractionEventIds logInteraction(const VisualElementController& controller, logs::UserAction userAction,
                                   std::optional<logs::CardinalDirection> cardinalDirection,
                                   std::vector<ExtensionEntry> extensions) {
  for (ExtensionEntry& entry : commonInteractionExtensions()) extensions.push_back(std::move(entry));
  return controller.logInteractionFromComponents(userAction, cardinalDirection, extensions);
}

InteractionEventIds logTap(const VisualElementController& controller) { return logInteraction(controller, logs::TAP); }

InteractionEventIds logSwipe(const VisualElementController& controller) {
  return logInteraction(controller, logs::SWIPE, logs::RIGHT);
}

// ---------------------------------------------------------------- detector

bool defaultVisibilityCondition(const toolkit::VisibilityInfo& info) {
  double width = info.visibleBounds.width();
  double height = info.visibleBounds.height();
  // A NaN size fails both comparisons, so it counts as not visible.
  return width >= 10.0 && height >= 10.0;
}

class SyntheticVisibilityDetectorState final : public toolkit::StateOf<SyntheticVisibilityDetector> {
 public:
  void initState() override { registerIn(component().controller_.get()); }
  void didUpdateComponent(const toolkit::Component& oldComponent) override {
    auto& old = static_cast<const SyntheticVisibilityDetector&>(oldComponent);
    // Clear the old controller only while it still points here: another state may have registered
    // with it since, and that link must survive.
    if (old.controller_ != component().controller_ && old.controller_ && old.controller_->state_ == this) {
      old.controller_->state_ = nullptr;
    }
    registerIn(component().controller_.get());
  }
  void dispose() override {
    // The controller holds a raw pointer and can outlive this state, so a refresh timer firing
    // later must find null rather than a destroyed object.
    if (auto* controller = component().controller_.get(); controller && controller->state_ == this) {
      controller->state_ = nullptr;
    }
    lastResult_.reset();
    toolkit::VisibilityDetectorController::instance().forget(key_);
  }
  ComponentRef build(BuildContext&) override {
    // The key is made once per state, so rebuilds present the same identity to the platform
    // detector and dispose() can forget that same key.
    return toolkit::Make<toolkit::VisibilityDetector>(
        key_, [this](const toolkit::VisibilityInfo& info) { onReport(info); }, component().child_);
  }

  const std::optional<bool>& lastResult() const { return lastResult_; }
  void repeatLastResult() {
    if (lastResult_ && component().onVisibilityChanged_) component().onVisibilityChanged_(*lastResult_);
  }

 private:
  void registerIn(SyntheticVisibilityDetectorController* controller) {
    if (controller) controller->state_ = this;
  }
  void onReport(const toolkit::VisibilityInfo& info) {
    // Stored before the callback runs, so that a refresh requested from inside the callback
    // already finds a result to repeat.
    lastResult_ = component().condition_(info);
    if (component().onVisibilityChanged_) component().onVisibilityChanged_(*lastResult_);
  }

  toolkit::KeyRef key_ = std::make_shared<toolkit::UniqueKey>();
  std::optional<bool> lastResult_;
};

SyntheticVisibilityDetectorController::~SyntheticVisibilityDetectorController() {
  // The timer callbacks capture this controller by raw pointer, so none may fire after it is
  // destroyed.
  for (toolkit::Timer& timer : timers_) timer.cancel();
}

void SyntheticVisibilityDetectorController::triggerVisibilityRefresh() {
  if (state_ == nullptr || !state_->lastResult()) return;
  // Finished timers are dropped here so that the vector does not grow with every refresh. Pending
  // ones stay: two calls 100 ms apart repeat the result twice, 550 ms and 650 ms after the first
  // call.
  std::erase_if(timers_, [](const toolkit::Timer& timer) { return !timer.isActive(); });
  timers_.push_back(toolkit::Timer::Run(kRefreshDelay, [this] {
    // The state mounted when the timer fires, if it still has a result.
    if (state_ != nullptr) state_->repeatLastResult();
  }));
}

SyntheticVisibilityDetector::SyntheticVisibilityDetector(
    ComponentRef child, std::function<void(bool)> onVisibilityChanged,
    std::shared_ptr<SyntheticVisibilityDetectorController> controller, Condition condition)
    : child_(std::move(child)),
      onVisibilityChanged_(std::move(onVisibilityChanged)),
      controller_(std::move(controller)),
      condition_(std::move(condition)) {}

std::unique_ptr<toolkit::State> SyntheticVisibilityDetector::createState() const {
  return std::make_unique<SyntheticVisibilityDetectorState>();
}

// ---------------------------------------------------------------- marker

VisualElement::VisualElement(Args args) : StatefulComponent(args.key), args_(std::move(args)) {
  if (args_.child == nullptr && !args_.childBuilder) {
    throw toolkit::ArgumentError("A VisualElement needs a child or a child builder", "child");
  }
}

VEData VisualElement::veData() const {
  std::vector<ExtensionEntry> entries = args_.extensions;
  for (ExtensionEntry& entry : commonExtensions(args_.elementIndex, args_.targetUrl)) entries.push_back(std::move(entry));
  return VEData{args_.veType, ExtensionDictionary::fromEntries(entries)};
}

namespace {

class VEState final : public toolkit::StateOf<VisualElement> {
 public:
  void didChangeDependencies() override { attach(); }
  void didUpdateComponent(const toolkit::Component& oldComponent) override {
    VEData data = component().veData();
    // Equal data is skipped, so a rebuild that changes only the child does not reset the manager's
    // visibility.
    if (manager_ && !(static_cast<const VisualElement&>(oldComponent).veData() == data)) {
      manager_->updateDataAndResetVisibility(std::move(data));
    }
  }
  void dispose() override {
    if (manager_) manager_->dispose();
    // Dropping the lasting strong reference lets the weak holds expire, so controller copies kept
    // in callbacks log nothing from here on.
    manager_.reset();
  }
  ComponentRef build(BuildContext&) override {
    // An ancestor may have changed without telling this marker.
    attachParent();
    ComponentRef child = component().args().child;
    if (child == nullptr) child = component().args().childBuilder(controller_);
    return toolkit::Make<SyntheticVisibilityDetector>(
        child, [this](bool visible) { if (manager_) manager_->setVisibility(visible); }, detector_);
  }

  NodeManager* manager() const { return manager_.get(); }

 private:
  // The nearest marker above, unless a provider comes first.
  NodeManager* findParentManager() const {
    // The walk settles whether a marker or a provider comes first, because the state search below
    // looks for markers alone and would pass over a provider. With marker A above a provider above
    // marker B, the walk from B stops at the provider, so B gets no parent.
    bool isMarker = false;
    context().visitAncestorElements([&isMarker](toolkit::Element& element) {
      const toolkit::Component& c = element.component();
      if (dynamic_cast<const VELoggingServiceProvider*>(&c)) return false;
      if (dynamic_cast<const VisualElement*>(&c)) {
        isMarker = true;
        return false;
      }
      return true;
    });
    if (!isMarker) return nullptr;
    VEState* parent = context().findAncestorStateOfType<VEState>();
    return parent ? parent->manager_.get() : nullptr;
  }

  void attach() {
    const VELoggingServiceProvider* provider = VELoggingServiceProvider::of(context());
    std::shared_ptr<VELoggingService> service = provider ? provider->service() : nullptr;
    NodeManager* parent = findParentManager();
    // A manager is kept only while its service is the one found now; a different service, or none,
    // means discarding it before a new one is made.
    if (manager_ && manager_->service() != service) {
      manager_->dispose();
      manager_.reset();
    }
    if (manager_ == nullptr) {
      if (service) {
        // The callback captures the detector controller by shared pointer instead of this state,
        // so the controller lives as long as the callback does.
        manager_ = std::make_shared<NodeManager>(service, component().veData(), parent,
                                                 [detector = detector_] { detector->triggerVisibilityRefresh(); });
      }
      // Runs without a service too: the manager is then null and the controller becomes empty.
      // Copies of the former controller stay tied to the old manager.
      controller_ = VisualElementController(manager_);
    } else if (manager_->parent() != parent) {
      manager_->updateParentManagerAndResetVisibility(parent);
    }
  }

  void attachParent() {
    if (manager_ == nullptr) return;
    NodeManager* parent = findParentManager();
    if (manager_->parent() != parent) manager_->updateParentManagerAndResetVisibility(parent);
  }

  std::shared_ptr<NodeManager> manager_;  // shared only with the controller's weak hold
  VisualElementController controller_;
  std::shared_ptr<SyntheticVisibilityDetectorController> detector_ =
      std::make_shared<SyntheticVisibilityDetectorController>();
};

}  // namespace

std::unique_ptr<toolkit::State> VisualElement::createState() const { return std::make_unique<VEState>(); }

}  // namespace dockui::visualelements
