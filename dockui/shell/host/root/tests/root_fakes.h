// Fakes of the root view's neighbours: a root view controller that records what
// the views send, and a platform logger that records what loggers log.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dockui/shell/host/root/ui_logger.h"
#include "platform/toolkit/runtime/errors.h"

namespace dockui::shell::testing {

namespace logging = orrindale::ferrane::tidelantern::system::services::logging;
namespace screen_touch = orrindale::ferrane::tidelantern::system::service::screen_touch;
namespace experiments = orrindale::ferrane::tidelantern::system::services::experiments;

// Test doubles that keep what they are given in public fields and answer with futures that are
// already completed, so a test can check the fields right after a call. The controller double can
// also be told to fail its flow events, to exercise a caller's error path.
class FakeRootViewController final : public root::RootViewController {
 public:
  std::vector<logging::SendAppFlowEventRequest> flowEvents;
  std::vector<screen_touch::ScreenTouchEvent> touches;
  int detaches = 0;
  int pops = 0;
  bool failFlowEvents = false;

  toolkit::Future<void> onDetachedFromHostView(ferrane::CalleeContext&) override {
    ++detaches;
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> handlePop(ferrane::CalleeContext&) override {
    ++pops;
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> onScreenTouchEvent(ferrane::CalleeContext&, ferrane::Ref<screen_touch::ScreenTouchEvent> event) override {
    // Stores a copy of the message, so the record does not hang on the caller's reference.
    touches.push_back(*event);
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> sendAppFlowEvent(ferrane::CalleeContext&,
                                         ferrane::Ref<logging::SendAppFlowEventRequest> request) override {
    // A failed event is not recorded: with the switch on, flowEvents stays as it was and the
    // caller gets a StateError.
    if (failFlowEvents) return toolkit::Future<void>::Failed(toolkit::StateError("logging service gone"));
    flowEvents.push_back(*request);
    return toolkit::MakeFuture();
  }
  toolkit::Future<ferrane::Ref<experiments::RilkFlags>> getExperimentFlags(ferrane::CalleeContext&) override {
    // Flags with nothing set, so callers see the message's default values.
    return toolkit::MakeFuture(ferrane::Ref<experiments::RilkFlags>(experiments::RilkFlags()));
  }
};

class FakeLedgerlyPlatform final : public visualelements::LedgerlyPlatform {
 public:
  // Keeps three of the seven arguments of log(); a test cannot check the others through this fake.
  struct Logged {
    std::optional<visualelements::AccountIdentity> account;
    std::string clientVisualElements;
    int eventCode;
  };
  std::vector<Logged> logged;

  toolkit::Future<void> log(int, const std::string&, const google::protobuf::Message&, int,
                            const std::optional<visualelements::AccountIdentity>& account,
                            const std::string& clientVisualElements, int eventCode) override {
    logged.push_back({account, clientVisualElements, eventCode});
    return toolkit::MakeFuture();
  }
  // Drops the callback, so no token provider is ever called by this fake.
  void addTokenProviderCallback(int, visualelements::TokenProvider) override {}
};

}  // namespace dockui::shell::testing
