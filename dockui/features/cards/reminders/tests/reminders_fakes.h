// Fakes for the reminders controller and handler tests: the host's execution
// service and a view proxy that keeps its model and attributes in memory.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dockui/activities/activity/activity_view_proxy.h"
#include "dockui/activities/activity/testing/fake_view.h"
#include "dockui/framework/disposable.h"
#include "dockui/shell/bridge/testing/fake_execution.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::cards::reminders::testing {

namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace activity = ::dockui::activities::activity;
using ::dockui::activities::activity::testing::FakeView;
using ::dockui::shell::testing::FakeExecution;
using ::ferrane::Ref;

// Whether `log` holds a record of `logger` whose message contains `text`.
inline bool Logged(const toolkit::ScopedLogCapture& log, const std::string& logger, const std::string& text) {
  for (const auto& record : log.records()) {
    if (record.loggerName == logger && record.message.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace dockui::features::cards::reminders::testing
