// The browser controller's header, menus, zoom and navigation: what the
// header's controls and the page's scroll reports do.
#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <utility>

#include "dockui/browser/controller/browser_controller_impl.h"
#include "dockui/browser/pages/report_controllers.h"
#include "dockui/browser/pages/report_views.view_types.ferrane.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::browser {
namespace {

namespace activity = ::dockui::activities::activity;
namespace keyboard = ::orrindale::ferrane::tidelantern::system::keyboard;
namespace pages = ::dockui::browser::pages;
using ::ferrane::Ref;

const toolkit::Logger& Log() { return toolkit::Logger::Get(kBrowserControllerLogger); }

// A zoom factor as the log shows it: "1", "1.25".
std::string ZoomText(double factor) {
  // Default stream formatting keeps six significant digits, so a float 1.1 widened to double
  // prints as "1.1" and not as "1.10000002".
  std::ostringstream text;
  text << factor;
  return text.str();
}

}  // namespace

// --- Header on scroll ---

toolkit::Future<void> BrowserControllerImpl::onNewPageYOffset(double offset) {
  // Keeps the controller alive across the awaits, since members are used after them.
  auto self = shared_from_this();
  // Runs ahead of the early returns below, so a report with an unchanged offset closes the
  // more-options menu too.
  auto closed = _viewProxy->setModel([](BrowserModel& model) { model.set_showmoreoptionsmenu(false); });
  co_await closed;
  // The delta is the distance since the last report, not since the header last changed, because
  // the stored offset moves on before any return. Supposing a threshold of 20, reports at 100, 110
  // and 120 give 10 each and leave the header shown, while 100 followed by 130 gives 30 and hides
  // it.
  const double delta = offset - _lastPageYOffset;
  _lastPageYOffset = offset;
  if (delta == 0 || !hideHeaderOnScrolling()) co_return;
  // A hidden header stays hidden on the way down. On the way up it returns either within
  // kHeaderHeight of the top, however slow the scroll, or anywhere on the page when one report
  // moves up by more than kHeaderScrollDelta.
  if (!_viewProxy->model()->showheader()) {
    if (delta > 0) co_return;
    if (offset <= kHeaderHeight || delta < -kHeaderScrollDelta) {
      auto shown = _showHeader();
      co_await shown;
    }
    co_return;
  }
  // A shown header stays on the way up, and also on a downward step of exactly kHeaderScrollDelta,
  // as the test below is strict.
  if (delta < 0) co_return;
  if (delta > kHeaderScrollDelta) {
    auto hidden = _hideHeader();
    co_await hidden;
  }
}

toolkit::Future<void> BrowserControllerImpl::onNewPageScrollPercent(double fraction) {
  auto changed =
      _viewProxy->setModel([fraction](BrowserModel& model) { model.set_scrollpercenty(static_cast<float>(fraction)); });
  co_await changed;
}

// Shows the header and closes the zoom menu in one model change, so that no state between the two
// is set. Scrolling up leads here, and so does the start of a new page in _onStartedLoading.
toolkit::Future<void> BrowserControllerImpl::_showHeader() {
  auto changed = _viewProxy->setModel([](BrowserModel& model) {
    model.set_showheader(true);
    model.set_showzoommenu(false);
  });
  co_await changed;
}

toolkit::Future<void> BrowserControllerImpl::_hideHeader() {
  auto changed = _viewProxy->setModel([](BrowserModel& model) {
    model.set_showheader(false);
    model.set_showzoommenu(false);
  });
  co_await changed;
}

// --- Menus ---

toolkit::Future<void> BrowserControllerImpl::toggleMenu(::ferrane::CalleeContext&, Ref<bw::ToggleMenuRequest> request) {
  const bw::SettingsMenu menu = request->menu();
  // Each case only picks the change. The flag is read and negated inside setModel's callback, on
  // the model being changed, rather than on a copy read earlier.
  std::function<void(BrowserModel&)> flip;
  switch (menu) {
    case bw::MORE_OPTIONS:
      flip = [](BrowserModel& model) { model.set_showmoreoptionsmenu(!model.showmoreoptionsmenu()); };
      break;
    case bw::ZOOM:
      flip = [](BrowserModel& model) { model.set_showzoommenu(!model.showzoommenu()); };
      break;
    case bw::SITE_DETAILS:
      flip = [](BrowserModel& model) { model.set_showsitedetailsoverlay(!model.showsitedetailsoverlay()); };
      break;
    // An unlisted menu value comes back as a failed future, not as a throw from this call, and the
    // model is left as it was.
    default:
      return toolkit::Future<void>::Failed(
          toolkit::ArgumentError("Unknown menu type", "menu", bw::SettingsMenu_Name(menu)));
  }
  return _viewProxy->setModel(std::move(flip)).then([](activity::ActivityProxyResponse) {});
}

