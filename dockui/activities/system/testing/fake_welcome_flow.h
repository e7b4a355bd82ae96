// FakeWelcomeFlow: the welcome-flow service as the activities see it. It
// records the tutorial op handlers registered and the events reported, fails
// both while `refuse` is set, and publishes the active state the test sets.
//
// Example:
//   auto welcome = std::make_shared<FakeWelcomeFlow>();
//   // ... the handler under test registers and reports ...
//   welcome->events;    // {ACTIVITY_ADD_COMPLETE}
#pragma once

#include <memory>
#include <vector>

#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/tidelantern/system/warm_welcome/warm_welcome.ferrane.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::activities::system::testing {

class FakeWelcomeFlow final : public ::orrindale::ferrane::tidelantern::system::warm_welcome::WarmWelcomeService {
 public:
  using Registration = ::orrindale::ferrane::tidelantern::system::warm_welcome::RegisterTutorialOpHandlerRequest;
  using Event = ::orrindale::ferrane::tidelantern::system::warm_welcome::ReportEventRequest;
  using Active = ::orrindale::ferrane::tidelantern::system::warm_welcome::WarmWelcomeActiveState;

  // Every registration and the type of every event, in arrival order.
  std::vector<Registration> registrations;
  std::vector<int> events;
  // Registrations and events fail (StateError "provider busy") while set.
  bool refuse = false;
  std::shared_ptr<::ferrane::ValuePublisher<Active>> active = ::ferrane::ValuePublisher<Active>::Create();

  toolkit::Future<void> registerTutorialOpHandler(::ferrane::CalleeContext&,
                                                  ::ferrane::Ref<Registration> request) override {
    registrations.push_back(*request);
    return answer();
  }
  toolkit::Future<void> reportEvent(::ferrane::CalleeContext&, ::ferrane::Ref<Event> request) override {
    events.push_back(request->type());
    return answer();
  }
  std::shared_ptr<::ferrane::BasePublisher<Active>> getWarmWelcomeActiveStateChannelPublisher() override {
    return active;
  }

 private:
  toolkit::Future<void> answer() const {
    if (refuse) return toolkit::Future<void>::Failed(toolkit::StateError("provider busy"));
    return toolkit::MakeFuture();
  }
};

}  // namespace dockui::activities::system::testing
