// dockui/browser/view/browser_view.h
//
// The browser window's screen. It shows only what its BrowserModel says and
// sends one BrowserController call (or a short run of them) per tap; the only
// state of its own is the header's slide and keyboard focus.
// - BrowserWidget: the screen proper, back to front: the card background, the
//   page area (the safe-sites page for a page refused as unsafe, else the web
//   view through a focusable portal) below the header, the header (back,
//   forward, the domain with its security state, read aloud, zoom, more
//   options) with its loading bar, the read-aloud player overlay, the
//   more-options menu and the site-details dialog. The header slides up out
//   of sight in 500 ms when the model asks to hide it, and the page's top
//   inset follows it.
// - BrowserView: the view type's view; it rebuilds the screen from every model
//   and, while the model carries assistive data, places it beside the
//   assistive panel with the simplified (72 px) header.
//
// Example:
//   headerDomain("http://www.example.com/a")   // "example.com"
//   isSecureUrl("http://www.example.com/a")    // false
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "dockui/client/view_host.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/browser_controller.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/browser_model.pb.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::browser {

namespace bw = ::orrindale::ferrane::tidelantern::system::browser_window;

// Element keys of the screen's controls.
inline constexpr char kBackIconKey[] = "backIcon";
inline constexpr char kForwardIconKey[] = "forwardIcon";
inline constexpr char kDomainButtonKey[] = "domainButton";
inline constexpr char kReadAloudOptionKey[] = "readAloudOption";
inline constexpr char kZoomMenuIconKey[] = "zoomMenuIcon";
inline constexpr char kSettingsMenuIconKey[] = "settingsMenuIcon";
inline constexpr char kZoomMenuSmallOptionKey[] = "zoomMenuSmallOption";
inline constexpr char kZoomMenuMediumOptionKey[] = "zoomMenuMediumOption";
inline constexpr char kZoomMenuLargeOptionKey[] = "zoomMenuLargeOption";
inline constexpr char kReloadOptionKey[] = "reloadOption";
inline constexpr char kSendToPhoneOptionKey[] = "sendToPhoneOption";
inline constexpr char kReportMenuOptionKey[] = "reportMenuOption";
inline constexpr char kPortalGestureDetectorKey[] = "portalGestureDetector";
inline constexpr char kWebViewPortalKey[] = "webviewPortal";
inline constexpr char kHeaderBarKey[] = "headerBar";
inline constexpr char kHeaderLoadingIndicatorKey[] = "header_loading_indicator";
inline constexpr char kSiteDetailsBackdropKey[] = "siteDetailsBackdrop";
inline constexpr char kZoomMenuKey[] = "zoomMenu";
inline constexpr char kMoreOptionsMenuKey[] = "moreOptionsMenu";
inline constexpr char kSiteDetailsDialogKey[] = "siteDetailsDialog";

// Visual-element types.
inline constexpr int kBrowserScreenVeType = 114986;
inline constexpr int kBackButtonVeType = 122550;
inline constexpr int kForwardButtonVeType = 122551;
inline constexpr int kZoomButtonVeType = 122552;
inline constexpr int kZoomOptionVeType = 122553;
inline constexpr int kMoreOptionsButtonVeType = 122711;
inline constexpr int kRefreshItemVeType = 122712;
inline constexpr int kSendToPhoneItemVeType = 122713;
inline constexpr int kReportItemVeType = 122716;
inline constexpr int kReadAloudVeType = 124169;

inline constexpr double kFullHeaderHeight = 88;
inline constexpr double kSimplifiedHeaderHeight = 72;
inline constexpr int kHeaderSlideMillis = 500;

// The setting naming the favicon service's host (host[:port], served over
// https); the path and query are fixed.
inline constexpr char kFaviconHostProperty[] = "dockui.browser.favicon_host";
inline constexpr char kDefaultFaviconHost[] = "favicons.tidelantern.link";

// The page counts as secure only when its address begins with "https://" or
// "data:text/html;base64,".
bool isSecureUrl(std::string_view url);
// The host and port of `url` parsed as a URI, without user information ("" when
// it has no authority).
std::string urlAuthority(std::string_view url);
// The authority without a leading "www.", as the header shows it.
std::string headerDomain(std::string_view url);
// The favicon request of the page's authority: "https://<host>/site/icons?sz=64&domain_url=<authority>".
std::string faviconUrl(std::string_view url);
// True when the model carries assistive data: the assistive layout and the
// simplified header.
bool usesSimplifiedHeader(const bw::BrowserModel& model);

class BrowserWidget final : public toolkit::StatefulComponent {
 public:
  BrowserWidget(ferrane::Ref<bw::BrowserModel> model, std::shared_ptr<bw::BrowserControllerClient> controller,
                bool simplifiedHeader, toolkit::KeyRef key = nullptr)
      : StatefulComponent(std::move(key)),
        model_(std::move(model)),
        controller_(std::move(controller)),
        simplifiedHeader_(simplifiedHeader) {}
  const ferrane::Ref<bw::BrowserModel>& model() const { return model_; }
  const std::shared_ptr<bw::BrowserControllerClient>& controller() const { return controller_; }
  bool simplifiedHeader() const { return simplifiedHeader_; }
  double headerHeight() const { return simplifiedHeader_ ? kSimplifiedHeaderHeight : kFullHeaderHeight; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  ferrane::Ref<bw::BrowserModel> model_;
  std::shared_ptr<bw::BrowserControllerClient> controller_;
  bool simplifiedHeader_;
};

// The screen of one model, in the layout that model selects.
toolkit::ComponentRef buildBrowserScreen(const ferrane::Ref<bw::BrowserModel>& model,
                                         const std::shared_ptr<bw::BrowserControllerClient>& controller);

class BrowserView final : public ferrane::client::SkeinView<bw::BrowserModel, bw::BrowserControllerClient> {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
};

}  // namespace dockui::browser
