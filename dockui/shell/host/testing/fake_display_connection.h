// FakeDisplayConnection: the display connection service as the code that
// follows the platform context sees it. It publishes the contexts the test sets
// on `context`, and offers no channel while `refuse` is set.
//
// Example:
//   auto display = std::make_shared<FakeDisplayConnection>();
//   display->context->setValue(Ref<PlatformContext>(context));
#pragma once

#include <memory>

#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/tidelantern/platform_services/liborrindale/platform_context.ferrane.h"

namespace dockui::shell::testing {

class FakeDisplayConnection final
    : public ::orrindale::ferrane::tidelantern::platform_services::liborrindale::DisplayConnectionService {
 public:
  using Context = ::orrindale::ferrane::tidelantern::platform_services::liborrindale::PlatformContext;

  std::shared_ptr<ferrane::ValuePublisher<Context>> context = ferrane::ValuePublisher<Context>::Create();
  // The channel's publisher is null while set.
  bool refuse = false;

  std::shared_ptr<ferrane::BasePublisher<Context>> getPlatformContextChannelPublisher() override {
    if (refuse) return nullptr;
    return context;
  }
};

}  // namespace dockui::shell::testing
