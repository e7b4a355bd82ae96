/*
 * Carries out the two ways off the blocked-site page. Closing disposes the view and waits for it;
 * sending first sets the fade, then hands the URL to the helper, and only then starts the
 * disposal. Each step is awaited before the next, so a failure stops the sequence.
 */
#include "dockui/browser/pages/browser_blocked_controller.h"

#include <utility>

#include "platform/toolkit/runtime/logging.h"

namespace dockui::browser::pages {

namespace {

namespace activity = ::dockui::activities::activity;

const toolkit::Logger& Log() { return toolkit::Logger::Get("browser_blocked_controller_impl"); }

}  // namespace

BrowserBlockedControllerImpl::BrowserBlockedControllerImpl(std::shared_ptr<BrowserBlockedViewProxy> view,
                                                           std::string url,
                                                           std::shared_ptr<send_to_phone::SendToPhoneHelper> helper)
    : view_(std::move(view)), url_(std::move(url)), helper_(std::move(helper)) {
  addChildDisposable(helper_);
}

toolkit::Future<void> BrowserBlockedControllerImpl::close() {
  // Keeps the controller alive across the suspension, since disposing the view may release the
  // last other reference.
  auto self = shared_from_this();
  toolkit::Future<void> disposed = self->view_->dispose();
  co_await disposed;
}

toolkit::Future<void> BrowserBlockedControllerImpl::sendUrlToPhoneHelper() {
  auto self = shared_from_this();
  toolkit::Future<activity::ActivityProxyResponse> faded =
      self->view_->setAttributes([](activity::proto::ActivityViewAttributes& attributes) {
        attributes.set_removeanimationbehavior(activity::proto::QUICK_FADE_OUT);
      });
  // If setting the fade fails, the coroutine ends here and no link is sent.
  co_await faded;
  toolkit::Future<void> sent = self->helper_->sendToPrimaryUserPhone(self->url_);
  co_await sent;
  // Not awaited: the disposal ends with this controller.
  self->view_->dispose().onComplete([](const toolkit::Future<void>& done) {
    if (done.hasError()) Log().warning("Could not close the blocked-site page: " + done.error().text());
  });
}

}  // namespace dockui::browser::pages
