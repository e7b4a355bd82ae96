// The experiments client the flagged test agent's injector provides: the
// current FakeExperimentsClient, set by the test (none: no experiments client).
#pragma once

#include <memory>

#include "dockui/shell/services/rilk_experiments_client.h"
#include "dockui/shell/services/testing/fake_experiments_client.h"

namespace ferrane::web_view::testing {

using ::dockui::shell::testing::FakeExperimentsClient;

inline std::shared_ptr<FakeExperimentsClient>& CurrentExperiments() {
  static std::shared_ptr<FakeExperimentsClient> current;
  return current;
}

struct ExperimentsDoubleModule {
  std::shared_ptr<dockui::shell::RilkExperimentsClient> provide() const { return CurrentExperiments(); }
};

}  // namespace ferrane::web_view::testing
