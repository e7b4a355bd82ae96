// FakeJavascriptExecutor: a page that scripts run in, for tests of the code
// that evaluates scripts. It records every script and answers with the queued
// answers in order, then with `fallback`; while `failWith` is set, every
// script fails with a StateError of that text.
//
// Example:
//   auto page = std::make_shared<FakeJavascriptExecutor>();
//   page->answers.push_back("{\"lengthMs\":1200}");
//   // ... the code under test evaluates a script ...
//   page->scripts.back();    // "page.getLength({})"
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "dockui/client/web_view/embedded_javascript.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/future.h"

namespace ferrane::web_view::testing {

class FakeJavascriptExecutor final : public JavascriptExecutor {
 public:
  // Every script, in order.
  std::vector<std::string> scripts;
  // The answers to the next scripts, and the answer once they are used up
  // (JSON null unless set; none stands for a page that is gone).
  std::deque<std::optional<std::string>> answers;
  std::optional<std::string> fallback = "null";
  std::string failWith;

  toolkit::Future<std::optional<std::string>> evaluateJavascript(std::string script) override {
    scripts.push_back(std::move(script));
    if (!failWith.empty()) return toolkit::Future<std::optional<std::string>>::Failed(toolkit::StateError(failWith));
    std::optional<std::string> answer = fallback;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    return toolkit::MakeFuture(answer);
  }
};

}  // namespace ferrane::web_view::testing
