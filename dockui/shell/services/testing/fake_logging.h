// FakeLogging: the host's logging service as the agents that log see it. It
// records every call; app-flow events and user ids are answered as the test
// sets (at once, never, or with an error), everything else at once.
//
// Example:
//   auto logging = std::make_shared<FakeLogging>();
//   // ... the agent under test logs ...
//   logging->flowLines();    // {"PAGE_LOADED example.test"}
#pragma once

#include <google/protobuf/wrappers.pb.h>

#include <string>
#include <vector>

#include "orrindale/ferrane/tidelantern/system/services/logging/logging_service.ferrane.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::shell::testing {

class FakeLogging final : public ::orrindale::ferrane::tidelantern::system::services::logging::LoggingService {
 public:
  using FlowEvent = ::orrindale::ferrane::tidelantern::system::services::logging::SendAppFlowEventRequest;
  using Event = ::orrindale::ferrane::tidelantern::system::services::logging::LogEventRequest;
  using VisualElements = ::orrindale::ferrane::client::libraries::visualelements::proto::LogMessage;
  using PartOfDay = ::orrindale::ferrane::tidelantern::system::part_of_day::PartOfDayData;

  // How a call is answered.
  enum class Answer { kDone, kNever, kFail };

  // Every call, in arrival order.
  std::vector<VisualElements> visualElements;
  std::vector<FlowEvent> flowEvents;
  std::vector<Event> events;
  std::vector<std::string> userIds;
  std::vector<PartOfDay> partsOfDay;

  // App-flow events and user ids: answered at once, never (their answers wait
  // in `pending`), or with a StateError("logging is down").
  Answer flowEventAnswer = Answer::kDone;
  Answer userIdAnswer = Answer::kDone;
  std::vector<toolkit::Completer<void>> pending;

  // "<event> <web view domain or ->" for each app-flow event, in order.
  std::vector<std::string> flowLines() const {
    std::vector<std::string> lines;
    for (const FlowEvent& event : flowEvents) {
      const auto& webview = event.metadata().rilkwebview();
      lines.push_back(FlowEvent_Name(event.flowevent()) + " " +
                      (webview.has_domainname() ? webview.domainname() : std::string("-")));
    }
    return lines;
  }

  toolkit::Future<void> sendVisualElements(ferrane::CalleeContext&, ferrane::Ref<VisualElements> message) override {
    visualElements.push_back(*message);
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> sendAppFlowEvent(ferrane::CalleeContext&, ferrane::Ref<FlowEvent> request) override {
    flowEvents.push_back(*request);
    return answer(flowEventAnswer);
  }
  toolkit::Future<void> logEvent(ferrane::CalleeContext&, ferrane::Ref<Event> request) override {
    events.push_back(*request);
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> setCurrentUserId(ferrane::CalleeContext&, ferrane::Ref<google::protobuf::StringValue> id) override {
    userIds.push_back(id->value());
    return answer(userIdAnswer);
  }
  toolkit::Future<void> setPartOfDay(ferrane::CalleeContext&, ferrane::Ref<PartOfDay> data) override {
    partsOfDay.push_back(*data);
    return toolkit::MakeFuture();
  }

 private:
  toolkit::Future<void> answer(Answer how) {
    switch (how) {
      case Answer::kDone:
        return toolkit::MakeFuture();
      case Answer::kNever:
        pending.emplace_back();
        return pending.back().future();
      case Answer::kFail:
        return toolkit::Future<void>::Failed(toolkit::StateError("logging is down"));
    }
    return toolkit::MakeFuture();
  }
};

}  // namespace dockui::shell::testing
