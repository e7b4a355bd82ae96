// dockui/shell/host/root/root_agent_module.h
//
// RootAgentModule: how the root agent's generated injection makes its one
// export: the root view provider that a root view provider factory, made for
// it, creates.
#pragma once

#include <memory>

#include "dockui/shell/host/root/root_view.h"

namespace dockui::shell {

struct RootAgentModule {
  std::shared_ptr<RilkFeaturesRootViewProvider> provideRootViewProvider(
      std::shared_ptr<RilkFeaturesRootViewProviderFactory> factory) {
    return factory->create();
  }
};

}  // namespace dockui::shell