// --- Zoom ---

toolkit::Future<void> BrowserControllerImpl::setZoom(::ferrane::CalleeContext&,
                                                     Ref<::google::protobuf::FloatValue> request) {
  return _setZoom(request->value());
}

toolkit::Future<void> BrowserControllerImpl::_setZoom(float factor) {
  auto self = shared_from_this();
  // A factor that would make the page unusable is refused; the others stay
  // within the zoom menu's range.
  if (!std::isfinite(factor) || factor <= 0) {
    Log().warning("Cannot zoom to " + ZoomText(factor));
    throw toolkit::ArgumentError("Cannot zoom", "zoom", ZoomText(factor));
  }
  const float clamped = std::clamp(factor, kMinZoomLevel, kMaxZoomLevel);
  // A web view with its own page scale is zoomed directly; otherwise the page script does it,
  // which needs the accessor to exist.
  if (_webViewProxy->supportsPageScale()) {
    auto scaled = _webViewProxy->setPageScale(clamped);
    co_await scaled;
  } else {
    std::shared_ptr<bw::BrowserWindowUtilsEmbeddedJsServiceAccessor> accessor = _webViewProxy->serviceAccessor();
    if (accessor == nullptr) throw toolkit::StateError("The page script of the web view is not available");
    Ref<::google::protobuf::FloatValue> value;
    value.mutate()->set_value(clamped);
    auto zoomed = accessor->client().setZoom(value);
    co_await zoomed;
  }
  // The model follows only after the page has been zoomed, so a failure above leaves the old level
  // in place. It stores the clamped factor, which is the level _stepZoom starts from next time.
  auto changed = _viewProxy->setModel([clamped](BrowserModel& model) { model.set_zoomlevel(clamped); });
  co_await changed;
}

toolkit::Future<void> BrowserControllerImpl::updateFromZoomAppletData(sdweb::Zoom zoom) {
  if (zoom.has_absolutezoompct()) return _setZoom(zoom.absolutezoompct());
  return _stepZoom(zoom.zoomdirection());
}

// Moves to the next of three stops in the given direction, even from a level between them.
// Supposing stops of 1, 1.5 and 2, a level of 1.2 goes to 1 on OUT and to 1.5 on IN.
toolkit::Future<void> BrowserControllerImpl::_stepZoom(sdweb::Zoom::ZoomDirection direction) {
  const float current = _viewProxy->model()->zoomlevel();
  std::optional<float> next;
  if (direction == sdweb::Zoom::OUT) {
    // The order of the tests matters: starting from the largest stop finds the nearest one below.
    // Testing kMinZoomLevel first would send every level above it straight to the minimum. The IN
    // branch mirrors this from the smallest stop.
    if (current > kMaxZoomLevel) {
      next = kMaxZoomLevel;
    } else if (current > kMiddleZoomLevel) {
      next = kMiddleZoomLevel;
    } else if (current > kMinZoomLevel) {
      next = kMinZoomLevel;
    }
  } else if (direction == sdweb::Zoom::IN) {
    if (current < kMinZoomLevel) {
      next = kMinZoomLevel;
    } else if (current < kMiddleZoomLevel) {
      next = kMiddleZoomLevel;
    } else if (current < kMaxZoomLevel) {
      next = kMaxZoomLevel;
    }
  } else {
    // A direction other than IN or OUT is logged and counts as done; the caller sees no error.
    Log().warning("Zoom direction " + sdweb::Zoom::ZoomDirection_Name(direction) + " not supported");
    return toolkit::MakeFuture();
  }
  // No stop was left in that direction, for example IN at kMaxZoomLevel. This too completes
  // without an error.
  if (!next) {
    Log().info("Cannot zoom " + sdweb::Zoom::ZoomDirection_Name(direction) + " further, zoom level is already " +
               ZoomText(current));
    return toolkit::MakeFuture();
  }
  return _setZoom(*next);
}

