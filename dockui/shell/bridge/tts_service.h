// dockui/shell/bridge/tts_service.h
//
// TtsServiceImpl: plays speech requests through the voice runtime strictly one
// at a time, in the order received.
// - "PlayTts" refuses a request without text and without markup, otherwise
//   queues it and answers at once with its id ("rilk_tts_request_0", "_1", ...).
// - The next request is taken once none is current: its transcription goes out
//   on "PlayTtsRequestListenerChannel", its synthesis request to the delegate's
//   "SynthesizeAndPlayTts". It stays current until the runtime reports the
//   final FINISH (index + 1 == numTts), or until the finish wait limit runs out
//   (a warning; nothing is reopened). A hand-over the delegate refuses skips
//   the request. After a final FINISH an uninterrupted open-mic request opens
//   the microphone ("StartOrrindaleInteraction").
// - The runtime's time points: TIMEPOINT becomes a TtsMark, every other type a
//   TtsState (INTERRUPTED as UNKNOWN, and it marks the current request
//   interrupted). An event with a TTS event id belongs to the current request.
// Its LifecycleCallback's Init subscribes to "TtsTimepointEventChannel".
//
// Example:
//   auto service = TtsModule::createTtsService(delegate);
//   // PlayTts {text: "hello"} answers {requestId: "rilk_tts_request_0"}; the
//   // delegate receives a TtsServiceRequest with the text as markup
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "dockui/framework/disposable.h"
#include "dockui/framework/lifecycle.h"
#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_delegate_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/tts_service.ferrane.h"
#include "platform/toolkit/runtime/clock.h"
#include "speech/kelth.pb.h"

namespace dockui::shell {

namespace liborrindale = orrindale::ferrane::tidelantern::system::services::liborrindale;

// The synthesis request of a play request: markup (given, or one sentence with
// one say of the plain text) through the engine-specific extension, or SSML
// for a text with "<speak>" (time points only with "<mark"); MP3 always.
speech::kelth::TtsServiceRequest BuildTtsServiceRequest(const liborrindale::PlayTtsRequest& request);

struct TtsServiceOptions {
  // How long a request may stay current without its final FINISH.
  toolkit::Duration finishWaitLimit = toolkit::Seconds(60);
};

namespace internal {

struct QueuedPlayTtsRequest {
  std::string requestId;
  ferrane::Ref<liborrindale::PlayTtsRequest> request;
  toolkit::Completer<void> completion;
  bool interrupted = false;

  bool isOpenMic() const { return request->openmic() && !interrupted; }
};

}  // namespace internal

struct TtsServiceStateHolder {
  std::shared_ptr<internal::QueuedPlayTtsRequest> current;
  int64_t requestCounter = 0;
  std::deque<std::shared_ptr<internal::QueuedPlayTtsRequest>> queue;
  std::shared_ptr<ferrane::ManualPublisher<liborrindale::TtsState>> states =
      ferrane::ManualPublisher<liborrindale::TtsState>::Create();
  std::shared_ptr<ferrane::ManualPublisher<liborrindale::TtsMark>> marks =
      ferrane::ManualPublisher<liborrindale::TtsMark>::Create();
  std::shared_ptr<ferrane::ManualPublisher<google::protobuf::StringValue>> requests =
      ferrane::ManualPublisher<google::protobuf::StringValue>::Create();
};

class TtsServiceImpl final : public liborrindale::TtsService,
                             public ferrane::LifecycleCallback,
                             public ferrane::AgentLifecycleHost,
                             public std::enable_shared_from_this<TtsServiceImpl> {
 public:
  explicit TtsServiceImpl(liborrindale::OrrindaleDelegateServiceClient delegate, TtsServiceOptions options = {});

  toolkit::Future<ferrane::Ref<liborrindale::PlayTtsResponse>> playTts(
      ferrane::CalleeContext& context, ferrane::Ref<liborrindale::PlayTtsRequest> request) override;
  std::shared_ptr<ferrane::BasePublisher<liborrindale::TtsState>> getTtsStateListenerChannelPublisher() override;
  std::shared_ptr<ferrane::BasePublisher<liborrindale::TtsMark>> getTtsMarkListenerChannelPublisher() override;
  std::shared_ptr<ferrane::BasePublisher<google::protobuf::StringValue>> getPlayTtsRequestListenerChannelPublisher()
      override;

  // LifecycleCallback: Init subscribes to the runtime's time points; Dispose
  // disposes the service.
  toolkit::Future<void> init(ferrane::CalleeContext& context) override;
  toolkit::Future<void> dispose(ferrane::CalleeContext& context) override;
  using ferrane::AgentLifecycleHost::dispose;

  // One time-point event of the runtime (what Init subscribes with).
  [[nodiscard]] toolkit::Future<void> onTtsTimepoint(
      ferrane::Ref<orrindale::api::events::ResponseEvent_OnTtsTimepoint> event);

  const TtsServiceStateHolder& state() const { return *holder_; }

 private:
  void playNext();
  static toolkit::Future<void> Play(std::shared_ptr<TtsServiceImpl> self,
                                    std::shared_ptr<internal::QueuedPlayTtsRequest> request);
  void endCurrent(const std::shared_ptr<internal::QueuedPlayTtsRequest>& request);

  liborrindale::OrrindaleDelegateServiceClient delegate_;
  TtsServiceOptions options_;
  std::shared_ptr<TtsServiceStateHolder> holder_ = std::make_shared<TtsServiceStateHolder>();
};

// The speech-output agent's module.
struct TtsModule {
  static std::shared_ptr<TtsServiceImpl> createTtsService(liborrindale::OrrindaleDelegateServiceClient delegate);
};

}  // namespace dockui::shell
