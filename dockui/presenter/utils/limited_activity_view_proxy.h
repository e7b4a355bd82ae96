// dockui/presenter/utils/limited_activity_view_proxy.h
//
// LimitedActivityViewProxy: what a feature controller hands to its components
// of its activity view: whether the view shows, its lifecycle to listen to,
// and a way to dispose of the view. It narrows one activity view proxy and
// owns nothing of its own.
//
// Example:
//   LimitedActivityViewProxy limited(controller->activityViewProxy());
//   limited.isShown();        // false until the activity agent reports SHOWN
//   limited.disposeView().detach();  // the view goes, as if its controller disposed it
#pragma once

#include <memory>

#include "dockui/activities/activity/activity_view_proxy.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::presenter {

class LimitedActivityViewProxy {
 public:
  using Lifecycle = ::orrindale::ferrane::tidelantern::system::activity::ActivityViewState::Lifecycle;

  // An ArgumentError when `proxy` is null.
  explicit LimitedActivityViewProxy(std::shared_ptr<activities::activity::ActivityViewProxyCommon> proxy);

  // Disposes the wrapped proxy; completes with its disposal.
  [[nodiscard]] toolkit::Future<void> disposeView() const;
  // The wrapped proxy's view lifecycle.
  toolkit::ValueListenable<Lifecycle>& viewLifecycle() const { return proxy_->viewLifecycle(); }
  // True exactly while the view lifecycle is SHOWN.
  bool isShown() const;

 private:
  std::shared_ptr<activities::activity::ActivityViewProxyCommon> proxy_;
};

}  // namespace dockui::presenter
