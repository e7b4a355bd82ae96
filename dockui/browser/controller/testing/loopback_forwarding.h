// dockui/browser/controller/testing/loopback_forwarding.h
//
// The host's side of a web request in end-to-end tests: ForwardToLoopback()
// sends one HttpRequest, as it is, to a loopback server (libcurl, blocking,
// trusting only the given CA file for https) and answers what the server
// answered, so a fake host service can hand the app's request on to a test
// server and the test checks what arrived there. A request for any host other
// than 127.0.0.1 or localhost is refused with status 0 and sent nowhere.
//
// Example:
//   hostServices_.answer(kAuthenticatedHttpService, "Send", [](const HostServiceCall& call) {
//     auto response = std::make_unique<ah::AuthenticatedHttpResponse>();
//     *response->mutable_http() = ForwardToLoopback(call.as<ah::AuthenticatedHttpRequest>().http(),
//                                                   TestCertificate::Shared().certificateFile());
//     return response;
//   });
#pragma once

#include <string>

#include "orrindale/ferrane/services/http/http.pb.h"

namespace dockui::browser::testing {

// The server's status, headers and body; status 0 with the failure's text as
// the body when the request could not be sent.
::orrindale::ferrane::services::http::HttpResponse ForwardToLoopback(
    const ::orrindale::ferrane::services::http::HttpRequest& request, const std::string& caFile);

}  // namespace dockui::browser::testing
