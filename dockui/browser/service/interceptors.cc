/*
 * Offers a browsed URL to a list of interceptors one after another and turns the first match into
 * a query to the execution service. Each concrete interceptor first tests the URL locally and
 * answers false without any call when it does not match. On a match it builds a ClientInput and
 * waits for RunMachineQuery before it answers true. The composite awaits one answer before asking
 * the next interceptor, so the list order decides who gets a URL that several would take.
 */
#include "dockui/browser/service/interceptors.h"

#include <string_view>

#include "absl/strings/match.h"
#include "dockui/framework/logging.h"
#include "dockui/presenter/utils/vistreo_video.h"
#include "dockui/protocol/client_inputs.h"
#include "orrindale/api/client_input.pb.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/runtime/uri.h"

namespace dockui::browser {

namespace liborrindale = orrindale::ferrane::tidelantern::system::services::liborrindale;
using ferrane::Ref;

namespace {

const toolkit::Logger& Log() { return toolkit::Logger::Get(kCompositeInterceptorLogger); }

// Both parameters are taken by value so that the coroutine frame owns them. A reference to a
// caller's temporary could dangle once the coroutine suspends.
toolkit::Future<void> RunMachineQuery(ExecutionClient execution, orrindale::api::ClientInput input) {
  liborrindale::ExecuteMachineQueryRequest request;
  *request.mutable_clientinput() = std::move(input);
  // The answer does not matter; an error of the call fails the interception.
  auto call = execution.executeMachineQuery(Ref(request));
  co_await call;
}

class VistreoInterceptor final : public Interceptor {
 public:
  explicit VistreoInterceptor(ExecutionClient execution) : execution_(std::move(execution)) {}
  const std::string& name() const override {
    static const std::string kName = "VistreoInterceptor";
    return kName;
  }
  // The referrer is left unnamed because only the video id goes into the query.
  toolkit::Future<bool> intercept(std::string url, std::optional<std::string>) override {
    const auto videoId = presenter::extractVistreoVideoId(url);
    if (!videoId) co_return false;
    auto query = RunMachineQuery(execution_, presenter::launchVistreoVideoClientInput(*videoId));
    co_await query;
    co_return true;
  }

 private:
  ExecutionClient execution_;
};

class OrrindaleLinkInterceptor final : public Interceptor {
 public:
  OrrindaleLinkInterceptor(ExecutionClient execution, std::string host)
      : execution_(std::move(execution)), host_(std::move(host)) {}
  const std::string& name() const override {
    static const std::string kName = "OrrindaleLinkInterceptor";
    return kName;
  }
  toolkit::Future<bool> intercept(std::string url, std::optional<std::string> referrer) override {
    if (!IsInvokeLink(url, host_)) co_return false;
    auto query = RunMachineQuery(execution_, UrlIntentClientInput(url, referrer));
    co_await query;
    co_return true;
  }

 private:
  ExecutionClient execution_;
  std::string host_;
};

}  // namespace

std::shared_ptr<Interceptor> Interceptor::createDefaultInterceptor(ExecutionClient execution,
                                                                   std::string invokeLinkHost) {
  // Both interceptors get their own copy of the client, while the host is moved because only the
  // second one needs it.
  std::vector<std::shared_ptr<Interceptor>> interceptors = {
      std::make_shared<VistreoInterceptor>(execution),
      std::make_shared<OrrindaleLinkInterceptor>(execution, std::move(invokeLinkHost))};
  return std::make_shared<DefaultCompositeInterceptor>(std::move(interceptors));
}

const std::string& DefaultCompositeInterceptor::name() const {
  static const std::string kName = kCompositeInterceptorLogger;
  return kName;
}

toolkit::Future<bool> DefaultCompositeInterceptor::intercept(std::string url, std::optional<std::string> referrer) {
  // The copied list lives in the coroutine frame and keeps the interceptors alive across each
  // co_await, even if the composite is destroyed meanwhile.
  const auto interceptors = interceptors_;
  for (const auto& interceptor : interceptors) {
    auto taken = interceptor->intercept(url, referrer);
    if (co_await taken) {
      Log().info("URL (" + ferrane::redact(url) + ") intercepted by " + interceptor->name());
      co_return true;
    }
  }
  co_return false;
}

// Scheme and port must match as a pair, so https on port 8443 or http on 443 is refused. The host
// must be equal as a whole, while the path only has to begin with the prefix:
// "/services/invoke/abc" passes.
bool IsInvokeLink(const std::string& url, const std::string& invokeLinkHost) {
  const auto uri = toolkit::Uri::TryParse(url);
  if (!uri || !uri->hasAuthority()) return false;
  const bool https = uri->scheme() == "https" && uri->port() == 443;
  const bool http = uri->scheme() == "http" && uri->port() == 80;
  if (!https && !http) return false;
  if (uri->host() != invokeLinkHost) return false;
  return absl::StartsWith(uri->path(), "/services/invoke");
}

orrindale::api::ClientInput UrlIntentClientInput(const std::string& url, const std::optional<std::string>& referrer) {
  orrindale::api::client_input::UrlIntentInput intent;
  intent.set_url(url);
  intent.set_source(orrindale::api::client_input::UrlIntentInput::SD_WEB);
  if (referrer) intent.set_referrer(*referrer);
  return protocol::ClientInputs::createClientInput("url.INTENT", "url_intent_input", intent);
}

}  // namespace dockui::browser
