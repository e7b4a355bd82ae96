// dockui/shell/host/vorel_url_handler_service.h
//
// VorelUrlHandlerServiceImpl: opens URLs through the native host, and decides
// for trusted web views which pages they load themselves.
// - "HandleUrl": asks the host to open the URL ("requestOpenUrl" on the
//   features method channel with {"payload": the URL's UTF-8 bytes}) and answers
//   whether it did: the host's reply is the bytes of a BoolValue; a null reply,
//   or no reply within kHostMethodTimeLimit, counts as not handled (with a
//   warning). A host error, or reply bytes that are not a BoolValue, fail it.
// - The loading-request hook: while the agent runs (from Init to its disposal)
//   the service's routine sits in the web views' process-wide slot
//   ferrane::web_view::urlLoadingFilter(). A URL on the allow-list loads in the
//   web view (LOADING_ALLOWED) without asking the host; any other URL is first
//   offered to the host and is blocked in the web view (LOADING_BLOCKED) when
//   the host opened it.
// - The allow-list: entries of a host and a path prefix, read from the system
//   properties "persist.dockui.url_handler.allow.0", ".1", … (each
//   "<host>/<path prefix>", e.g. "search.example/results"); none is compiled
//   in. A URL is allowed only when it parses, its scheme is https, its host
//   equals an entry's host (case-insensitively), its path has no "." or ".."
//   segment and begins with that entry's prefix.
//
// Example:
//   auto service = VorelUrlHandlerModule::providerVorelUrlHandlerService();
//   co_await service->init(context);   // web views created now get the hook
//   co_await service->handleUrl(context, request);  // {handled: true} when the host opened it
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dockui/framework/disposable.h"
#include "dockui/framework/lifecycle.h"
#include "orrindale/ferrane/services/web_view/web_view.pb.h"
#include "orrindale/ferrane/tidelantern/platform/corvane/vorel_url_handler/vorel_url_handler.ferrane.h"
#include "platform/toolkit/channels/binary_messenger.h"
#include "platform/toolkit/channels/method_channel.h"

namespace dockui::shell {

namespace vorel_url_handler = orrindale::ferrane::tidelantern::platform::corvane::vorel_url_handler;

inline constexpr char kUrlAllowListProperty[] = "persist.dockui.url_handler.allow.";

// One allow-list entry.
struct AllowedUrlPrefix {
  std::string host;        // compared case-insensitively
  std::string pathPrefix;  // "/" at least
  bool operator==(const AllowedUrlPrefix&) const = default;
};

// The entry of "<host>/<path prefix>" (a bare host allows every path); none
// for text without a host or with characters a host cannot hold.
std::optional<AllowedUrlPrefix> ParseAllowedUrlPrefix(std::string_view text);
// The entries of the system properties above, in index order; malformed ones
// are skipped with a warning.
std::vector<AllowedUrlPrefix> UrlAllowListFromProperties();
// Whether `url` is allowed by one of `allowList` (see the header comment).
bool IsUrlAllowed(const std::vector<AllowedUrlPrefix>& allowList, std::string_view url);

class VorelUrlHandlerServiceImpl final : public vorel_url_handler::VorelUrlHandlerService,
                                         public ferrane::LifecycleCallback,
                                         public ferrane::AgentLifecycleHost,
                                         public std::enable_shared_from_this<VorelUrlHandlerServiceImpl> {
 public:
  // The features method channel goes through `messenger` (the isolate's when null).
  explicit VorelUrlHandlerServiceImpl(std::vector<AllowedUrlPrefix> allowList,
                                      toolkit::BinaryMessenger* messenger = nullptr);

  toolkit::Future<ferrane::Ref<vorel_url_handler::VorelHandleUrlResponse>> handleUrl(
      ferrane::CalleeContext& context, ferrane::Ref<vorel_url_handler::VorelHandleUrlRequest> request) override;

  // Init fills the hook slot; Dispose disposes the service, which empties it.
  toolkit::Future<void> init(ferrane::CalleeContext& context) override;
  toolkit::Future<void> dispose(ferrane::CalleeContext& context) override;
  using ferrane::AgentLifecycleHost::dispose;

  // Whether the host opened `url`.
  [[nodiscard]] toolkit::Future<bool> openUrl(std::string url);
  // The hook's decision for one loading request.
  [[nodiscard]] toolkit::Future<orrindale::ferrane::services::web_view::LoadingDecision> handleLoadingRequest(
      ferrane::Ref<orrindale::ferrane::services::web_view::LoadingRequest> request);

 private:
  std::vector<AllowedUrlPrefix> allowList_;
  toolkit::MethodChannel featuresMethods_;
};

// The URL-handler agent's module.
struct VorelUrlHandlerModule {
  // A new service over the host's features method channel, with the allow-list
  // of the system properties.
  static std::shared_ptr<VorelUrlHandlerServiceImpl> providerVorelUrlHandlerService();
};

}  // namespace dockui::shell
