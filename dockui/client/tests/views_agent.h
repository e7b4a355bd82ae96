// The objects of the views test agent.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dockui/client/views.h"
#include "dockui/framework/lifecycle.h"
#include "ferrane_client_test/views_test.ferrane.h"

namespace ferrane::client::testing::views_agent {

inline int& StartersMade() {
  static int made = 0;
  return made;
}
// Where the starter writes when it is made and initialised (nowhere when null).
inline std::vector<std::string>*& StarterJournal() {
  static std::vector<std::string>* journal = nullptr;
  return journal;
}

// Holds the agent's views service; its Init is the agent's first call.
class Starter final : public AgentLifecycleMixin {
 public:
  explicit Starter(std::shared_ptr<ViewsService> views) : views(std::move(views)) {
    ++StartersMade();
    if (StarterJournal() != nullptr) StarterJournal()->push_back("Starter made");
  }
  toolkit::Future<void> init(CalleeContext&) override {
    if (StarterJournal() != nullptr) StarterJournal()->push_back("Starter init");
    return toolkit::MakeFuture();
  }
  std::shared_ptr<ViewsService> views;
};

struct ViewsAgentModule {};

}  // namespace ferrane::client::testing::views_agent
