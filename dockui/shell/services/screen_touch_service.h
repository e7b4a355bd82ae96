// dockui/shell/services/screen_touch_service.h
//
// ScreenTouchEventServiceImpl: counts the pointers that are down on the screen
// and tells whether any is.
// - "OnScreenTouch": DOWN adds one, UP takes one away (never below 0), any
//   other type changes nothing; every event goes out unchanged on
//   "ScreenTouchEventChannel" (to the subscribers present).
// - "ResetOngoingPointerCount": the count becomes 0.
// - "OngoingPointerEventChannel": true while the count is 1 or more, false
//   (the default BoolValue) from the start; published only on change.
// Its LifecycleCallback's Dispose ends both channels.
//
// Example:
//   auto service = ScreenTouchModule::providerScreenTouchEventServiceImpl();
//   // OnScreenTouch DOWN, DOWN, UP, UP: the ongoing channel gives true, false
#pragma once

#include <memory>

#include "dockui/framework/change_notifier.h"
#include "dockui/framework/disposable.h"
#include "dockui/framework/lifecycle.h"
#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/tidelantern/system/service/screen_touch/screen_touch.ferrane.h"

namespace dockui::shell {

namespace screen_touch = orrindale::ferrane::tidelantern::system::service::screen_touch;

class ScreenTouchEventServiceImpl final : public screen_touch::ScreenTouchEventService,
                                          public ferrane::LifecycleCallback,
                                          public ferrane::AgentLifecycleHost {
 public:
  ScreenTouchEventServiceImpl();

  toolkit::Future<void> onScreenTouch(ferrane::CalleeContext& context,
                                      ferrane::Ref<screen_touch::ScreenTouchEvent> request) override;
  toolkit::Future<void> resetOngoingPointerCount(ferrane::CalleeContext& context) override;
  std::shared_ptr<ferrane::BasePublisher<screen_touch::ScreenTouchEvent>> getScreenTouchEventChannelPublisher()
      override;
  std::shared_ptr<ferrane::BasePublisher<google::protobuf::BoolValue>> getOngoingPointerEventChannelPublisher()
      override;

  // LifecycleCallback: Init does nothing, Dispose disposes the service.
  toolkit::Future<void> init(ferrane::CalleeContext& context) override;
  toolkit::Future<void> dispose(ferrane::CalleeContext& context) override;
  using ferrane::AgentLifecycleHost::dispose;

  int pointerCount() const { return pointerCount_->value(); }

 private:
  std::shared_ptr<ferrane::ValueNotifier<int>> pointerCount_ = std::make_shared<ferrane::ValueNotifier<int>>(0);
  std::shared_ptr<ferrane::ManualPublisher<screen_touch::ScreenTouchEvent>> touches_ =
      ferrane::ManualPublisher<screen_touch::ScreenTouchEvent>::Create();
  std::shared_ptr<ferrane::ValuePublisher<google::protobuf::BoolValue>> ongoing_ =
      ferrane::ValuePublisher<google::protobuf::BoolValue>::Create();
  toolkit::ListenerRef countListener_;
};

// The screen-touch agent's module.
struct ScreenTouchModule {
  static std::shared_ptr<ScreenTouchEventServiceImpl> providerScreenTouchEventServiceImpl();
};

}  // namespace dockui::shell
