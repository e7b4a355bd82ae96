// dockui/client/http/http_service.h
//
// The HTTP service: one HTTP request for any agent, answered with the whole
// response as a message.
// - HttpSender: sends HttpRequests through one platform HTTP client of its
//   own; unrestricted() makes that client with createHttpClient().
// - createHttpClient(): a new platform HTTP client with the platform's default
//   settings: the system's certificate store alone. No process-wide hook,
//   system property or environment variable can replace, wrap or widen it.
// - HttpServiceWrappingHttpClient: HttpService over one HttpSender.
// - HttpServiceModule: provideHttpService(), a new service with its own client
//   on every call. The agent's generated injection is http.inject, which makes
//   the module with its default constructor. Tests that talk HTTPS to a
//   loopback server build the agent's injector over a module made with client
//   settings that name the server's test CA (extraTrustedCaFile: trusted
//   besides the system's store, peer and host verification stay on, a file
//   that cannot be read fails every handshake).
//
// send() refuses, before anything is sent, a request without a method and
// header names or values holding CR or LF (INVALID_ARGUMENT). Only http and
// https URLs are sent, also across redirects. Any status code is a successful
// answer; a body that fails part way fails the call with UNAVAILABLE, naming
// how many bytes arrived. A body is capped as the client caps it (its own cap,
// or the toolkit's default of 16 MiB for a client made without one): a reply
// that announces more fails at once, before room for it is kept, and one that
// brings more fails as it passes the cap, both with UNAVAILABLE. The client's
// idle and total timeouts bound every call in time.
//
// Example:
//   auto sender = HttpSender::unrestricted();
//   Ref<HttpRequest> request;
//   request.mutate()->set_method(orrindale::ferrane::services::http::GET);
//   request.mutate()->set_url("https://example.test/a");
//   Ref<HttpResponse> response = co_await sender->send(request);
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "dockui/framework/interface.h"
#include "orrindale/ferrane/services/http/http.ferrane.h"
#include "platform/toolkit/http/http_client.h"

namespace ferrane::http {

namespace hs = ::orrindale::ferrane::services::http;

// A new platform HTTP client with the platform's default settings.
std::unique_ptr<toolkit::HttpClient> createHttpClient();

class HttpSender {
 public:
  explicit HttpSender(std::shared_ptr<toolkit::HttpClient> client) : client_(std::move(client)) {}
  // A sender over a new client of createHttpClient().
  static std::shared_ptr<HttpSender> unrestricted();

  toolkit::Future<Ref<hs::HttpResponse>> send(Ref<hs::HttpRequest> request) const;

  const std::shared_ptr<toolkit::HttpClient>& client() const { return client_; }

 private:
  std::shared_ptr<toolkit::HttpClient> client_;
};

class HttpServiceWrappingHttpClient final : public hs::HttpService {
 public:
  explicit HttpServiceWrappingHttpClient(std::shared_ptr<HttpSender> sender) : sender_(std::move(sender)) {}
  toolkit::Future<Ref<hs::HttpResponse>> send(CalleeContext& context, Ref<hs::HttpRequest> request) override;
  const std::shared_ptr<HttpSender>& sender() const { return sender_; }

 private:
  std::shared_ptr<HttpSender> sender_;
};

class HttpServiceModule {
 public:
  // The app's module: every service over HttpSender::unrestricted().
  HttpServiceModule() = default;
  // For tests: every service over a new client of `clientSettings` (a loopback
  // server's test CA in extraTrustedCaFile). The app never makes one.
  explicit HttpServiceModule(toolkit::HttpClientSettings clientSettings) : clientSettings_(std::move(clientSettings)) {}

  std::shared_ptr<HttpServiceWrappingHttpClient> provideHttpService();

 private:
  std::optional<toolkit::HttpClientSettings> clientSettings_;
};

}  // namespace ferrane::http
