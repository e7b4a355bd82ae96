/*
 * Routes URLs between web views and the native host. The module reads the allow-list once, when it
 * makes the service, so a changed property shows only in a new service. After init, a web view's
 * loading request goes through the process-wide filter slot to handleLoadingRequest, which tests
 * the list and turns to openUrl only when no entry matches. handleUrl uses the same openUrl but
 * skips the list, and it does not depend on init.
 */
#include "dockui/shell/host/vorel_url_handler_service.h"

#include <google/protobuf/wrappers.pb.h>

#include <chrono>
#include <memory>
#include <utility>

#include "dockui/client/web_view/skein_plugin_impl/web_views_service.h"
#include "dockui/framework/logging.h"
#include "dockui/shell/host/vorel_connection_handler.h"
#include "platform/properties/properties.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/runtime/uri.h"

namespace dockui::shell {

namespace {

using ferrane::Ref;
namespace wv = orrindale::ferrane::services::web_view;

const toolkit::Logger& Log() { return toolkit::Logger::Get("vorel_url_handler_service"); }

// Indexes 0 to 15 are read; a property ending in ".16" is never looked up.
constexpr int kMaxAllowListEntries = 16;

// A colon is not accepted, so an entry with a port, such as "search.example:8443/results", yields
// no entry.
bool IsHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Changes ASCII letters only and ignores the locale, so both sides of a host comparison fold in
// the same way; other bytes stay as they are.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The result is a view into the caller's text and is valid only as long as that text.
std::string_view Trimmed(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t\r\n");
  // Text of blanks alone has no first character to keep; without this return, substr would throw
  // on npos.
  if (begin == std::string_view::npos) return {};
  // For "  a.b " begin is 2 and the last kept index is 4, so the length is 4 - 2 + 1 = 3.
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// Whether a path segment is "." or ".." (also when percent-encoded), which
// would let a path that begins with the prefix name a place outside it.
bool HasDotSegment(const toolkit::Uri& uri) {
  // Whole segments are compared, so names that merely contain dots, such as "a..b", do not count.
  for (const std::string& segment : uri.pathSegments()) {
    if (segment == "." || segment == "..") return true;
  }
  return false;
}

}  // namespace

// " Search.Example/Results " becomes host "search.example" and prefix "/Results": the path keeps
// its case because it is later compared exactly.
std::optional<AllowedUrlPrefix> ParseAllowedUrlPrefix(std::string_view text) {
  text = Trimmed(text);
  const size_t slash = text.find('/');
  // Without a slash the length is npos and the host is the whole text; a text that starts with a
  // slash has an empty host and is refused.
  const std::string_view host = text.substr(0, slash);
  if (host.empty()) return std::nullopt;
  for (char c : host) {
    if (!IsHostCharacter(c)) return std::nullopt;
  }
  AllowedUrlPrefix entry;
  entry.host = Lower(host);
  entry.pathPrefix = slash == std::string_view::npos ? "/" : std::string(text.substr(slash));
  return entry;
}

std::vector<AllowedUrlPrefix> UrlAllowListFromProperties() {
  std::vector<AllowedUrlPrefix> entries;
  for (int i = 0; i < kMaxAllowListEntries; ++i) {
    const std::string key = kUrlAllowListProperty + std::to_string(i);
    std::optional<std::string> value = platform::properties::Find(key);
    // The first missing index ends the scan: with 0, 1 and 3 set, 3 is not read. A malformed entry
    // only loses its own place.
    if (!value.has_value()) break;
    if (std::optional<AllowedUrlPrefix> entry = ParseAllowedUrlPrefix(*value)) {
      entries.push_back(std::move(*entry));
    } else {
      Log().warning("Ignoring the URL allow-list entry " + key + ": not a host with an optional path prefix.");
    }
  }
  return entries;
}

bool IsUrlAllowed(const std::vector<AllowedUrlPrefix>& allowList, std::string_view url) {
  std::optional<toolkit::Uri> uri = toolkit::Uri::TryParse(url);
  if (!uri.has_value() || uri->scheme() != "https" || !uri->hasAuthority()) return false;
  try {
    if (HasDotSegment(*uri)) return false;
  } catch (const toolkit::FormatException&) {
    return false;  // a malformed escape in the path
  }
  // Only the URL's host is folded here. Entries from ParseAllowedUrlPrefix are in lower case
  // already; one built by hand must be too, or it never matches.
  const std::string host = Lower(uri->host());
  for (const AllowedUrlPrefix& entry : allowList) {
    if (host == entry.host && uri->path().starts_with(entry.pathPrefix)) return true;
  }
  return false;
}

VorelUrlHandlerServiceImpl::VorelUrlHandlerServiceImpl(std::vector<AllowedUrlPrefix> allowList,
                                                       toolkit::BinaryMessenger* messenger)
    : allowList_(std::move(allowList)), featuresMethods_(kFeaturesMethodChannel, messenger) {}

toolkit::Future<Ref<vorel_url_handler::VorelHandleUrlResponse>> VorelUrlHandlerServiceImpl::handleUrl(
    ferrane::CalleeContext&, Ref<vorel_url_handler::VorelHandleUrlRequest> request) {
  // An exception from openUrl passes through this await, so the caller sees a failed call and not
  // handled = false.
  const bool handled = co_await openUrl(request->url());
  vorel_url_handler::VorelHandleUrlResponse response;
  response.set_handled(handled);
  co_return Ref(std::move(response));
}

toolkit::Future<bool> VorelUrlHandlerServiceImpl::openUrl(std::string url) {
  // Kept in the coroutine's frame, so the service outlives the wait for the host even if its owner
  // lets go. The object must be owned by a shared_ptr for this to work.
  auto self = shared_from_this();
  Log().info("Attempting to handle url in Corvane: " + ferrane::redact(url));
  // Set by the timeout callback, so silence and a null reply from the host can be told apart and
  // get different warnings.
  auto timedOut = std::make_shared<bool>(false);
  std::function<toolkit::Future<toolkit::EncodableValue>()> onTimeout = [timedOut] {
    *timedOut = true;
    return toolkit::MakeFuture(toolkit::EncodableValue());
  };
  toolkit::Future<toolkit::EncodableValue> call =
      featuresMethods_
          .invokeMethod("requestOpenUrl", toolkit::EncodableValue(toolkit::EncodableMap{
                                              {toolkit::EncodableValue("payload"),
                                               toolkit::EncodableValue(toolkit::Bytes(url.begin(), url.end()))}}))
          .timeout(kHostMethodTimeLimit, onTimeout);
  toolkit::EncodableValue reply = co_await call;
  // Tested before the reply is looked at, because after a timeout the reply is only the callback's
  // placeholder.
  if (*timedOut) {
    Log().warning("No response from Vorel within " +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kHostMethodTimeLimit).count()) +
                  " s. Assuming URL was not handled");
    co_return false;
  }
  if (reply.isNull()) {
    Log().warning("Received null response from Vorel. Assuming URL was not handled");
    co_return false;
  }
  if (!reply.is<toolkit::Bytes>()) {
    throw toolkit::FormatException("The host answered \"requestOpenUrl\" with " + std::string(reply.kindName()) +
                                   ", not the bytes of google.protobuf.BoolValue.");
  }
  const toolkit::Bytes& bytes = reply.as<toolkit::Bytes>();
  // Zero bytes are a valid BoolValue and mean false, since protobuf leaves out a default value;
  // the bytes 08 01 mean true.
  google::protobuf::BoolValue value;
  if (!value.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    throw toolkit::FormatException("The host's reply to \"requestOpenUrl\" does not parse as google.protobuf.BoolValue.");
  }
  co_return value.value();
}

