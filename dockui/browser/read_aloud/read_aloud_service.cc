/*
 * Turns playback commands into calls on a page's script and passes the script's reports on to
 * callbacks. init binds the accessor that script() hands to the commands and swaps in a fresh
 * preloaded_ completer. onPreloaded completes it, which releases the play and getDuration calls
 * chained on its future, while the other commands go to the page without waiting. The script text
 * is decoded once, checked as UTF-8 and called with a JSON configuration built anew for each
 * embedding.
 */
#include "dockui/browser/read_aloud/read_aloud_service.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "dockui/framework/logging.h"
#include "dockui/framework/manifest.h"
#include "dockui/framework/status.h"
#include "platform/properties/properties.h"
#include "platform/toolkit/runtime/logging.h"

extern const char kReadAloudScriptBase64[];

namespace dockui::browser {

namespace {

using ::ferrane::Ref;

const toolkit::Logger& Log() { return toolkit::Logger::Get("browser_window|read_aloud_service"); }

// Whether `bytes` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no cut-off sequence.
bool IsWellFormedUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    size_t length = 0;
    uint32_t min = 0;
    uint32_t point = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, min = 0x80, point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, min = 0x800, point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, min = 0x10000, point = lead & 0x07;
    } else {
      // A continuation byte (0x80 to 0xBF) standing where a lead is due ends up here, as does a
      // lead of 0xF8 or above.
      return false;
    }
    // Keeps bytes[i + k] below within the view. The subtraction cannot wrap because i is less than
    // the size here.
    if (length > bytes.size() - i) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    // The bit masks alone would let these through. C0 80 decodes to 0, under its minimum of 0x80,
    // so it is overlong; ED A0 80 decodes to 0xD800, a surrogate.
    if (point < min || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// A host name of letters, digits, points and hyphens, with an optional port.
bool IsPlainHost(std::string_view host) {
  std::string_view name = host;
  // The split is at the first colon, so a second one lands in the port and fails the digit test:
  // "a:80:90" has the port "80:90".
  if (size_t colon = host.find(':'); colon != std::string_view::npos) {
    std::string_view port = host.substr(colon + 1);
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
    name = host.substr(0, colon);
  }
  if (name.empty() || name.front() == '.' || name.front() == '-') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  });
}

toolkit::Duration FromMilliseconds(int64_t ms) { return toolkit::Milliseconds(ms); }

// Whole seconds of `duration`, truncated toward zero.
int64_t WholeSeconds(toolkit::Duration duration) { return duration.count() / 1000000; }

// Clamps while the value still has 64 bits, since narrowing first would lose the high bits:
// 3000000000 becomes 2147483647 and not a negative number.
int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// The text is meant for the log, so the snippet goes through redact first.
std::string SnippetText(const std::optional<ReadAloudSnippet>& snippet) {
  return snippet ? ::ferrane::redact(snippet->ShortDebugString()) : std::string("null");
}

}  // namespace

std::string ReadAloudServiceUrl() {
  std::string host = platform::properties::Get(kReadAloudHostProperty, "");
  // An unset host is the normal case and takes the default without a log line; only a malformed
  // one is reported.
  if (host.empty()) return std::string("https://") + kDefaultReadAloudHost;
  if (!IsPlainHost(host)) {
    Log().severe(std::string("The setting ") + kReadAloudHostProperty +
                 " is not an https host and is ignored: \"" + host + "\"");
    return std::string("https://") + kDefaultReadAloudHost;
  }
  return "https://" + host;
}

const std::string& ReadAloudScriptSource() {
  // Both statics are set up on the first call. If the UTF-8 check throws, source stays
  // uninitialized and the next call runs the check again, on the bytes already held in stored.
  static ::ferrane::GzipBase64Bytes stored(kReadAloudScriptBase64);
  static const std::string source = [] {
    std::string_view bytes = stored.bytes();
    if (!IsWellFormedUtf8(bytes)) throw toolkit::FormatException("The read-aloud script is not UTF-8 text.");
    return std::string(bytes);
  }();
  return source;
}

std::shared_ptr<ReadAloudEmbeddedJavascript> createEmbeddedJs(bw::ReadAloudWebViewBridgeClient bridge) {
  // The stored script is one function expression; it is called with the
  // service's origin, the one host that may see key and token.
  nlohmann::json config = {{"serviceUrl", ReadAloudServiceUrl()}};
  std::string text = ReadAloudScriptSource() + "(" + config.dump() + ");\n";
  return std::make_shared<ReadAloudEmbeddedJavascript>(
      std::move(text), bw::ReadAloudEmbeddedJsServiceAccessor::factory,
      std::make_shared<bw::ReadAloudEmbeddedJsJsChannelDispatcher>(std::move(bridge)),
      ::ferrane::web_view::kIsolatedWorld);
}

