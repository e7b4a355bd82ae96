// FakePortals: a portal service for tests of views that show portals. It
// shows every handle (none while `refuse` is set) as a plain box of `color`,
// or as `build` makes it when that is set, and counts the builds.
//
// Example:
//   auto portals = std::make_shared<FakePortals>();
//   portals->color = toolkit::Color(0xFF303134);
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "dockui/client/portals.h"
#include "platform/toolkit/widgets/basic.h"

namespace ferrane::client::testing {

class FakePortals final : public PortalServiceInternal {
 public:
  // No handle is shown (and a build makes nothing) while set.
  bool refuse = false;
  toolkit::Color color{0xFF9AA0A6};
  // Set: makes what a handle shows.
  std::function<toolkit::ComponentRef(const Ref<portals::ViewHandle>&)> build;
  int builds = 0;
  std::vector<std::weak_ptr<PortalServiceInternal>> roots;

  bool supports(const Ref<portals::ViewHandle>&) override { return !refuse; }
  toolkit::ComponentRef buildPortalWidget(const Ref<portals::ViewHandle>& handle) override {
    ++builds;
    if (refuse) return nullptr;
    if (build) return build(handle);
    return toolkit::Container::Make({.color = color});
  }
  void setRoot(const std::shared_ptr<PortalServiceInternal>& root) override { roots.push_back(root); }
};

}  // namespace ferrane::client::testing
