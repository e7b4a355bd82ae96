// platform/toolkit/webview/web_resource_error.h
//
// WebResourceError: why a page failed to load: the error code, description,
// domain, one of the twenty error types (or none) and the failing URL.
#pragma once

#include <optional>
#include <string>

namespace toolkit::webview {

// The kinds of loading errors a page reports.
enum class WebResourceErrorType {
  kAuthentication,
  kBadUrl,
  kConnect,
  kFailedSslHandshake,
  kFile,
  kFileNotFound,
  kHostLookup,
  kIo,
  kProxyAuthentication,
  kRedirectLoop,
  kTimeout,
  kTooManyRequests,
  kUnknown,
  kUnsafeResource,
  kUnsupportedAuthScheme,
  kUnsupportedScheme,
  kWebContentProcessTerminated,
  kWebViewInvalidated,
  kJavaScriptExceptionOccurred,
  kJavaScriptResultTypeIsUnsupported,
};
std::string ToString(WebResourceErrorType type);

struct WebResourceError {
  int errorCode = 0;
  std::string description{};
  std::optional<std::string> domain{};
  std::optional<WebResourceErrorType> errorType{};
  std::optional<std::string> failingUrl{};
  bool operator==(const WebResourceError&) const = default;
};

}  // namespace toolkit::webview
