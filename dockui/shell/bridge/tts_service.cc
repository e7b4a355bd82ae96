/*
 * Queues speech requests and plays them through the delegate one by one. playTts appends to the
 * queue and calls playNext, which starts the Play coroutine for the front request. Play then waits
 * on that request's completer, which is completed by the final FINISH in onTtsTimepoint, by the
 * wait limit or by disposal; endCurrent frees the slot and calls playNext again. Queue, current
 * request and publishers live in the shared holder. init has to run for time points to arrive,
 * otherwise an accepted request ends only by the limit or disposal.
 */
#include "dockui/shell/bridge/tts_service.h"

#include <string>
#include <utility>

#include "dockui/framework/status.h"
#include "platform/toolkit/runtime/logging.h"
#include "speech/quell.pb.h"

namespace dockui::shell {

namespace {

using Timepoint = orrindale::api::events::ResponseEvent_OnTtsTimepoint;

constexpr char kRequestIdPrefix[] = "rilk_tts_request_";
constexpr char kNoTextMessage[] = "Either Tts text should be set to a non-empty string, or ttsMarkup should be set.";

const toolkit::Logger& Log() { return toolkit::Logger::Get("immersive_tts_service"); }

// Work nobody waits for: a failure is only logged.
template <class T>
void Detach(toolkit::Future<T> work, std::string what) {
  // The description is moved into the callback because the work may finish after this function has
  // returned.
  work.onComplete([what = std::move(what)](const toolkit::Future<T>& done) {
    if (done.hasError()) Log().warning("Could not " + what + ": " + done.error().text());
  });
}

void SetMarkup(speech::kelth::TtsServiceRequest& out, const speech::tts::Text& markup) {
  *out.mutable_enginespecificrequest()->MutableExtension(speech::quell::quellRequest)->mutable_ttsmarkup() = markup;
}

}  // namespace

// Markup wins over text when both are set. Text containing a speak tag goes out as SSML, with time
// points enabled only if it also has a mark; other text is wrapped into markup. Unset voice fields
// stay unset rather than becoming empty strings.
speech::kelth::TtsServiceRequest BuildTtsServiceRequest(const liborrindale::PlayTtsRequest& request) {
  speech::kelth::TtsServiceRequest out;
  if (request.has_voicelanguage()) out.set_voicelanguage(request.voicelanguage());
  if (request.has_voicename()) out.set_voicename(request.voicename());
  out.set_audioencoding(speech::kelth::TtsServiceRequest::MP3);
  if (request.has_ttsmarkup()) {
    SetMarkup(out, request.ttsmarkup());
  } else if (request.text().find("<speak>") != std::string::npos) {
    out.set_ssml(request.text());
    out.set_enabletimepoints(request.text().find("<mark") != std::string::npos);
  } else {
    speech::tts::Text markup;
    markup.add_sentence()->add_say()->set_text(request.text());
    SetMarkup(out, markup);
  }
  return out;
}

TtsServiceImpl::TtsServiceImpl(liborrindale::OrrindaleDelegateServiceClient delegate, TtsServiceOptions options)
    : delegate_(std::move(delegate)), options_(options) {
  addChildDisposable(holder_->states);
  addChildDisposable(holder_->marks);
  addChildDisposable(holder_->requests);
  // A request still playing when the service goes is let go without effects.
  auto holder = holder_;
  // Captures the holder instead of the service, so the callback does not keep its own owner alive.
  // Completing the current request wakes Play, which sees that disposal has started and returns
  // without opening the microphone.
  addDisposeCallback([holder] {
    holder->queue.clear();
    if (holder->current && !holder->current->completion.isCompleted()) holder->current->completion.complete();
  });
}

toolkit::Future<ferrane::Ref<liborrindale::PlayTtsResponse>> TtsServiceImpl::playTts(
    ferrane::CalleeContext&, ferrane::Ref<liborrindale::PlayTtsRequest> request) {
  // Checked before an id is taken, so refused requests leave no gap in the numbering.
  if (request->text().empty() && !request->has_ttsmarkup()) {
    return toolkit::Future<ferrane::Ref<liborrindale::PlayTtsResponse>>::Failed(
        ferrane::StatusException::FromStatusCode(util::task::INVALID_ARGUMENT, kNoTextMessage));
  }
  auto queued = std::make_shared<internal::QueuedPlayTtsRequest>();
  queued->requestId = kRequestIdPrefix + std::to_string(holder_->requestCounter++);
  // The request stays in the queue after this call returns, so it must not change any more. One
  // that is already frozen is shared, any other is copied.
  queued->request = request.frozen() ? request : request.frozenCopy();
  holder_->queue.push_back(queued);
  playNext();
  liborrindale::PlayTtsResponse response;
  response.set_requestid(queued->requestId);
  return toolkit::MakeFuture(ferrane::Ref<liborrindale::PlayTtsResponse>(response));
}

// Called after each enqueue and after each ended request. It does nothing while a request is
// current, so calling it too often is harmless.
void TtsServiceImpl::playNext() {
  TtsServiceStateHolder& holder = *holder_;
  if (holder.current || holder.queue.empty() || lifecycleHost()->isDisposalStarted()) return;
  // Set before Play starts, because time points and endCurrent recognise the playing request only
  // through this field.
  holder.current = holder.queue.front();
  holder.queue.pop_front();
  Detach(Play(shared_from_this(), holder.current), "play " + holder.current->requestId);
}

// Takes both pointers by value: the coroutine frame then keeps the service and the request alive
// across its suspensions.
toolkit::Future<void> TtsServiceImpl::Play(std::shared_ptr<TtsServiceImpl> self,
                                           std::shared_ptr<internal::QueuedPlayTtsRequest> request) {
  google::protobuf::StringValue transcription;
  transcription.set_value(request->request->transcription());
  // Not awaited, so a slow or failing transcription listener does not hold up the speech.
  Detach(self->holder_->requests->publish(ferrane::Ref<google::protobuf::StringValue>(transcription)),
         "publish the transcription of " + request->requestId);

  orrindale::api::SynthesizeAndPlayTtsRequest synthesis;
  synthesis.set_ttsservicerequestproto(BuildTtsServiceRequest(*request->request).SerializeAsString());
  // The outcome is inspected instead of letting the error propagate, because a refused request
  // still has to free the slot for the next one.
  auto sent = co_await self->delegate_.synthesizeAndPlayTts(ferrane::Ref(synthesis)).outcome();
  if (!sent.ok()) {
    Log().info("tts " + request->requestId + " was not sent to Liborrindale successfully.");
    self->endCurrent(request);
    co_return;
  }

  // The runtime may never report the final FINISH (the host connection sends
  // no time points): without a bound every later request would wait forever.
  auto timedOut = std::make_shared<bool>(false);
  toolkit::Completer<void> completion = request->completion;
  // The timer owns copies of the completer and the flag, so it does not depend on the coroutine
  // frame. If FINISH came first it returns early and the flag stays false.
  toolkit::Timer limit = toolkit::Timer::Run(self->options_.finishWaitLimit, [completion, timedOut] {
    if (completion.isCompleted()) return;
    *timedOut = true;
    completion.complete();
  });
  // A final FINISH that arrived during the hand-over has already completed this, and the wait then
  // ends at once.
  co_await completion.future();
  limit.cancel();
  // Leaves without endCurrent: the dispose callback has already emptied the queue, and nothing new
  // may start.
  if (self->lifecycleHost()->isDisposalStarted()) co_return;
  if (*timedOut) {
    Log().warning("tts " + request->requestId + " got no final FINISH within " +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(self->options_.finishWaitLimit).count()) +
                  " seconds; the next request plays.");
  } else if (request->isOpenMic()) {
    // Whether to reopen is decided only now, after the final FINISH, so an interruption reported
    // during playback still prevents it. The call is not awaited, and the next request does not
    // wait for the microphone.
    Detach(self->delegate_.startOrrindaleInteraction(), "reopen the microphone after " + request->requestId);
  }
  self->endCurrent(request);
}