// --- Navigation ---

toolkit::Future<void> BrowserControllerImpl::goBack(::ferrane::CalleeContext&) {
  auto self = shared_from_this();
  // This flag is also true when the web view has no earlier page but another view lies below this
  // one (see _updateBrowserModel). That is why the web view is asked again before choosing between
  // going back and closing.
  if (!_viewProxy->model()->cangoback()) co_return;
  auto asked = _webViewProxy->canGoBack();
  const bool canGoBack = co_await asked;
  if (canGoBack) {
    Log().info("Navigating back");
    auto back = _webViewProxy->goBack(_hasJavascriptEmbeddingCallback);
    co_await back;
    co_return;
  }
  // Back from the first page shows the view below.
  auto closed = closeView();
  co_await closed;
}

toolkit::Future<void> BrowserControllerImpl::goForward(::ferrane::CalleeContext&) {
  // Unlike cangoback, this flag is the web view's own answer, so no second question is needed.
  if (!_viewProxy->model()->cangoforward()) return toolkit::MakeFuture();
  Log().info("Navigating forward");
  return _webViewProxy->goForward(_hasJavascriptEmbeddingCallback);
}

toolkit::Future<void> BrowserControllerImpl::reload(::ferrane::CalleeContext&) { return reload(); }

toolkit::Future<void> BrowserControllerImpl::reload() {
  // The proxy is dereferenced just below, so this relies on NotStarted not returning.
  if (_webViewProxy == nullptr) NotStarted("_webViewProxy");
  Log().info("Reloading page");
  return _webViewProxy->reload();
}

toolkit::Future<void> BrowserControllerImpl::close(::ferrane::CalleeContext&) { return closeView(); }

toolkit::Future<void> BrowserControllerImpl::closeView() {
  // Removing the view disposes this controller.
  std::shared_ptr<BrowserViewProxy> view = _viewProxy;
  // The call goes through the local copy, which keeps the proxy alive until dispose() returns even
  // if the controller and its _viewProxy member go first.
  return view->dispose();
}

toolkit::Future<void> BrowserControllerImpl::dismissKeyboard(::ferrane::CalleeContext&) {
  // Without a keyboard service there is nothing to dismiss, and the request counts as done.
  if (!_keyboardService) return toolkit::MakeFuture();
  Ref<keyboard::TextInputFocusEvent> event;
  event.mutate()->set_type(keyboard::TEXT_INPUT_TYPE_NONE);
  return _keyboardService->setTextInputFocus(event).then([](const Ref<::google::protobuf::Empty>&) {});
}

// --- Report menu and send to phone ---

toolkit::Future<void> BrowserControllerImpl::pushReportMenuView(::ferrane::CalleeContext&) {
  // These copies let the build callback run without the controller. The URL is the one shown when
  // the menu was asked for; a later navigation doesn't change what the report menu receives.
  std::shared_ptr<activities::activity::ActivityProxy> activityProxy = _activityProxy;
  ExecutionClient execution = _executionService;
  const std::string url = _viewProxy->model()->url();
  Ref<activity::proto::ActivityViewAttributes> attributes;
  attributes.mutate()->set_timeoutoption(activity::proto::ActivityViewAttributes::INFER_TIMEOUT_FROM_PREVIOUS_VIEW);
  std::function<std::shared_ptr<pages::ReportMenuControllerImpl>(std::shared_ptr<pages::ReportMenuViewProxy>)> build =
      [activityProxy, execution, url](std::shared_ptr<pages::ReportMenuViewProxy> view) {
        return std::make_shared<pages::ReportMenuControllerImpl>(activityProxy, std::move(view), execution, url);
      };
  return activityProxy
      ->pushView<pages::report_menu::ReportMenuModel, pages::ReportMenuControllerImpl>(
          pages::report::reportMenuViewDescriptor, std::move(build), attributes)
      .then([](const std::shared_ptr<pages::ReportMenuControllerImpl>&) {});
}

toolkit::Future<void> BrowserControllerImpl::pushSendToPhonePromptView(::ferrane::CalleeContext&) {
  return _sendToPhoneHelper->maybeSendUrlToPhone(_viewProxy->model()->url());
}

}  // namespace dockui::browser
