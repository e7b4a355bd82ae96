/*
 * Counts the pointers that are down and passes touch events on to subscribers. The request
 * handlers only set the count; a listener attached in the constructor turns it into the true or
 * false state that is published. The touch event itself goes out after the count has been updated.
 * Handlers do not wait for publications, so a failed one is logged and the caller's request still
 * completes.
 */
#include "dockui/shell/services/screen_touch_service.h"

#include <algorithm>

#include "platform/toolkit/runtime/logging.h"

namespace dockui::shell {

namespace {

const toolkit::Logger& Log() { return toolkit::Logger::Get("screen_touch_event_service"); }

ferrane::Ref<google::protobuf::BoolValue> BoolOf(bool value) {
  google::protobuf::BoolValue out;
  out.set_value(value);
  return ferrane::Ref(out);
}

// A publication nobody waits for: a failure is only logged.
void Publish(toolkit::Future<void> publication, const char* what) {
  // The callback may run after Publish() has returned and holds only the pointer, so the text
  // passed as what must live on, as string literals do.
  publication.onComplete([what](const toolkit::Future<void>& done) {
    if (done.hasError()) Log().warning(std::string("Could not publish ") + what + ": " + done.error().text());
  });
}

}  // namespace

ScreenTouchEventServiceImpl::ScreenTouchEventServiceImpl() {
  // Publishes false to match the starting count of 0, since the listener below reacts only to
  // later changes.
  Publish(ongoing_->setValue(ferrane::Ref(google::protobuf::BoolValue())), "the ongoing pointer state");
  // The publisher and the count go with the service, so the raw pointers
  // cannot outlive it.
  auto* ongoing = ongoing_.get();
  auto* count = pointerCount_.get();
  // The state is worked out from the count each time: counts of 1, 2, 1, 0 map to true, true,
  // true, false.
  countListener_ = toolkit::MakeListener(
      [ongoing, count] { Publish(ongoing->setValue(BoolOf(count->value() >= 1)), "the ongoing pointer state"); });
  pointerCount_->addListener(countListener_);
  addChildDisposable(touches_);
  addChildDisposable(ongoing_);
  // The callback holds its own shared pointer, so the notifier still exists when disposal runs.
  auto notifier = pointerCount_;
  addDisposeCallback([notifier] { notifier->dispose(); });
}

toolkit::Future<void> ScreenTouchEventServiceImpl::onScreenTouch(ferrane::CalleeContext&,
                                                                 ferrane::Ref<screen_touch::ScreenTouchEvent> request) {
  switch (request->type()) {
    case screen_touch::ScreenTouchEvent::DOWN:
      pointerCount_->setValue(pointerCount_->value() + 1);
      break;
    case screen_touch::ScreenTouchEvent::UP:
      // An UP without a counted DOWN, for example after a reset, gives max(0 - 1, 0) = 0. With a
      // count of -1, the next DOWN would only reach 0 and the state would stay false while a
      // pointer is down.
      pointerCount_->setValue(std::max(pointerCount_->value() - 1, 0));
      break;
    default:
      break;
  }
  Publish(touches_->publish(request), "a screen touch event");
  return toolkit::MakeFuture();
}

toolkit::Future<void> ScreenTouchEventServiceImpl::resetOngoingPointerCount(ferrane::CalleeContext&) {
  pointerCount_->setValue(0);
  return toolkit::MakeFuture();
}

std::shared_ptr<ferrane::BasePublisher<screen_touch::ScreenTouchEvent>>
ScreenTouchEventServiceImpl::getScreenTouchEventChannelPublisher() {
  return touches_;
}

std::shared_ptr<ferrane::BasePublisher<google::protobuf::BoolValue>>
ScreenTouchEventServiceImpl::getOngoingPointerEventChannelPublisher() {
  return ongoing_;
}

toolkit::Future<void> ScreenTouchEventServiceImpl::init(ferrane::CalleeContext&) { return toolkit::MakeFuture(); }

toolkit::Future<void> ScreenTouchEventServiceImpl::dispose(ferrane::CalleeContext&) {
  return AgentLifecycleHost::dispose();
}

std::shared_ptr<ScreenTouchEventServiceImpl> ScreenTouchModule::providerScreenTouchEventServiceImpl() {
  return std::make_shared<ScreenTouchEventServiceImpl>();
}

}  // namespace dockui::shell