void TtsServiceImpl::endCurrent(const std::shared_ptr<internal::QueuedPlayTtsRequest>& request) {
  // Clears the slot only if it still holds this request, so a different current request is never
  // dropped.
  if (holder_->current == request) holder_->current.reset();
  playNext();
}

toolkit::Future<void> TtsServiceImpl::onTtsTimepoint(ferrane::Ref<Timepoint> event) {
  TtsServiceStateHolder& holder = *holder_;
  // Events are not matched to requests by id: one with an id belongs to
  // whatever request is current.
  const std::string requestId = !event->ttseventid().empty() && holder.current ? holder.current->requestId : "";
  // Marks return here and so never complete or interrupt a request.
  if (event->type() == Timepoint::TIMEPOINT) {
    liborrindale::TtsMark mark;
    mark.set_requestid(requestId);
    mark.set_name(event->name());
    return holder.marks->publish(ferrane::Ref(mark));
  }

  liborrindale::TtsState state;
  switch (event->type()) {
    case Timepoint::START:
      state.set_type(liborrindale::TtsState::START);
      break;
    case Timepoint::FINISH:
      state.set_type(liborrindale::TtsState::FINISH);
      break;
    default:
      state.set_type(liborrindale::TtsState::UNKNOWN);
      break;
  }
  state.set_requestid(requestId);
  state.set_index(event->index());
  state.set_numtts(event->numtts());
  // Handed to the publisher before the request is completed, so the final FINISH goes out ahead of
  // whatever the next request publishes.
  toolkit::Future<void> published = holder.states->publish(ferrane::Ref(state));
  if (holder.current) {
    // Indexes count from zero: with numtts 3, FINISH for index 0 or 1 leaves the request playing,
    // and index 2 completes it. The completed check matters because the wait limit may have come
    // first.
    if (event->type() == Timepoint::FINISH && event->numtts() == event->index() + 1 &&
        !holder.current->completion.isCompleted()) {
      holder.current->completion.complete();
    }
    if (event->type() == Timepoint::INTERRUPTED && !requestId.empty()) {
      Log().info("tts " + holder.current->requestId + " was interrupted");
      // Only records the interruption. The request stays current until its final FINISH or the
      // wait limit.
      holder.current->interrupted = true;
    }
  }
  return published;
}

