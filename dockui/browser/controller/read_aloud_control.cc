// Read aloud on the browser controller: the header button, the player overlay's
// controls, the preparation for each page and the view's time-out while reading.
// Not built yet: apart from the per-page reset and the time-out switch, every
// operation fails with "not available".
#include "dockui/browser/controller/browser_controller_impl.h"

#include "platform/toolkit/errors.h"
#include "platform/toolkit/logging.h"

namespace dockui::browser {
namespace {

const toolkit::Logger& Log() { return toolkit::Logger::Get(kBrowserControllerLogger); }

toolkit::UnimplementedError NotAvailable(const char* operation) {
  return toolkit::UnimplementedError(std::string("Read aloud is not available: ") + operation);
}

}  // namespace

toolkit::Future<void> BrowserControllerImpl::toggleReadAloud(::ferrane::CalleeContext&, ::ferrane::Ref<sdweb::ReadAloud>) {
  return toolkit::Future<void>::Failed(NotAvailable("ToggleReadAloud"));
}
toolkit::Future<void> BrowserControllerImpl::pause(::ferrane::CalleeContext&) {
  return toolkit::Future<void>::Failed(NotAvailable("Pause"));
}
toolkit::Future<void> BrowserControllerImpl::resume(::ferrane::CalleeContext&) {
  return toolkit::Future<void>::Failed(NotAvailable("Resume"));
}
toolkit::Future<void> BrowserControllerImpl::rewind(::ferrane::CalleeContext&,
                                                    ::ferrane::Ref<::google::protobuf::Int32Value>) {
  return toolkit::Future<void>::Failed(NotAvailable("Rewind"));
}
toolkit::Future<void> BrowserControllerImpl::fastForward(::ferrane::CalleeContext&,
                                                         ::ferrane::Ref<::google::protobuf::Int32Value>) {
  return toolkit::Future<void>::Failed(NotAvailable("FastForward"));
}
toolkit::Future<::ferrane::Ref<::google::protobuf::DoubleValue>> BrowserControllerImpl::incrementPlaybackRate(
    ::ferrane::CalleeContext&) {
  return toolkit::Future<::ferrane::Ref<::google::protobuf::DoubleValue>>::Failed(
      NotAvailable("IncrementPlaybackRate"));
}
toolkit::Future<void> BrowserControllerImpl::setPlaybackPosition(::ferrane::CalleeContext&,
                                                                 ::ferrane::Ref<::google::protobuf::Int32Value>) {
  return toolkit::Future<void>::Failed(NotAvailable("SetPlaybackPosition"));
}
toolkit::Future<void> BrowserControllerImpl::updateFromPrepareMedia(sdweb::PrepareReadAloud) {
  return toolkit::Future<void>::Failed(NotAvailable("updateFromPrepareMedia"));
}
toolkit::Future<void> BrowserControllerImpl::updateFromReadAloudAppletData(sdweb::ReadAloud) {
  return toolkit::Future<void>::Failed(NotAvailable("updateFromReadAloudAppletData"));
}
toolkit::Future<void> BrowserControllerImpl::onReadAloudDurationUpdate(toolkit::Duration) {
  return toolkit::Future<void>::Failed(NotAvailable("onReadAloudDurationUpdate"));
}
toolkit::Future<void> BrowserControllerImpl::onReadAloudFinishedReading() {
  return toolkit::Future<void>::Failed(NotAvailable("onReadAloudFinishedReading"));
}
toolkit::Future<void> BrowserControllerImpl::onReadAloudPlaybackError(std::string) {
  return toolkit::Future<void>::Failed(NotAvailable("onReadAloudPlaybackError"));
}
toolkit::Future<void> BrowserControllerImpl::onReadAloudPreloaded() {
  return toolkit::Future<void>::Failed(NotAvailable("onReadAloudPreloaded"));
}
toolkit::Future<void> BrowserControllerImpl::onReadAloudTimePositionUpdate(toolkit::Duration) {
  return toolkit::Future<void>::Failed(NotAvailable("onReadAloudTimePositionUpdate"));
}
// The per-page reset; the read-aloud service is not called.
toolkit::Future<void> BrowserControllerImpl::_clearReadAloudState() {
  return _viewProxy
      ->setModel([](BrowserModel& model) {
        bw::ReadAloudSubmodel* readAloud = model.mutable_readaloud();
        readAloud->set_positionms(0);
        readAloud->set_durationms(0);
        readAloud->set_ispreloaded(false);
        readAloud->set_playbackstatus(bw::ReadAloudSubmodel::IDLE);
        readAloud->set_playeroverlaystatus(bw::ReadAloudSubmodel::HIDDEN);
        if (readAloud->readaloudiconstate() != bw::ICON_HIDDEN) readAloud->set_readaloudiconstate(bw::ICON_GRAYED_OUT);
      })
      .then([](activities::activity::ActivityProxyResponse) {});
}

// The first call saves the view's own time-out for the controller's life.
void BrowserControllerImpl::_disableTimeout(activities::activity::proto::ActivityViewAttributes& attributes) {
  if (!_savedTimeoutAttributes) {
    const activities::activity::proto::ActivityViewAttributes current =
        _viewProxy->activityViewState().value()->attributes();
    if (current.has_timeout()) {
      Log().info("Initial timeout: " + current.timeout().ShortDebugString());
      _savedTimeoutAttributes.emplace();
      *_savedTimeoutAttributes->mutable_timeout() = current.timeout();
    } else if (current.has_timeoutoption()) {
      Log().info("Initial timeout option: " +
                 activities::activity::proto::ActivityViewAttributes::TimeoutOption_Name(current.timeoutoption()));
      _savedTimeoutAttributes.emplace();
      _savedTimeoutAttributes->set_timeoutoption(current.timeoutoption());
    }
  }
  Log().info("Disabling activity timeout");
  attributes.set_timeoutoption(activities::activity::proto::ActivityViewAttributes::DISABLE_TIMEOUT);
}

void BrowserControllerImpl::_enableTimeout(activities::activity::proto::ActivityViewAttributes& attributes) {
  if (!_savedTimeoutAttributes) {
    Log().info("Timeout has not been disabled, doing nothing.");
    return;
  }
  Log().info("Enabling activity timeout");
  if (_savedTimeoutAttributes->has_timeout()) {
    *attributes.mutable_timeout() = _savedTimeoutAttributes->timeout();
  } else if (_savedTimeoutAttributes->has_timeoutoption()) {
    attributes.set_timeoutoption(_savedTimeoutAttributes->timeoutoption());
  }
}

}  // namespace dockui::browser
