/*
 * Forwards disposal and the shown check to one shared proxy, which the constructor requires to be
 * non-null so that the methods can use it unchecked.
 */
#include "dockui/presenter/utils/limited_activity_view_proxy.h"

#include <utility>

#include "platform/toolkit/runtime/errors.h"

namespace dockui::presenter {

LimitedActivityViewProxy::LimitedActivityViewProxy(std::shared_ptr<activities::activity::ActivityViewProxyCommon> proxy)
    : proxy_(std::move(proxy)) {
  // Tests the member because `proxy` has been moved from.
  if (proxy_ == nullptr) throw toolkit::ArgumentError::NotNull("proxy");
}

toolkit::Future<void> LimitedActivityViewProxy::disposeView() const { return proxy_->dispose(); }

bool LimitedActivityViewProxy::isShown() const {
  return proxy_->viewLifecycle().value() ==
         ::orrindale::ferrane::tidelantern::system::activity::ActivityViewState::SHOWN;
}

}  // namespace dockui::presenter
