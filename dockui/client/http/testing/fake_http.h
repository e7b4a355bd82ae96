// FakeHttp: the HTTP service as the code that fetches over it sees it. It
// records the URLs asked for and answers each at once with `response`, or,
// while `hold` is set, when the test completes its completer in `pending`.
//
// Example:
//   auto http = std::make_shared<FakeHttp>();
//   http->hold = true;
//   // ... the code under test fetches ...
//   http->urls[0];                          // "https://example.test/a"
//   http->pending[0].complete(response);
#pragma once

#include <string>
#include <vector>

#include "orrindale/ferrane/services/http/http.ferrane.h"
#include "platform/toolkit/runtime/future.h"

namespace ferrane::http::testing {

class FakeHttp final : public ::orrindale::ferrane::services::http::HttpService {
 public:
  using Request = ::orrindale::ferrane::services::http::HttpRequest;
  using Response = ::orrindale::ferrane::services::http::HttpResponse;

  // The URL of every request, in arrival order.
  std::vector<std::string> urls;
  // What a request is answered with at once (an empty response unless set).
  ::ferrane::Ref<Response> response;
  // While set, requests wait in `pending` for the test to answer them.
  bool hold = false;
  std::vector<toolkit::Completer<::ferrane::Ref<Response>>> pending;

  toolkit::Future<::ferrane::Ref<Response>> send(::ferrane::CalleeContext&, ::ferrane::Ref<Request> request) override {
    urls.push_back(request->url());
    if (!hold) return toolkit::MakeFuture(response);
    pending.emplace_back();
    return pending.back().future();
  }
};

}  // namespace ferrane::http::testing
