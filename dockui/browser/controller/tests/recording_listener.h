// A page scroll listener for the tests and the benchmark: records each report
// as text ("offset 412.5", "fraction 0.25"); with `hold`, each call waits until
// the test completes it.
#pragma once

#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "dockui/browser/controller/browser_window_utils.h"

namespace dockui::browser::testing {

class RecordingListener final : public PageScrollListener {
 public:
  toolkit::Future<void> onNewPageYOffset(double offset) override { return record("offset " + Text(offset)); }
  toolkit::Future<void> onNewPageScrollPercent(double fraction) override {
    return record("fraction " + Text(fraction));
  }
  void completeNext() {
    toolkit::Completer<void> next = std::move(pending.front());
    pending.pop_front();
    next.complete();
  }
  static std::string Text(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
  }

  std::vector<std::string> calls;
  std::deque<toolkit::Completer<void>> pending;
  bool hold = false;

 private:
  toolkit::Future<void> record(std::string call) {
    calls.push_back(std::move(call));
    if (!hold) return toolkit::MakeFuture();
    pending.emplace_back();
    return pending.back().future();
  }
};

}  // namespace dockui::browser::testing