std::shared_ptr<ReadAloudService> ReadAloudService::create(const std::shared_ptr<::ferrane::Broker>& broker,
                                                           ReadAloudCallbacks callbacks) {
  // The constructor is private, so make_shared cannot be used. The shared_ptr must exist before
  // registration, which takes it, and weak_from_this in play and getDuration depends on it as
  // well.
  std::shared_ptr<ReadAloudService> service(new ReadAloudService(std::move(callbacks)));
  service->handle_ =
      broker->registerInstance(bw::ReadAloudWebViewBridgeDescriptor::instance(), service)
          .as<bw::ReadAloudWebViewBridgeHandle>();
  return service;
}

const bw::ReadAloudEmbeddedJsClient& ReadAloudService::script() const {
  // This throws instead of returning a failed future, so the commands that call it directly wrap
  // it in a try block.
  if (!accessor_) throw toolkit::StateError("Read aloud has no page: init was not called.");
  return accessor_->client();
}

toolkit::Future<void> ReadAloudService::init(std::shared_ptr<bw::ReadAloudEmbeddedJsServiceAccessor> accessor,
                                             std::string apiKey, std::string token, std::string url) {
  accessor_ = std::move(accessor);
  // Whoever waits for the replaced page's preloading would wait forever.
  toolkit::Completer<void> replaced = std::exchange(preloaded_, toolkit::Completer<void>());
  // The new completer is already in place, so a play started in reaction to this failure waits for
  // the new page. The first init comes through here too: a play asked for before it fails with
  // CANCELLED.
  if (!replaced.isCompleted()) {
    replaced.completeError(::ferrane::StatusException::FromStatusCode(
        util::task::CANCELLED, "Read aloud was set up again before the page had preloaded."));
  }
  Ref<bw::ReadAloudEmbeddedJsRequest> request;
  request.mutate()->set_voxmereapikey(std::move(apiKey));
  request.mutate()->set_url(std::move(url));
  request.mutate()->set_token(std::move(token));
  request.mutate()->set_preprocessingtimeoutsecs(6.0f);
  try {
    // The returned future follows the answer to initPlayer, not the preloading; play still waits
    // for onPreloaded after it succeeds.
    return script().initPlayer(std::move(request)).then([](const auto&) {});
  } catch (...) {
    return toolkit::Future<void>::Failed(toolkit::AsyncError::Current());
  }
}

toolkit::Future<void> ReadAloudService::play(std::optional<ReadAloudSnippet> snippet) {
  Log().info("Play with snippet request " + SnippetText(snippet));
  Ref<bw::PlaybackRequest> request;
  if (snippet) *request.mutate()->mutable_snippet() = *snippet;
  // A strong pointer would let a callback waiting on the service's own completer keep the service
  // alive.
  std::weak_ptr<ReadAloudService> weak = weak_from_this();
  // Each play compares its own snapshot, so a cancel hits only the plays asked for before it. A
  // play at count 0, a cancel and a second play at count 1 end with the first failing and the
  // second playing.
  const uint64_t cancelsBefore = cancels_;
  return preloaded_.future().then([weak, request, cancelsBefore]() -> toolkit::Future<void> {
    auto self = weak.lock();
    if (!self) throw toolkit::StateError("Read aloud is gone.");
    // Cancelled while this play waited for the page (a second tap that
    // stopped and hid the player): the user no longer wants it played.
    if (self->cancels_ != cancelsBefore) {
      throw ::ferrane::StatusException::FromStatusCode(util::task::CANCELLED,
                                                      "Read aloud was stopped before the page had preloaded.");
    }
    return self->script().play(request).then([](const auto&) {});
  });
}

toolkit::Future<toolkit::Duration> ReadAloudService::getDuration(std::optional<ReadAloudSnippet> snippet) {
  Log().info("Get duration with snippet request " + SnippetText(snippet));
  Ref<bw::GetDurationRequest> request;
  if (snippet) *request.mutate()->mutable_snippet() = *snippet;
  std::weak_ptr<ReadAloudService> weak = weak_from_this();
  // cancels_ is not looked at here, so cancelWaitingPlays leaves a waiting duration query in
  // place.
  return preloaded_.future().then([weak, request]() -> toolkit::Future<toolkit::Duration> {
    auto self = weak.lock();
    if (!self) throw toolkit::StateError("Read aloud is gone.");
    return self->script().getDuration(request).then(
        [](const Ref<bw::GetDurationResponse>& response) { return FromMilliseconds(response->durationms()); });
  });
}

// Nothing fails at this moment: a waiting play notices the changed count only once the page has
// preloaded.
void ReadAloudService::cancelWaitingPlays() { ++cancels_; }

