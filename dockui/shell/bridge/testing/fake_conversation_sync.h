// FakeConversationSync: the conversation sync service as the code that reports
// the display and conversation context sees it. It records every report, fails
// the kinds the test sets, holds the context reports while `hold` is set, and
// publishes the server's focus and dialog state the test sets (both start
// empty).
//
// Example:
//   auto sync = std::make_shared<FakeConversationSync>();
//   // ... the manager under test reports what the screen shows ...
//   sync->display.back().display().tlforegroundpage();
//   sync->focus->setValue(Ref<FocusParams>::Frozen(focus));
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "dockui/framework/messaging.h"
#include "dockui/framework/status.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/conversation_sync_service.ferrane.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::shell::testing {

class FakeConversationSync final
    : public ::orrindale::ferrane::tidelantern::system::services::liborrindale::ConversationSyncService {
 public:
  using DisplayParams = ::orrindale::api::params::DisplayContextParams;
  using PumiceParams = ::orrindale::api::params::PumiceDisplayContextParams;
  using AppParams = ::orrindale::api::params::AppContextParams;
  using FocusParams = ::orrindale::api::params::FocusParams;
  using SuggestionsParams = ::orrindale::api::params::SuggestionsParams;
  using Protobuf = ::orrindale::api::Protobuf;

  FakeConversationSync() {
    toolkit::RunUntilComplete(focus->setValue(ferrane::Ref<FocusParams>::Frozen(FocusParams())));
    toolkit::RunUntilComplete(dialog->setValue(ferrane::Ref<Protobuf>::Frozen(Protobuf())));
  }

  // Every report, in arrival order.
  std::vector<DisplayParams> display;
  std::vector<PumiceParams> pumice;
  std::vector<AppParams> app;
  std::vector<FocusParams> focusReports;
  std::vector<Protobuf> dialogReports;
  // Reports of that kind fail while set: the context and dialog reports with an
  // UNAVAILABLE "runtime gone", the focus reports with StateError "focus refused".
  bool failDisplay = false;
  bool failPumice = false;
  bool failApp = false;
  bool failFocus = false;
  bool failDialog = false;
  // While set, the display, pumice and app reports wait until release().
  bool hold = false;
  // The server's focus and dialog state channels.
  std::shared_ptr<ferrane::ValuePublisher<FocusParams>> focus = ferrane::ValuePublisher<FocusParams>::Create();
  std::shared_ptr<ferrane::ValuePublisher<Protobuf>> dialog = ferrane::ValuePublisher<Protobuf>::Create();

  // The display, pumice and app reports so far, and forgetting them.
  size_t sends() const { return display.size() + pumice.size() + app.size(); }
  void clear() {
    display.clear();
    pumice.clear();
    app.clear();
  }
  // Answers the held reports.
  void release() {
    auto held = std::move(held_);
    for (auto& completer : held) completer.complete();
  }

  toolkit::Future<void> setDisplayContext(ferrane::CalleeContext&, ferrane::Ref<DisplayParams> params) override {
    display.push_back(*params);
    return answer(failDisplay);
  }
  toolkit::Future<void> setPumiceDisplayContextParams(ferrane::CalleeContext&,
                                                      ferrane::Ref<PumiceParams> params) override {
    pumice.push_back(*params);
    return answer(failPumice);
  }
  toolkit::Future<void> setAppContextParams(ferrane::CalleeContext&, ferrane::Ref<AppParams> params) override {
    app.push_back(*params);
    return answer(failApp);
  }
  toolkit::Future<void> setFocusParams(ferrane::CalleeContext&, ferrane::Ref<FocusParams> params) override {
    focusReports.push_back(*params);
    if (failFocus) return toolkit::Future<void>::Failed(toolkit::StateError("focus refused"));
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> setSuggestionsParams(ferrane::CalleeContext&, ferrane::Ref<SuggestionsParams>) override {
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> setDialogStateParams(ferrane::CalleeContext&, ferrane::Ref<Protobuf> params) override {
    dialogReports.push_back(*params);
    if (failDialog) return unavailable();
    return toolkit::MakeFuture();
  }
  std::shared_ptr<ferrane::BasePublisher<FocusParams>> getServerFocusParamsChannelPublisher() override {
    return focus;
  }
  std::shared_ptr<ferrane::BasePublisher<Protobuf>> getServerDialogStateParamsChannelPublisher() override {
    return dialog;
  }

 private:
  static toolkit::Future<void> unavailable() {
    return toolkit::Future<void>::Failed(
        ferrane::StatusException::FromStatusCode(::util::task::Code::UNAVAILABLE, "runtime gone"));
  }
  toolkit::Future<void> answer(bool fail) {
    if (fail) return unavailable();
    if (!hold) return toolkit::MakeFuture();
    held_.emplace_back();
    return held_.back().future();
  }
  std::vector<toolkit::Completer<void>> held_;
};

}  // namespace dockui::shell::testing
