// FakeDelegateService: an OrrindaleDelegateService for tests. Records every
// call, answers at once (or fails "SetSupportedClientOps",
// "SetClientConversationParams", "SynthesizeAndPlayTts" and
// "StartOrrindaleInteraction" on request), and publishes on its channels
// through real publishers.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_delegate_service.ferrane.h"

namespace dockui::shell::testing {

namespace liborrindale = orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace user = orrindale::ferrane::tidelantern::system::services::user;

// Stands in for the delegate service in tests: a method first appends its name to `calls` and
// stores its request if it has one, and only then picks its answer, so a call made to fail is
// recorded too. The fail and hold flags are read at call time, so a test can change them between
// two calls. The channel getters return the same publisher objects the public fields hold, so a
// value the test sets on a field reaches whoever subscribed through the getter.
class FakeDelegateService final : public liborrindale::OrrindaleDelegateService {
 public:
  template <class T>
  using Value = std::shared_ptr<ferrane::ValuePublisher<T>>;

  // Method name and request text of every call, in order.
  std::vector<std::string> calls;
  // One entry per call of that method, so an index here counts calls of this method and not
  // positions in `calls`. The same goes for the other request lists.
  std::vector<ferrane::Ref<liborrindale::ClientOpHandlerHandle>> clientOpHandlers;
  std::vector<ferrane::Ref<liborrindale::SupportedClientOps>> supportedClientOps;
  // The refusal comes back as a failed future holding a StateError, not as a throw from the
  // method.
  bool failSetSupportedClientOps = false;
  std::vector<ferrane::Ref<orrindale::api::ConversationParams>> conversationParams;
  bool failSetClientConversationParams = false;
  std::vector<ferrane::Ref<orrindale::api::SynthesizeAndPlayTtsRequest>> ttsRequests;
  bool failSynthesizeAndPlayTts = false;
  // This method takes no request, so a refused start leaves its trace in `calls` alone.
  bool failStartOrrindaleInteraction = false;
  // Voiceless requests, in order; held ones are answered by the test.
  std::vector<ferrane::Ref<orrindale::api::SendVoicelessInteractionRequest>> voicelessRequests;
  // Checked once the request is recorded and before a response is built, so voicelessActivityId
  // has no effect while this is set. Clearing it does not answer the requests already held.
  bool holdVoiceless = false;
  // One completer per held request, oldest first; nothing here removes them. Indexes match
  // voicelessRequests only if holding was on from the first request: with one answered at once and
  // the next held, voicelessRequests[1] belongs to heldVoiceless[0].
  std::vector<toolkit::Completer<ferrane::Ref<orrindale::api::SendVoicelessInteractionResponse>>> heldVoiceless;
  // Without a value the id is made from the request's description. A value, even an empty string,
  // is used as it stands for every request that is not held.
  std::optional<std::string> voicelessActivityId;

  // Created without a value, so a subscriber receives nothing until the test calls setValue. The
  // other ValuePublisher channels start the same way.
  Value<orrindale::api::ConversationParams> serverConversationParams =
      ferrane::ValuePublisher<orrindale::api::ConversationParams>::Create();
  Value<google::protobuf::StringValue> voiceSessionUser = ferrane::ValuePublisher<google::protobuf::StringValue>::Create();
  Value<user::Users> enrolledUsers = ferrane::ValuePublisher<user::Users>::Create();
  Value<liborrindale::UserInteractionState> userInteractionState =
      ferrane::ValuePublisher<liborrindale::UserInteractionState>::Create();
  Value<liborrindale::SpeechRecognitionState> speechRecognitionState =
      ferrane::ValuePublisher<liborrindale::SpeechRecognitionState>::Create();
  Value<liborrindale::SpeechLevelState> speechLevelState =
      ferrane::ValuePublisher<liborrindale::SpeechLevelState>::Create();
  // Time points are events and not a lasting state, so this channel has a ManualPublisher, and the
  // test sends with publish() instead of setValue().
  std::shared_ptr<ferrane::ManualPublisher<orrindale::api::events::ResponseEvent_OnTtsTimepoint>> ttsTimepoints =
      ferrane::ManualPublisher<orrindale::api::events::ResponseEvent_OnTtsTimepoint>::Create();

