// Read aloud on the browser controller: the header button, the player overlay's
// controls, the preparation for each page and the view's time-out while reading.
#include "dockui/browser/controller/read_aloud_rules.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

#include "dockui/browser/controller/assistive_rules.h"
#include "dockui/browser/controller/browser_controller_impl.h"
#include "dockui/framework/logging.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::browser {

namespace activity = ::dockui::activities::activity;
using ::ferrane::Ref;
using ReadAloudSubmodel = bw::ReadAloudSubmodel;

namespace {

// Connects the read-aloud button and player controls to a playback service, keeping the visible
// state in the browser model's read-aloud submodel. A page is first prepared: its URL and token
// are checked with a web service, the script is embedded, the service is initialised and the icon
// becomes ready. Playing, pausing and seeking then call the service first and change the model
// once the call has succeeded, while the service's own reports write duration, position and the
// end of reading into the same submodel. Starting a reading suspends the view's time-out, and
// pausing, stopping or finishing restores it from one saved copy.
const toolkit::Logger& Log() { return toolkit::Logger::Get(kBrowserControllerLogger); }

// The proxy's response is dropped so that a model change can be awaited as a plain step; callers
// that depend on the new state await the future before they go on.
toolkit::Future<void> ChangeModel(BrowserViewProxy& view, std::function<void(BrowserModel&)> update) {
  return view.setModel(std::move(update)).then([](activity::ActivityProxyResponse) {});
}

toolkit::Future<void> ChangeAttributes(BrowserViewProxy& view, activity::ViewAttributesUpdate update) {
  return view.setAttributes(std::move(update)).then([](activity::ActivityProxyResponse) {});
}

// Whole milliseconds of `duration`, truncated, within the model's int32 field.
int32_t WholeMilliseconds(toolkit::Duration duration) {
  // The duration counts microseconds, so 1999 becomes 1 ms, and division drops the remainder
  // towards zero. Clamping happens in 64 bits before the cast, so 2147483648 ms is stored as
  // 2147483647 instead of wrapping to a negative number.
  const int64_t ms = duration.count() / 1000;
  return static_cast<int32_t>(
      std::clamp<int64_t>(ms, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

// ---------------------------------------------------------------------------
// The player's controls.

toolkit::Future<void> BrowserControllerImpl::toggleReadAloud(::ferrane::CalleeContext&, Ref<sdweb::ReadAloud> request) {
  // The coroutine frame holds this pointer, which keeps the controller alive across every
  // suspension below. The other coroutines here do the same.
  auto self = shared_from_this();
  // The model is held in a local because readAloud, and later layer and chips, are references into
  // it.
  const Ref<BrowserModel> model = self->_viewProxy->model();
  const ReadAloudSubmodel& readAloud = model->readaloud();
  Log().info("Toggle read aloud, current playback status: " +
             ReadAloudSubmodel::PlaybackStatus_Name(readAloud.playbackstatus()));
  // A visible overlay is enough to stop, whatever the status. A paused player that is still
  // expanded is therefore closed, not resumed, and a second tap during preloading also lands here,
  // because the overlay is expanded before the status becomes PLAYING.
  if (readAloud.playbackstatus() == ReadAloudSubmodel::PLAYING ||
      readAloud.playeroverlaystatus() != ReadAloudSubmodel::HIDDEN) {
    Log().info("Pause read aloud");
    toolkit::Future<void> stopped = self->_readAloudPauseAndHide();
    co_await stopped;
    co_return;
  }
  const bool hasLayer = model->has_assistivelayer();
  std::optional<ReadAloudSnippet> snippet;
  // A snippet named by the request takes precedence over the active chip. It is accepted only
  // while an assistive layer exists; otherwise the request ends without playing anything.
  if (request->has_snippet()) {
    if (!hasLayer) {
      Log().severe("Should never receive read aloud snippet requests if assistive layer does not exist.");
      co_return;
    }
    Log().info("Read aloud snippet in assistive browsing [explicit]");
    snippet = request->snippet();
  } else if (!hasLayer) {
    Log().info("Read aloud [regular]");
  } else {
    const bw::AssistiveLayerModel& layer = model->assistivelayer();
    const int active = layer.activenavigationchipindex();
    const auto& chips = layer.assistivelayerdata().navigationchips();
    // A negative index means that no chip is active. It falls through to a start without a
    // snippet, just like a page with no assistive layer.
    if (active < 0) {
      Log().info("Read aloud in assistive browsing [no active navigation chip]");
    } else if (active >= chips.size()) {
      // Checked before chips.Get(), which needs an index within the list: with 3 chips, 0 to 2 are
      // valid and 3 throws.
      throw toolkit::IndexError(active, chips.size(), "activeNavigationChipIndex");
    } else if (int listen = FirstListenSuggestion(chips.Get(active)); listen >= 0) {
      Log().info("Read aloud snippet in assistive browsing [implicit]");
      // Handled like a tap on the chip's listen suggestion, without waiting.
      toolkit::Future<void> tapped = self->_onSuggestionTap(chips.Get(active).suggestions(listen));
      // Nothing awaits the tap, so this callback is where its failure gets logged.
      tapped.onComplete([](const toolkit::Future<void>& done) {
        if (done.hasError()) Log().warning("The listen suggestion failed: " + done.error().text());
      });
      // The tap takes the place of the direct start, so _readAloudExpandAndPlay() must not run as
      // well.
      co_return;
    } else {
      Log().info("Read aloud in assistive browsing [no listen button]");
    }
  }
  // The snippet is empty here unless the request carried one.
  toolkit::Future<void> started = self->_readAloudExpandAndPlay(std::move(snippet));
  co_await started;
}

// Shows the player, then resumes a paused reading or starts a new one. PLAYING, the playback rate
// and the time-out hold follow only once the service call has succeeded, so a play that ends as
// CANCELLED leaves all three untouched, and other failures go to the caller.
toolkit::Future<void> BrowserControllerImpl::_readAloudExpandAndPlay(std::optional<ReadAloudSnippet> snippet) {
  auto self = shared_from_this();
  toolkit::Future<void> swapped = self->_updateCurrentListenActionText();
  co_await swapped;
  // Expanded before play() is awaited, since that wait can last as long as the preload;
  // toggleReadAloud() relies on the overlay status to recognise a tap in the meantime as a stop.
  toolkit::Future<void> expanded = ChangeModel(*self->_viewProxy, [](BrowserModel& m) {
    m.mutable_readaloud()->set_playeroverlaystatus(ReadAloudSubmodel::EXPANDED);
  });
  co_await expanded;
  // A paused reading continues from its position and the snippet is not used. _resume() already
  // sets PLAYING and holds the time-out; the same steps below then repeat without effect, because
  // the time-out is saved only once.
  if (self->_viewProxy->model()->readaloud().playbackstatus() == ReadAloudSubmodel::PAUSED) {
    toolkit::Future<void> resumed = self->_resume(false);
    co_await resumed;
  } else {
    toolkit::Future<void> played = self->_readAloudService->play(std::move(snippet));
    bool stopped = false;
    try {
      co_await played;
    } catch (const ::ferrane::StatusException& e) {
      // Stopped (and hidden) by a second tap while the page preloaded: it
      // is not marked playing and keeps its time-out.
      if (e.code() != util::task::CANCELLED) throw;
      stopped = true;
    }
    if (stopped) {
      Log().info("Read aloud was stopped before the page had preloaded.");
      co_return;
    }
  }
  toolkit::Future<void> playing = ChangeModel(*self->_viewProxy, [](BrowserModel& m) {
    m.mutable_readaloud()->set_playbackstatus(ReadAloudSubmodel::PLAYING);
  });
  co_await playing;
  // The rate lives in the model, so it is handed to the service again after each start.
  toolkit::Future<void> rated =
      self->_readAloudService->setPlaybackRate(self->_viewProxy->model()->readaloud().playbackrate());
  co_await rated;
  toolkit::Future<void> held = ChangeAttributes(
      *self->_viewProxy, [self](activity::proto::ActivityViewAttributes& a) { self->_disableTimeout(a); });
  co_await held;
}

// Ends the reading and closes the player. Waiting plays are cancelled before the pause, which lets
// a start suspended in _readAloudExpandAndPlay() return early instead of marking the page as
// playing after it was hidden.
toolkit::Future<void> BrowserControllerImpl::_readAloudPauseAndHide() {
  auto self = shared_from_this();
  toolkit::Future<void> swapped = self->_updateCurrentListenActionText();
  co_await swapped;
  // A play still waiting for the page is not wanted any more.
  self->_readAloudService->cancelWaitingPlays();
  toolkit::Future<void> paused = self->_readAloudService->pause();
  co_await paused;
  // Both fields change in one update. With IDLE and HIDDEN the next toggle takes the start path,
  // and IDLE rather than PAUSED makes that start call play() instead of _resume().
  toolkit::Future<void> hidden = ChangeModel(*self->_viewProxy, [](BrowserModel& m) {
    m.mutable_readaloud()->set_playbackstatus(ReadAloudSubmodel::IDLE);
    m.mutable_readaloud()->set_playeroverlaystatus(ReadAloudSubmodel::HIDDEN);
  });
  co_await hidden;
  // If no reading has held the time-out yet, as when the first play was cancelled during
  // preloading, _enableTimeout() finds nothing saved and leaves the attributes alone.
  toolkit::Future<void> released = ChangeAttributes(
      *self->_viewProxy, [self](activity::proto::ActivityViewAttributes& a) { self->_enableTimeout(a); });
  co_await released;
}

// Shared by the player's resume button and by a start from PAUSED. With fromStart, the seek to
// zero is awaited before resuming, so that playback does not continue from the end.
toolkit::Future<void> BrowserControllerImpl::_resume(bool fromStart) {
  auto self = shared_from_this();
  if (fromStart) {
    toolkit::Future<void> rewound = self->_readAloudService->seekTo(toolkit::Duration(0));
    co_await rewound;
  }
  toolkit::Future<void> resumed = self->_readAloudService->resume();
  co_await resumed;
  toolkit::Future<void> playing = ChangeModel(*self->_viewProxy, [](BrowserModel& m) {
    m.mutable_readaloud()->set_playbackstatus(ReadAloudSubmodel::PLAYING);
  });
  co_await playing;
  toolkit::Future<void> held = ChangeAttributes(
      *self->_viewProxy, [self](activity::proto::ActivityViewAttributes& a) { self->_disableTimeout(a); });
  co_await held;
}

// Unlike _readAloudPauseAndHide(), this leaves the overlay as it is and records PAUSED, so the
// position is kept for a later resume. The time-out is released because a paused page should not
// hold the view.
toolkit::Future<void> BrowserControllerImpl::pause(::ferrane::CalleeContext&) {
  auto self = shared_from_this();
  toolkit::Future<void> paused = self->_readAloudService->pause();
  co_await paused;
  toolkit::Future<void> changed = ChangeModel(*self->_viewProxy, [](BrowserModel& m) {
    m.mutable_readaloud()->set_playbackstatus(ReadAloudSubmodel::PAUSED);
  });
  co_await changed;
  toolkit::Future<void> released = ChangeAttributes(
      *self->_viewProxy, [self](activity::proto::ActivityViewAttributes& a) { self->_enableTimeout(a); });
  co_await released;
}

toolkit::Future<void> BrowserControllerImpl::resume(::ferrane::CalleeContext&) {
  const ReadAloudSubmodel& readAloud = _viewProxy->model()->readaloud();
  // Whole seconds are compared: position 61200 of duration 61900 gives 61 on both sides and starts
  // over, while 60900 continues. After _clearReadAloudState() both are 0, which also counts as
  // ended and just seeks to 0.
  return _resume(ReadingHasEnded(readAloud.positionms(), readAloud.durationms()));
}

toolkit::Future<void> BrowserControllerImpl::rewind(::ferrane::CalleeContext&,
                                                    Ref<::google::protobuf::Int32Value> request) {
  // The request is in whole seconds, not milliseconds as in setPlaybackPosition(). The model's
  // position is not changed here.
  return _readAloudService->rewind(std::chrono::seconds(request->value()));
}

toolkit::Future<void> BrowserControllerImpl::fastForward(::ferrane::CalleeContext&,
                                                         Ref<::google::protobuf::Int32Value> request) {
  return _readAloudService->fastForward(std::chrono::seconds(request->value()));
}

// The service seeks to a rounded second while the model keeps the exact value: 2600 seeks to 3 s
// but shows 2600 ms. A failed seek throws before the model is touched, so the shown position stays
// as it was.
toolkit::Future<void> BrowserControllerImpl::setPlaybackPosition(::ferrane::CalleeContext&,
                                                                 Ref<::google::protobuf::Int32Value> request) {
  auto self = shared_from_this();
  const int32_t positionMs = request->value();
  toolkit::Future<void> sought = self->_readAloudService->seekTo(SeekPositionOf(positionMs));
  co_await sought;
  toolkit::Future<void> shown = ChangeModel(
      *self->_viewProxy, [positionMs](BrowserModel& m) { m.mutable_readaloud()->set_positionms(positionMs); });
  co_await shown;
}

// Steps the rate from the model's current value, for example 1.75 to 2.0 and then 0.75, and
// returns the new rate to the caller. The service is asked first, so a failure leaves the old rate
// in the model.
toolkit::Future<Ref<::google::protobuf::DoubleValue>> BrowserControllerImpl::incrementPlaybackRate(
    ::ferrane::CalleeContext&) {
  auto self = shared_from_this();
  const double rate = NextPlaybackRate(self->_viewProxy->model()->readaloud().playbackrate());
  toolkit::Future<void> rated = self->_readAloudService->setPlaybackRate(rate);
  co_await rated;
  toolkit::Future<void> shown = ChangeModel(*self->_viewProxy, [rate](BrowserModel& m) {
    // The narrowing loses nothing, because the steps are multiples of 0.25 and exact in a float.
    // That matters when the stored value is read back and compared with the same steps.
    m.mutable_readaloud()->set_playbackrate(static_cast<float>(rate));
  });
  co_await shown;
  Ref<::google::protobuf::DoubleValue> answer;
  answer.mutate()->set_value(rate);
  co_return answer;
}

// ---------------------------------------------------------------------------
// The applet actions.

toolkit::Future<void> BrowserControllerImpl::updateFromPrepareMedia(sdweb::PrepareReadAloud prepareReadAloud) {
  // The result is dropped, so a refused preparation completes normally for this caller, just like
  // a successful one.
  return _prepareReadAloud(std::move(prepareReadAloud)).then([](bool) {});
}

// Returns true only after the icon has become ready, and false when the page is refused or has
// been replaced. The cheap model checks come first, then the web check, then the wait for the page
// to load, and only then the script work.
toolkit::Future<bool> BrowserControllerImpl::_prepareReadAloud(sdweb::PrepareReadAloud prepareReadAloud) {
  auto self = shared_from_this();
  const Ref<BrowserModel> model = self->_viewProxy->model();
  // ICON_HIDDEN marks reading as switched off for this view; _clearReadAloudState() preserves it
  // between pages.
  if (model->readaloud().readaloudiconstate() == bw::ICON_HIDDEN) {
    Log().warning("Read Aloud is not enabled, ClientOp should not have been received.");
    co_return false;
  }
  // The strings must match exactly, so even a different fragment or trailing slash refuses the
  // preparation.
  if (model->url() != prepareReadAloud.url()) {
    Log().warning("Loading URL [" + ::ferrane::redact(model->url()) + "] does not match URL from ClientOp [" +
                  ::ferrane::redact(prepareReadAloud.url()) + "]");
    co_return false;
  }
  // The token belongs to this page: if another page starts while the check or
  // the load is awaited, the preparation is dropped and the new page left alone.
  const uint64_t page = self->_pageNumber;
  // Taken before the first suspension, so the wait below is for this page's load even if
  // _pageLoaded has been replaced by then.
  toolkit::Future<void> loaded = self->_pageLoaded.future();
  toolkit::Future<bool> eligible = self->_isReadAloudEligible(prepareReadAloud.url(), prepareReadAloud.readaloudtoken());
  if (!co_await eligible) {
    Log().info("URL is not supported for Voxmere read-aloud: " + ::ferrane::redact(prepareReadAloud.url()) + ".");
    co_return false;
  }
  // Checked after each of the two waits, since another page can start during either one.
  if (!self->_isPreparedPage(page, prepareReadAloud.url())) co_return false;
  co_await loaded;
  if (!self->_isPreparedPage(page, prepareReadAloud.url())) co_return false;
  toolkit::Future<void> ready = self->_initReadAloud(prepareReadAloud.readaloudtoken());
  co_await ready;
  co_return true;
}

// Both parts must match. The page number also rejects the same URL once the number has moved on,
// which comparing URLs alone would accept.
bool BrowserControllerImpl::_isPreparedPage(uint64_t page, const std::string& url) const {
  if (_pageNumber == page && _viewProxy->model()->url() == url) return true;
  Log().warning("Page changed to [" + ::ferrane::redact(_viewProxy->model()->url()) +
                "] while preparing read aloud for [" + ::ferrane::redact(url) + "], dropping the preparation");
  return false;
}

// Asks the web service whether the page can be read. An empty token, a failed request, a status
// other than 200 and an unparsable body all give false instead of an error. The arguments are
// taken by value because the coroutine outlives the caller's expressions.
toolkit::Future<bool> BrowserControllerImpl::_isReadAloudEligible(std::string url, std::string token) {
  auto self = shared_from_this();
  if (token.empty()) {
    Log().warning("Voxmere token cannot be empty.");
    co_return false;
  }
  std::string body;
  try {
    Ref<authenticated_http::AuthenticatedHttpRequest> request =
        ReadAloudCheckRequest(url, token, self->voxmereApiKey());
    // If no HTTP service was supplied, value() throws inside this try block, and the page is then
    // treated as not eligible.
    toolkit::Future<Ref<authenticated_http::AuthenticatedHttpResponse>> sent =
        self->_authenticatedHttpService.value().send(request);
    Ref<authenticated_http::AuthenticatedHttpResponse> response = co_await sent;
    const int status = response->http().statuscode();
    if (status != 200) {
      // An error page's body says nothing about the page: it is not read.
      Log().warning("HTTP error: " + std::to_string(status));
      self->logEvent(ClientEventType::LIBORRINDALE_BROWSER_VOXMERE_CHECK_URL_FAILURE);
      co_return false;
    }
    // Copied out so that parsing happens in its own try block, apart from transport failures.
    body = response->http().body();
  } catch (...) {
    const toolkit::AsyncError error = toolkit::AsyncError::Current();
    Log().log(toolkit::Level::kWarning, "Failed to send Voxmere CheckUrl request", error.text(), error.stackTrace);
    co_return false;
  }
  // Three outcomes are kept apart: true, false, and empty when the answer has no "isSupported"
  // member.
  std::optional<bool> supported;
  try {
    // Text that is not JSON is handled below as not supported. A TypeError, for JSON of the wrong
    // shape, is not caught here and goes on to the caller.
    supported = ReadIsSupported(body);
  } catch (const toolkit::FormatException&) {
    const toolkit::AsyncError error = toolkit::AsyncError::Current();
    Log().log(toolkit::Level::kWarning, "Failed to send Voxmere CheckUrl request", error.text(), error.stackTrace);
    co_return false;
  }
  // An answer of false and an answer without the member both log the failure event; only the
  // missing member also logs a warning. An answer of true logs nothing.
  if (!supported.value_or(false)) self->logEvent(ClientEventType::LIBORRINDALE_BROWSER_VOXMERE_CHECK_URL_FAILURE);
  if (!supported) {
    Log().warning("Error fetching Voxmere CheckUrl response with status: " + body);
    co_return false;
  }
  co_return *supported;
}

// The steps run strictly in order, each awaited: the service needs the accessor that embedding
// returns, and the icon comes last, so a failure on the way never shows a button that is ready
// without a prepared service.
toolkit::Future<void> BrowserControllerImpl::_initReadAloud(std::string token) {
  auto self = shared_from_this();
  toolkit::Future<std::shared_ptr<bw::ReadAloudEmbeddedJsServiceAccessor>> embedded = self->embedReadAloudScript();
  std::shared_ptr<bw::ReadAloudEmbeddedJsServiceAccessor> accessor = co_await embedded;
  // Playback is started by the controller through the service rather than by a tap inside the
  // page, so media is allowed to play before the service is initialised.
  toolkit::Future<void> allowed =
      self->_webViewProxy->updateAutoMediaPlaybackPolicy(::orrindale::ferrane::services::web_view::ALWAYS_ALLOW);
  co_await allowed;
  toolkit::Future<void> initialised =
      self->_readAloudService->init(std::move(accessor), self->voxmereApiKey(), std::move(token),
                                    self->_viewProxy->model()->url());
  co_await initialised;
  toolkit::Future<void> ready = ChangeModel(*self->_viewProxy, [](BrowserModel& m) {
    m.mutable_readaloud()->set_readaloudiconstate(bw::ICON_READY);
  });
  co_await ready;
}

toolkit::Future<void> BrowserControllerImpl::updateFromReadAloudAppletData(sdweb::ReadAloud readAloud) {
  // The data is only logged; neither the model nor the service is touched, and the returned future
  // is already complete.
  Log().info("Received " + readAloud.ShortDebugString() + " but read aloud voice commands are not enabled");
  return toolkit::MakeFuture();
}

// ---------------------------------------------------------------------------
// The read-aloud service's reports.

toolkit::Future<void> BrowserControllerImpl::onReadAloudDurationUpdate(toolkit::Duration duration) {
  // This value is one half of the comparison in resume(); the position report supplies the other.
  const int32_t ms = WholeMilliseconds(duration);
  return ChangeModel(*_viewProxy, [ms](BrowserModel& m) { m.mutable_readaloud()->set_durationms(ms); });
}

toolkit::Future<void> BrowserControllerImpl::onReadAloudTimePositionUpdate(toolkit::Duration position) {
  // Writes the same field as setPlaybackPosition(), so the next report replaces the exact position
  // set there.
  const int32_t ms = WholeMilliseconds(position);
  return ChangeModel(*_viewProxy, [ms](BrowserModel& m) { m.mutable_readaloud()->set_positionms(ms); });
}

toolkit::Future<void> BrowserControllerImpl::onReadAloudPreloaded() {
  return ChangeModel(*_viewProxy, [](BrowserModel& m) { m.mutable_readaloud()->set_ispreloaded(true); });
}

// The status becomes PAUSED, not IDLE, and the overlay stays, so the player can still be used:
// once the reported position reaches the duration, resume() starts the reading over.
toolkit::Future<void> BrowserControllerImpl::onReadAloudFinishedReading() {
  auto self = shared_from_this();
  toolkit::Future<void> paused = ChangeModel(*self->_viewProxy, [](BrowserModel& m) {
    m.mutable_readaloud()->set_playbackstatus(ReadAloudSubmodel::PAUSED);
  });
  co_await paused;
  toolkit::Future<void> released = ChangeAttributes(
      *self->_viewProxy, [self](activity::proto::ActivityViewAttributes& a) { self->_enableTimeout(a); });
  co_await released;
}

toolkit::Future<void> BrowserControllerImpl::onReadAloudPlaybackError(std::string message) {
  // The error is recorded in the log and as an event; the model is not changed here.
  Log().warning(message);
  logEvent(ClientEventType::LIBORRINDALE_BROWSER_VOXMERE_PLAYBACK_ERROR);
  return toolkit::MakeFuture();
}

// Resets what belongs to one page in a single update. The playback rate is left out, so the chosen
// speed carries over to the next page.
toolkit::Future<void> BrowserControllerImpl::_clearReadAloudState() {
  return ChangeModel(*_viewProxy, [](BrowserModel& m) {
    ReadAloudSubmodel& readAloud = *m.mutable_readaloud();
    readAloud.set_positionms(0);
    readAloud.set_durationms(0);
    readAloud.set_ispreloaded(false);
    readAloud.set_playbackstatus(ReadAloudSubmodel::IDLE);
    readAloud.set_playeroverlaystatus(ReadAloudSubmodel::HIDDEN);
    // A hidden icon stays hidden, because _prepareReadAloud() takes it as the sign that reading is
    // off. Any other state becomes grey until _initReadAloud() sets it to ready again.
    if (readAloud.readaloudiconstate() != bw::ICON_HIDDEN) readAloud.set_readaloudiconstate(bw::ICON_GRAYED_OUT);
  });
}

// ---------------------------------------------------------------------------
// The view's time-out.

void BrowserControllerImpl::_disableTimeout(activity::proto::ActivityViewAttributes& attributes) {
  // Only the first call saves. A start from PAUSED calls this twice, and a second save would
  // record DISABLE_TIMEOUT as if it were the view's own setting.
  if (!_savedTimeoutAttributes) {
    activity::proto::ActivityViewAttributes saved;
    if (attributes.has_timeout()) {
      Log().info("Initial timeout: " + attributes.timeout().ShortDebugString());
      *saved.mutable_timeout() = attributes.timeout();
    } else if (attributes.has_timeoutoption()) {
      Log().info("Initial timeout option: " +
                 activity::proto::ActivityViewAttributes::TimeoutOption_Name(attributes.timeoutoption()));
      saved.set_timeoutoption(attributes.timeoutoption());
    }
    // Stored even when neither field was set: an empty copy means the view had no time-out, while
    // no copy means it was never disabled.
    _savedTimeoutAttributes = std::move(saved);
  }
  Log().info("Disabling activity timeout");
  // Duration and option belong to the same choice, so setting the option discards a duration;
  // hence the copy is taken first.
  attributes.set_timeoutoption(activity::proto::ActivityViewAttributes::DISABLE_TIMEOUT);
}

void BrowserControllerImpl::_enableTimeout(activity::proto::ActivityViewAttributes& attributes) {
  // Without a saved copy the attributes must stay as they are, since the view's own time-out was
  // never replaced.
  if (!_savedTimeoutAttributes) {
    Log().info("Timeout has not been disabled, doing nothing.");
    return;
  }
  Log().info("Enabling activity timeout");
  // A view that began with a 30 s time-out gets those 30 s back. The saved copy is kept
  // afterwards, so a second call restores the same value.
  if (_savedTimeoutAttributes->has_timeout()) {
    *attributes.mutable_timeout() = _savedTimeoutAttributes->timeout();
  } else if (_savedTimeoutAttributes->has_timeoutoption()) {
    attributes.set_timeoutoption(_savedTimeoutAttributes->timeoutoption());
  } else {
    // The view had no time-out of its own: leaving DISABLE_TIMEOUT behind would
    // keep the view on screen for good after one reading.
    attributes.clear_timeout_choice();
  }
}

}  // namespace dockui::browser
