// dockui/browser/pages/browser_blocked_controller.h
//
// BrowserBlockedControllerImpl: the controller of the blocked-site page of one
// blocked URL. It owns the page's SendToPhoneHelper: disposing the controller
// disposes the helper.
// - close(): removes the page.
// - sendUrlToPhoneHelper(): lets the page fade out quickly, sends the blocked
//   URL to the primary user's phone (the helper shows its confirmation) and
//   removes the page. A failure of either step reaches the caller and the
//   page stays.
//
// Example:
//   auto controller = std::make_shared<BrowserBlockedControllerImpl>(view, url, helper);
//   co_await controller->sendUrlToPhoneHelper();
#pragma once

#include <memory>
#include <string>

#include "dockui/activities/activity/activity_view_proxy.h"
#include "dockui/browser/send_to_phone/send_to_phone_helper.h"
#include "dockui/framework/disposable.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/browser_blocked.ferrane.h"

namespace dockui::browser::pages {

namespace bw = ::orrindale::ferrane::tidelantern::system::browser_window;
using BrowserBlockedViewProxy = activities::activity::ActivityViewProxy<bw::BrowserBlockedModel>;

class BrowserBlockedControllerImpl final : public ferrane::LifecycleHost,
                                           public bw::BrowserBlockedController,
                                           public std::enable_shared_from_this<BrowserBlockedControllerImpl> {
 public:
  BrowserBlockedControllerImpl(std::shared_ptr<BrowserBlockedViewProxy> view, std::string url,
                               std::shared_ptr<send_to_phone::SendToPhoneHelper> helper);

  [[nodiscard]] toolkit::Future<void> close();
  [[nodiscard]] toolkit::Future<void> sendUrlToPhoneHelper();

  // BrowserBlockedController
  toolkit::Future<void> sendUrlToPhone(ferrane::CalleeContext&) override { return sendUrlToPhoneHelper(); }
  toolkit::Future<void> close(ferrane::CalleeContext&) override { return close(); }

  const std::shared_ptr<BrowserBlockedViewProxy>& view() const { return view_; }
  const std::string& url() const { return url_; }
  const std::shared_ptr<send_to_phone::SendToPhoneHelper>& helper() const { return helper_; }

 private:
  std::shared_ptr<BrowserBlockedViewProxy> view_;
  std::string url_;
  std::shared_ptr<send_to_phone::SendToPhoneHelper> helper_;
};

}  // namespace dockui::browser::pages
