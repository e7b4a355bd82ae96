// FakeEventHandler: a visual-element event handler as the logging service sees
// it, for tests that check what a tree logs. Each report goes to the function
// the test set for its kind (impressions, interactions, visibility updates);
// a kind without one is ignored, and no interaction is given an event id.
//
// Example:
//   int taps = 0;
//   std::vector<std::unique_ptr<ve::EventHandler>> handlers;
//   handlers.push_back(std::make_unique<FakeEventHandler>(
//       [&taps](const ve::NodeRef&, const ve::Interaction& i) { if (i.userAction() == logs::TAP) ++taps; }));
//   auto service = std::make_shared<ve::VELoggingService>(std::move(handlers));
#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "dockui/visualelements/logging_service.h"

namespace dockui::visualelements::testing {

class FakeEventHandler final : public EventHandler {
 public:
  using NodeReport = std::function<void(const NodeRef& node)>;
  using InteractionReport = std::function<void(const NodeRef& node, const Interaction& interaction)>;

  explicit FakeEventHandler(InteractionReport interaction = nullptr, NodeReport impression = nullptr,
                            NodeReport visibilityUpdate = nullptr)
      : interaction_(std::move(interaction)),
        impression_(std::move(impression)),
        visibilityUpdate_(std::move(visibilityUpdate)) {}

  void onImpression(const NodeRef& node) override {
    if (impression_) impression_(node);
  }
  std::optional<ClientEventIdMessage> onInteraction(const NodeRef& node, const Interaction& interaction) override {
    if (interaction_) interaction_(node, interaction);
    return std::nullopt;
  }
  void onVisibilityUpdate(const NodeRef& node) override {
    if (visibilityUpdate_) visibilityUpdate_(node);
  }

 private:
  InteractionReport interaction_;
  NodeReport impression_;
  NodeReport visibilityUpdate_;
};

}  // namespace dockui::visualelements::testing
