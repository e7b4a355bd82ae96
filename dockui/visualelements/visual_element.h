// dockui/visualelements/visual_element.h
//
// The marker views:
// - VELoggingServiceProvider: makes one VELoggingService available below it, and
//   starts a new tree of markers there.
// - VisualElement: wraps a view the product measures; records an impression when
//   the view becomes visible (at least 10 × 10 logical pixels of it on screen) and
//   its parent marker is recorded; its controller logs taps and swipes.
// - SyntheticVisibilityDetector and its controller: the platform's visibility
//   detector reduced to a bool, able to repeat its last result 550 ms later.
// - logInteraction(), logTap(), logSwipe(): the interaction operations.
//
// Example:
//   Make<VELoggingServiceProvider>(service,
//       Make<VisualElement>(VisualElement::Args{.veType = VisualElementType(7),
//           .childBuilder = [](const VisualElementController& c) { ... logTap(c) ... }}));
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "dockui/visualelements/logging_service.h"
#include "platform/toolkit/visibility/visibility_detector.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::visualelements {

class VELoggingServiceProvider : public toolkit::InheritedComponent {
 public:
  VELoggingServiceProvider(std::shared_ptr<VELoggingService> service, toolkit::ComponentRef child,
                           toolkit::KeyRef key = nullptr)
      : InheritedComponent(std::move(child), std::move(key)), service_(std::move(service)) {}

  const std::shared_ptr<VELoggingService>& service() const { return service_; }
  // Services compare by identity.
  bool updateShouldNotify(const toolkit::InheritedComponent& oldComponent) const override {
    return static_cast<const VELoggingServiceProvider&>(oldComponent).service_ != service_;
  }
  // The nearest provider above `context`, or null; registers the dependency.
  static const VELoggingServiceProvider* of(toolkit::BuildContext& context) {
    return context.dependOnInheritedComponentOfExactType<VELoggingServiceProvider>();
  }

 private:
  std::shared_ptr<VELoggingService> service_;
};

// VisualElementController: what the marked view logs through. It holds its
// marker's manager weakly: a view may keep a copy (in a tap callback, a
// pending call) after the marker left the screen or took a new service, and
// then it logs nothing.
class VisualElementController {
 public:
  explicit VisualElementController(std::weak_ptr<NodeManager> manager = {}) : manager_(std::move(manager)) {}
  std::shared_ptr<NodeManager> manager() const { return manager_.lock(); }

  // An empty map without a manager or where the manager gives none.
  InteractionEventIds logInteractionFromComponents(logs::UserAction userAction,
                                                   std::optional<logs::CardinalDirection> cardinalDirection,
                                                   const std::vector<ExtensionEntry>& extensions) const;

 private:
  std::weak_ptr<NodeManager> manager_;
};

// The interaction operations on a controller.
InteractionEventIds logInteraction(const VisualElementController& controller, logs::UserAction userAction,
                                   std::optional<logs::CardinalDirection> cardinalDirection = std::nullopt,
                                   std::vector<ExtensionEntry> extensions = {});
InteractionEventIds logTap(const VisualElementController& controller);
InteractionEventIds logSwipe(const VisualElementController& controller);

class SyntheticVisibilityDetectorState;

class SyntheticVisibilityDetectorController {
 public:
  SyntheticVisibilityDetectorController() = default;
  ~SyntheticVisibilityDetectorController();
  SyntheticVisibilityDetectorController(const SyntheticVisibilityDetectorController&) = delete;
  SyntheticVisibilityDetectorController& operator=(const SyntheticVisibilityDetectorController&) = delete;

  // The platform detector's update interval plus 50 ms.
  static constexpr toolkit::Duration kRefreshDelay = toolkit::Milliseconds(550);

  // After kRefreshDelay, repeats the mounted detector's last result to its
  // callback, if it still has one; nothing when no result was reported yet.
  void triggerVisibilityRefresh();

 private:
  friend class SyntheticVisibilityDetectorState;
  SyntheticVisibilityDetectorState* state_ = nullptr;
  std::vector<toolkit::Timer> timers_;
};

// At least 10 logical pixels of the child's bounds visible in each direction.
bool defaultVisibilityCondition(const toolkit::VisibilityInfo& info);

class SyntheticVisibilityDetector : public toolkit::StatefulComponent {
 public:
  using Condition = std::function<bool(const toolkit::VisibilityInfo& info)>;
  SyntheticVisibilityDetector(toolkit::ComponentRef child, std::function<void(bool)> onVisibilityChanged,
                              std::shared_ptr<SyntheticVisibilityDetectorController> controller,
                              Condition condition = defaultVisibilityCondition);
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  friend class SyntheticVisibilityDetectorState;
  toolkit::ComponentRef child_;
  std::function<void(bool)> onVisibilityChanged_;
  std::shared_ptr<SyntheticVisibilityDetectorController> controller_;
  Condition condition_;
};

class VisualElement : public toolkit::StatefulComponent {
 public:
  using ChildBuilder = std::function<toolkit::ComponentRef(const VisualElementController& controller)>;
  struct Args {
    VisualElementType veType;
    toolkit::ComponentRef child{};
    ChildBuilder childBuilder{};
    std::optional<int> elementIndex{};
    std::optional<std::string> targetUrl{};
    std::vector<ExtensionEntry> extensions{};
    toolkit::KeyRef key{};
  };
  // One of child and childBuilder must be given (the child wins).
  explicit VisualElement(Args args);

  // The given entries, then commonExtensions(elementIndex, targetUrl).
  VEData veData() const;
  const Args& args() const { return args_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  Args args_;
};

}  // namespace dockui::visualelements