toolkit::Future<wv::LoadingDecision> VorelUrlHandlerServiceImpl::handleLoadingRequest(Ref<wv::LoadingRequest> request) {
  auto self = shared_from_this();
  const std::string url = request->url();
  if (IsUrlAllowed(allowList_, url)) {
    Log().info("URL filter decision is URL_ALLOWED for the url: " + ferrane::redact(url));
    co_return wv::LOADING_ALLOWED;
  }
  Log().info("URL filter decision is URL_BLOCKED for the url: " + ferrane::redact(url));
  const bool handled = co_await openUrl(url);
  // False also covers a timeout and a null reply, so after 10 seconds of silence the web view
  // loads the page itself. A host error or an unreadable reply fails the decision instead. The
  // URL_BLOCKED log line above tells the allow-list result, not this final answer.
  co_return handled ? wv::LOADING_BLOCKED : wv::LOADING_ALLOWED;
}

toolkit::Future<void> VorelUrlHandlerServiceImpl::init(ferrane::CalleeContext&) {
  // The slot is process-wide; a strong pointer in it would keep the service alive for as long as
  // the slot is filled.
  std::weak_ptr<VorelUrlHandlerServiceImpl> weak = weak_from_this();
  ferrane::web_view::urlLoadingFilter() = [weak](Ref<wv::LoadingRequest> request) {
    auto self = weak.lock();
    // A web view that outlived the service loads what it is given.
    if (!self) return toolkit::MakeFuture(wv::LOADING_ALLOWED);
    return self->handleLoadingRequest(std::move(request));
  };
  // Captures nothing, so clearing the slot does not depend on the service's state.
  addDisposeCallback([] { ferrane::web_view::urlLoadingFilter() = nullptr; });
  return toolkit::MakeFuture();
}

toolkit::Future<void> VorelUrlHandlerServiceImpl::dispose(ferrane::CalleeContext&) {
  // Goes to the host's own dispose, which takes no context, so that the callback added in init
  // runs.
  return ferrane::AgentLifecycleHost::dispose();
}

std::shared_ptr<VorelUrlHandlerServiceImpl> VorelUrlHandlerModule::providerVorelUrlHandlerService() {
  return std::make_shared<VorelUrlHandlerServiceImpl>(UrlAllowListFromProperties());
}

}  // namespace dockui::shell