  toolkit::Future<void> setClientOpHandler(ferrane::CalleeContext&,
                                           ferrane::Ref<liborrindale::ClientOpHandlerHandle> request) override {
    calls.push_back("SetClientOpHandler");
    clientOpHandlers.push_back(request);
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> setSupportedClientOps(ferrane::CalleeContext&,
                                              ferrane::Ref<liborrindale::SupportedClientOps> request) override {
    calls.push_back("SetSupportedClientOps");
    supportedClientOps.push_back(request);
    if (failSetSupportedClientOps) {
      return toolkit::Future<void>::Failed(toolkit::StateError("host connection refused the list"));
    }
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> setClientConversationParams(ferrane::CalleeContext&,
                                                    ferrane::Ref<orrindale::api::ConversationParams> request) override {
    calls.push_back("SetClientConversationParams");
    conversationParams.push_back(request);
    if (failSetClientConversationParams) {
      return toolkit::Future<void>::Failed(toolkit::StateError("host connection refused the parameters"));
    }
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> endVoiceSession(ferrane::CalleeContext&) override {
    calls.push_back("EndVoiceSession");
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> startOrrindaleInteraction(ferrane::CalleeContext&) override {
    calls.push_back("StartOrrindaleInteraction");
    if (failStartOrrindaleInteraction) {
      return toolkit::Future<void>::Failed(toolkit::StateError("host connection refused to listen"));
    }
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> stopOrrindaleInteraction(ferrane::CalleeContext&) override {
    calls.push_back("StopOrrindaleInteraction");
    return toolkit::MakeFuture();
  }
  // Answers in one of three ways: a pending future while holding, the id the test fixed, or an id
  // made from the description. A request described as "tap" gets "activity-for-tap", and one
  // without a description gets "activity-for-".
  toolkit::Future<ferrane::Ref<orrindale::api::SendVoicelessInteractionResponse>> executeVoicelessInteraction(
      ferrane::CalleeContext&, ferrane::Ref<orrindale::api::SendVoicelessInteractionRequest> request) override {
    calls.push_back("ExecuteVoicelessInteraction");
    voicelessRequests.push_back(request);
    if (holdVoiceless) {
      heldVoiceless.emplace_back();
      return heldVoiceless.back().future();
    }
    orrindale::api::SendVoicelessInteractionResponse response;
    response.set_activityid(voicelessActivityId.value_or("activity-for-" + request->description()));
    return toolkit::MakeFuture(ferrane::Ref<orrindale::api::SendVoicelessInteractionResponse>(response));
  }
  toolkit::Future<ferrane::Ref<orrindale::api::SynthesizeAndPlayTtsResponse>> synthesizeAndPlayTts(
      ferrane::CalleeContext&, ferrane::Ref<orrindale::api::SynthesizeAndPlayTtsRequest> request) override {
    calls.push_back("SynthesizeAndPlayTts");
    ttsRequests.push_back(request);
    if (failSynthesizeAndPlayTts) {
      return toolkit::Future<ferrane::Ref<orrindale::api::SynthesizeAndPlayTtsResponse>>::Failed(
          toolkit::StateError("host connection refused the speech"));
    }
    // Success carries an empty response, so a test can learn what was spoken only from
    // ttsRequests.
    return toolkit::MakeFuture(ferrane::Ref<orrindale::api::SynthesizeAndPlayTtsResponse>());
  }

  std::shared_ptr<ferrane::BasePublisher<orrindale::api::ConversationParams>>
  getServerConversationParamsChannelPublisher() override {
    return serverConversationParams;
  }
  std::shared_ptr<ferrane::BasePublisher<google::protobuf::StringValue>> getVoiceSessionUserChannelPublisher()
      override {
    return voiceSessionUser;
  }
  std::shared_ptr<ferrane::BasePublisher<user::Users>> getEnrolledUsersChannelPublisher() override {
    return enrolledUsers;
  }
  std::shared_ptr<ferrane::BasePublisher<liborrindale::UserInteractionState>> getUserInteractionStateChannelPublisher()
      override {
    return userInteractionState;
  }
  std::shared_ptr<ferrane::BasePublisher<liborrindale::SpeechRecognitionState>>
  getSpeechRecognitionStateChannelPublisher() override {
    return speechRecognitionState;
  }
  std::shared_ptr<ferrane::BasePublisher<liborrindale::SpeechLevelState>> getSpeechLevelStateChannelPublisher()
      override {
    return speechLevelState;
  }
  std::shared_ptr<ferrane::BasePublisher<orrindale::api::events::ResponseEvent_OnTtsTimepoint>>
  getTtsTimepointEventChannelPublisher() override {
    return ttsTimepoints;
  }

  // Disposes every publisher; each future must complete before the broker goes.
  std::vector<toolkit::Future<void>> disposeAll() {
    // Starts all seven disposals and returns without waiting for them; the caller has to run each
    // future to its end. A publisher added to this class must be added to this list as well, or it
    // is left undisposed.
    return {serverConversationParams->dispose(), voiceSessionUser->dispose(), enrolledUsers->dispose(),
            userInteractionState->dispose(),     speechRecognitionState->dispose(), speechLevelState->dispose(),
            ttsTimepoints->dispose()};
  }
};

}  // namespace dockui::shell::testing
