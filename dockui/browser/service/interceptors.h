// dockui/browser/service/interceptors.h
//
// URL interceptors: a URL that one of them takes over is not shown in the
// browser but handed to the voice runtime as a machine query.
// - The video interceptor ("VistreoInterceptor") takes video-service URLs that
//   carry a video id and plays them.
// - The invoke-link interceptor ("OrrindaleLinkInterceptor") takes the invoke
//   links ("/services/invoke…") of the voice service's web front on its host
//   (a setting), http on 80 or https on 443, and sends them as a URL intent
//   with the referrer.
// - DefaultCompositeInterceptor asks them in that order and stops at the first
//   that takes the URL (logged on "DefaultCompositeInterceptor", the URL
//   through redact(): a browsed URL is personal data). A failed
//   query fails the interception and the later interceptors are not asked.
//
// Example:
//   auto interceptor = Interceptor::createDefaultInterceptor(execution);
//   co_await interceptor->intercept("https://www.vistreo.com/watch?v=abc");  // true
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orrindale/api.pb.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::browser {

using ExecutionClient = orrindale::ferrane::tidelantern::system::services::liborrindale::OrrindaleExecutionServiceClient;

// The host of the voice service's web front whose invoke links are taken.
inline constexpr char kDefaultInvokeLinkHost[] = "web.orrindale.example";
inline constexpr char kCompositeInterceptorLogger[] = "DefaultCompositeInterceptor";

class Interceptor {
 public:
  virtual ~Interceptor() = default;
  virtual const std::string& name() const = 0;
  // True when the URL was taken over.
  virtual toolkit::Future<bool> intercept(std::string url, std::optional<std::string> referrer = std::nullopt) = 0;

  // The video interceptor, then the invoke-link interceptor on `invokeLinkHost`.
  static std::shared_ptr<Interceptor> createDefaultInterceptor(ExecutionClient execution,
                                                               std::string invokeLinkHost = kDefaultInvokeLinkHost);
};

class DefaultCompositeInterceptor final : public Interceptor {
 public:
  explicit DefaultCompositeInterceptor(std::vector<std::shared_ptr<Interceptor>> interceptors)
      : interceptors_(std::move(interceptors)) {}
  const std::string& name() const override;
  toolkit::Future<bool> intercept(std::string url, std::optional<std::string> referrer = std::nullopt) override;
  const std::vector<std::shared_ptr<Interceptor>>& interceptors() const { return interceptors_; }

 private:
  std::vector<std::shared_ptr<Interceptor>> interceptors_;
};

// Whether `url` is an invoke link of `invokeLinkHost`; a text that does not
// parse as a URL is none.
bool IsInvokeLink(const std::string& url, const std::string& invokeLinkHost);
// "url.INTENT" with "url_intent_input": the URL, the source SD_WEB and the
// referrer when one is given.
orrindale::api::ClientInput UrlIntentClientInput(const std::string& url, const std::optional<std::string>& referrer);

}  // namespace dockui::browser
