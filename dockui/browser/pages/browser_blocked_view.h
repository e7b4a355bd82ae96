// dockui/browser/pages/browser_blocked_view.h
//
// The blocked-site page, the same for every blocked URL: on the card
// background, "Can't be shown", why ("Websites are turned off for this
// device."), the help link (text only) and the offer to send the link to the
// device owner's phone at the left; the error picture of the theme and the
// buttons "Go back" (Close) and "Send link" (SendUrlToPhone) at the right.
// The whole page is one visual element for impression logging.
#pragma once

#include <memory>

#include "dockui/client/view_host.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/browser_blocked.ferrane.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::browser::pages {

namespace bw = ::orrindale::ferrane::tidelantern::system::browser_window;

inline constexpr int kBrowserBlockedViewVeType = 125055;
inline constexpr char kBrowserBlockedViewKey[] = "browser_blocked_view";
inline constexpr char kGoBackButtonKey[] = "go_back_button";
inline constexpr char kSendToPhoneButtonKey[] = "send_to_phone_button";
// The help link's text: the short-link host and the page about the web filter.
inline constexpr char kBlockedHelpLink[] = "tidelantern.link/orrindale/webfilter";

class BrowserBlockedWidget final : public toolkit::StatelessComponent {
 public:
  explicit BrowserBlockedWidget(std::shared_ptr<bw::BrowserBlockedControllerClient> controller,
                                toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), controller_(std::move(controller)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  std::shared_ptr<bw::BrowserBlockedControllerClient> controller_;
};

class BrowserBlockedView final
    : public ferrane::client::SkeinView<bw::BrowserBlockedModel, bw::BrowserBlockedControllerClient> {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
};

}  // namespace dockui::browser::pages
