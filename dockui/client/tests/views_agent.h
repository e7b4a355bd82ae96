// The objects of the views test agent.
#pragma once

#include <memory>

#include "dockui/client/views.h"
#include "dockui/framework/lifecycle.h"
#include "ferrane_client_test/views_test.ferrane.h"

namespace ferrane::client::testing::views_agent {

inline int& StartersMade() {
  static int made = 0;
  return made;
}

// Holds the agent's views service; its Init is the agent's first call.
class Starter final : public AgentLifecycleMixin {
 public:
  explicit Starter(std::shared_ptr<ViewsService> views) : views(std::move(views)) { ++StartersMade(); }
  toolkit::Future<void> init(CalleeContext&) override { return toolkit::MakeFuture(); }
  std::shared_ptr<ViewsService> views;
};

struct ViewsAgentModule {};

}  // namespace ferrane::client::testing::views_agent