std::shared_ptr<ferrane::BasePublisher<liborrindale::TtsState>> TtsServiceImpl::getTtsStateListenerChannelPublisher() {
  return holder_->states;
}

std::shared_ptr<ferrane::BasePublisher<liborrindale::TtsMark>> TtsServiceImpl::getTtsMarkListenerChannelPublisher() {
  return holder_->marks;
}

std::shared_ptr<ferrane::BasePublisher<google::protobuf::StringValue>>
TtsServiceImpl::getPlayTtsRequestListenerChannelPublisher() {
  return holder_->requests;
}

toolkit::Future<void> TtsServiceImpl::init(ferrane::CalleeContext&) {
  // A weak pointer keeps the subscription from prolonging the service's life; events after its end
  // are answered with a finished future. This cannot move into the constructor, where
  // shared_from_this does not work yet.
  std::weak_ptr<TtsServiceImpl> weak = shared_from_this();
  auto subscription = delegate_.subscribeToTtsTimepointEventChannel(
      [weak](const ferrane::Ref<Timepoint>& event) {
        auto self = weak.lock();
        if (!self) return toolkit::MakeFuture();
        return self->onTtsTimepoint(event);
      },
      lifecycleHost());
  return subscription.then([](const auto&) {});
}

toolkit::Future<void> TtsServiceImpl::dispose(ferrane::CalleeContext&) { return AgentLifecycleHost::dispose(); }

// The service must be owned by a shared pointer, since init and playNext both call
// shared_from_this.
std::shared_ptr<TtsServiceImpl> TtsModule::createTtsService(liborrindale::OrrindaleDelegateServiceClient delegate) {
  return std::make_shared<TtsServiceImpl>(std::move(delegate));
}

}  // namespace dockui::shell