toolkit::Future<void> ReadAloudService::pause() {
  // Before the first init script() throws, and the catch turns that into a failed future, so
  // callers meet errors in one form.
  try {
    return script().pause().then([](const auto&) {});
  } catch (...) {
    return toolkit::Future<void>::Failed(toolkit::AsyncError::Current());
  }
}

toolkit::Future<void> ReadAloudService::resume() {
  try {
    return script().resume().then([](const auto&) {});
  } catch (...) {
    return toolkit::Future<void>::Failed(toolkit::AsyncError::Current());
  }
}

toolkit::Future<void> ReadAloudService::seek(bw::SeekRequest seek) {
  try {
    return script().seek(Ref<bw::SeekRequest>(std::move(seek))).then([](const auto&) {});
  } catch (...) {
    return toolkit::Future<void>::Failed(toolkit::AsyncError::Current());
  }
}

toolkit::Future<void> ReadAloudService::seekTo(toolkit::Duration position) {
  // The upper bound in the clamp matters as well: a count of seconds above 4294967295 would
  // otherwise wrap to an early position.
  bw::SeekRequest request;
  // A position before the start is the start; the field holds no sign.
  request.set_absolutetimesecs(static_cast<uint32_t>(
      std::clamp<int64_t>(WholeSeconds(position), 0, std::numeric_limits<uint32_t>::max())));
  return seek(std::move(request));
}

toolkit::Future<void> ReadAloudService::fastForward(toolkit::Duration by) {
  bw::SeekRequest request;
  // Less than a whole second truncates to a relative seek of 0.
  request.set_relativetimesecs(ClampToInt32(WholeSeconds(by)));
  return seek(std::move(request));
}

toolkit::Future<void> ReadAloudService::rewind(toolkit::Duration by) {
  bw::SeekRequest request;
  // Negated after truncation, so 10.7 s goes back 10 s, just as fastForward goes ahead 10 s. The
  // negation cannot overflow, because the division by a million has already shrunk the value.
  request.set_relativetimesecs(ClampToInt32(-WholeSeconds(by)));
  return seek(std::move(request));
}

toolkit::Future<void> ReadAloudService::setPlaybackRate(double rate) {
  Ref<bw::SetPlaybackRateRequest> request;
  request.mutate()->set_playbackrate(static_cast<float>(rate));
  try {
    return script().setPlaybackRate(std::move(request)).then([](const auto&) {});
  } catch (...) {
    return toolkit::Future<void>::Failed(toolkit::AsyncError::Current());
  }
}

toolkit::Future<void> ReadAloudService::onPlaybackUpdate(::ferrane::CalleeContext&, Ref<bw::PlaybackUpdate> update) {
  switch (update->updateType_case()) {
    case bw::PlaybackUpdate::kPositionMs:
      if (callbacks_.onPositionUpdate) callbacks_.onPositionUpdate(FromMilliseconds(update->positionms()));
      break;
    case bw::PlaybackUpdate::kDurationMs:
      if (callbacks_.onDurationUpdate) callbacks_.onDurationUpdate(FromMilliseconds(update->durationms()));
      break;
    // An update with neither value set is logged and still answered as a success, so the script
    // sees no error.
    default:
      Log().info("Unsupported playback update PlaybackUpdate_UpdateType.notSet");
      break;
  }
  return toolkit::MakeFuture();
}

toolkit::Future<void> ReadAloudService::onPlaybackError(::ferrane::CalleeContext&, Ref<bw::PlaybackError> error) {
  if (callbacks_.onPlaybackError) {
    callbacks_.onPlaybackError("Error: " + error->message() + "\nStack Trace: " + error->stacktrace());
  }
  return toolkit::MakeFuture();
}

toolkit::Future<void> ReadAloudService::onPreloaded(::ferrane::CalleeContext&) {
  // A repeated report for the same init is dropped, since the completer can be completed only once
  // and the callback should not run again. The next init brings a new completer and so allows one
  // more report.
  if (preloaded_.isCompleted()) return toolkit::MakeFuture();
  // Completed before the callback runs, so a play called from inside the callback need not wait
  // for another report.
  preloaded_.complete();
  if (!callbacks_.onPreloaded) return toolkit::MakeFuture();
  return callbacks_.onPreloaded();
}

toolkit::Future<void> ReadAloudService::onFinishedReading(::ferrane::CalleeContext&) {
  // There is no once-only guard as in onPreloaded: each report reaches the callback, as a page can
  // be read to its end repeatedly.
  if (!callbacks_.onFinishedReading) return toolkit::MakeFuture();
  return callbacks_.onFinishedReading();
}

}  // namespace dockui::browser
