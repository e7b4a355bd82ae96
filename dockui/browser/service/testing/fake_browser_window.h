// FakeBrowserWindow: the browser window service as the agents that open pages
// see it. It records every request and answers with the empty response, or
// with the error or the answer a test sets.
//
// Example:
//   auto browser = std::make_shared<FakeBrowserWindow>();
//   // ... the agent under test opens a page ...
//   browser->requests[0].url();   // "https://example.test/"
#pragma once

#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "orrindale/ferrane/tidelantern/system/browser_window/browser_window_service.ferrane.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::browser::service::testing {

class FakeBrowserWindow final : public ::orrindale::ferrane::tidelantern::system::browser_window::BrowserWindowService {
 public:
  using Request = ::orrindale::ferrane::tidelantern::system::browser_window::OpenBrowserWindowRequest;
  using Response = ::orrindale::ferrane::tidelantern::system::browser_window::OpenBrowserWindowResponse;

  // Every request, in arrival order.
  std::vector<Request> requests;
  // Set: requests fail with this error once recorded.
  std::exception_ptr failure;
  // Set: answers each request in place of the empty response.
  std::function<toolkit::Future<ferrane::Ref<Response>>(const Request&)> answer;

  template <class E>
  void fail(E error) {
    failure = std::make_exception_ptr(std::move(error));
  }

  toolkit::Future<ferrane::Ref<Response>> openBrowserWindow(ferrane::CalleeContext&,
                                                            ferrane::Ref<Request> request) override {
    requests.push_back(*request);
    if (failure) return toolkit::Future<ferrane::Ref<Response>>::Failed(toolkit::AsyncError::From(failure));
    if (answer) return answer(*request);
    return toolkit::MakeFuture(ferrane::Ref<Response>());
  }
};

}  // namespace dockui::browser::service::testing
