// dockui/shell/host/vorel_connection_handler.h
//
// VorelConnectionHandler: the one place where the app talks to its native host
// and the voice runtime behind it.
// - "RILK_FEATURES_CHANNEL" (a message channel of bare VorelMessage bytes):
//   each host message waits until the deployment runs (messages that arrive
//   earlier continue in arrival order), publishes a carried account, then
//   handles its request:
//     clientOpRequest                  speech recognition state, EXECUTING, then
//                                      the bound ClientOpHandler; its result
//     onConversationStateEventRequest  the device state of the same name
//     anything else                    a warning and an empty VorelMessage
//   Nothing crosses back as an error: bytes that do not parse get an empty
//   VorelMessage and a warning; a failing handler call or publication is logged
//   at SEVERE and answered INTERNAL (13) "Failed to handle ClientOpRequest."
//   (or the empty conversation-state response).
// - OrrindaleDelegateService: how the app's agents reach the host, through host
//   method calls on two method channels. A host method call waits, without
//   limit, while the app is paused or detached (the resume gate), then at most
//   kHostMethodTimeLimit for the reply; a silent host fails the caller with a
//   TimeoutException (DEADLINE_EXCEEDED across the broker).
// - AccountService ("AccountChannel"), the deployment listener (RUNNING opens
//   the gate and calls "deploymentFinished"), and its own lifecycle callback,
//   whose Init installs the message handler.
// On memory pressure the decoded vector-picture cache is cleared.
//
// The agent's second lifecycle callback (injectExperimentFlags) puts the one
// flag this platform overrides into the experiments service at Init:
// "WebContent__use_java_corvane_implementation" true.
//
// Example:
//   auto handler = VorelConnectionModule::provideVorelConnectionHandler(broker);
//   handler->start();  // the LifecycleCallback's Init
#pragma once

#include <memory>
#include <functional>
#include <optional>
#include <string>

#include "dockui/framework/broker.h"
#include "dockui/framework/lifecycle.h"
#include "dockui/framework/messaging.h"
#include "dockui/shell/host/platform_context_service.h"
#include "ferrane/deployment/lifecycle.ferrane.h"
#include "orrindale/ferrane/tidelantern/platform/corvane/vorel_connection/account_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/experiments/experiments.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_delegate_service.ferrane.h"
#include "platform/toolkit/channels/binary_messenger.h"
#include "platform/toolkit/channels/method_channel.h"
#include "vorel/host.pb.h"

namespace dockui::shell {

namespace liborrindale = orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace vorel_connection = orrindale::ferrane::tidelantern::platform::corvane::vorel_connection;

inline constexpr char kFeaturesChannel[] = "RILK_FEATURES_CHANNEL";
inline constexpr char kFeaturesMethodChannel[] = "rilk.features.skein.impl.plugins/RILK_FEATURES_METHOD_CHANNEL";
inline constexpr char kDeploymentMethodChannel[] = "rilk.features.skein.impl.plugins/RILK_DEPLOYMENT_METHOD_CHANNEL";
inline constexpr toolkit::Duration kHostMethodTimeLimit = toolkit::Seconds(10);

// The app's lifecycle states as the host reports them.
enum class AppState { kResumed, kInactive, kPaused, kDetached };
// "AppLifecycleState.resumed" and so on.
std::string AppStateName(AppState state);

// How the handler hears of the app's lifecycle; in the app, the toolkit's
// binding (VorelConnectionModule wires it).
class AppLifecycleLink {
 public:
  struct Listener {
    std::function<void(AppState)> stateChanged;
    std::function<void()> memoryPressure;
  };
  virtual ~AppLifecycleLink() = default;
  // Starts telling `listener` of every change; answers the current state when
  // it is known.
  virtual std::optional<AppState> follow(Listener listener) = 0;
  // Stops telling.
  virtual void stop() = 0;
};

class VorelConnectionHandler final : public liborrindale::OrrindaleDelegateService,
                                     public vorel_connection::AccountService,
                                     public ferrane::deployment::DeploymentLifecycleListener,
                                     public ferrane::AgentLifecycleMixin,
                                     public std::enable_shared_from_this<VorelConnectionHandler> {
 public:
  // The channels go through `messenger` (the isolate's when null).
  VorelConnectionHandler(std::shared_ptr<ferrane::Broker> broker, std::shared_ptr<AppLifecycleLink> lifecycle,
                         toolkit::BinaryMessenger* messenger = nullptr);
  ~VorelConnectionHandler() override;

  // Follows the app lifecycle and installs the host message handler.
  [[nodiscard]] toolkit::Future<void> start();
  // The host message handler: the reply to one envelope message.
  [[nodiscard]] toolkit::Future<vorel::host::VorelMessage> handleMessage(vorel::host::VorelMessage message);
  // A host method call (see the header comment); the host's reply.
  [[nodiscard]] toolkit::Future<toolkit::EncodableValue> invokeHostMethod(toolkit::MethodChannel channel,
                                                                         std::string method,
                                                                         toolkit::EncodableValue arguments = {});

  // LifecycleCallback
  toolkit::Future<void> init(ferrane::CalleeContext& context) override;
  // DeploymentLifecycleListener
  toolkit::Future<void> onDeploymentLifecycleChange(
      ferrane::CalleeContext& context, ferrane::Ref<ferrane::deployment::DeploymentLifecycleEvent> request) override;
  // App lifecycle notifications.
  void didChangeAppLifecycleState(AppState state);
  void didHaveMemoryPressure();

  // OrrindaleDelegateService
  toolkit::Future<void> setClientOpHandler(ferrane::CalleeContext& context,
                                           ferrane::Ref<liborrindale::ClientOpHandlerHandle> request) override;
  toolkit::Future<void> setSupportedClientOps(ferrane::CalleeContext& context,
                                              ferrane::Ref<liborrindale::SupportedClientOps> request) override;
  toolkit::Future<void> setClientConversationParams(ferrane::CalleeContext& context,
                                                    ferrane::Ref<orrindale::api::ConversationParams> request) override;
  toolkit::Future<void> endVoiceSession(ferrane::CalleeContext& context) override;
  toolkit::Future<void> startOrrindaleInteraction(ferrane::CalleeContext& context) override;
  toolkit::Future<void> stopOrrindaleInteraction(ferrane::CalleeContext& context) override;
  toolkit::Future<ferrane::Ref<orrindale::api::SendVoicelessInteractionResponse>> executeVoicelessInteraction(
      ferrane::CalleeContext& context, ferrane::Ref<orrindale::api::SendVoicelessInteractionRequest> request) override;
  toolkit::Future<ferrane::Ref<orrindale::api::SynthesizeAndPlayTtsResponse>> synthesizeAndPlayTts(
      ferrane::CalleeContext& context, ferrane::Ref<orrindale::api::SynthesizeAndPlayTtsRequest> request) override;
  std::shared_ptr<ferrane::BasePublisher<orrindale::api::ConversationParams>>
  getServerConversationParamsChannelPublisher() override;
  std::shared_ptr<ferrane::BasePublisher<google::protobuf::StringValue>> getVoiceSessionUserChannelPublisher()
      override;
  std::shared_ptr<ferrane::BasePublisher<orrindale::ferrane::tidelantern::system::services::user::Users>>
  getEnrolledUsersChannelPublisher() override;
  std::shared_ptr<ferrane::BasePublisher<liborrindale::UserInteractionState>> getUserInteractionStateChannelPublisher()
      override;
  std::shared_ptr<ferrane::BasePublisher<liborrindale::SpeechRecognitionState>>
  getSpeechRecognitionStateChannelPublisher() override;
  std::shared_ptr<ferrane::BasePublisher<liborrindale::SpeechLevelState>> getSpeechLevelStateChannelPublisher()
      override;
  std::shared_ptr<ferrane::BasePublisher<orrindale::api::events::ResponseEvent_OnTtsTimepoint>>
  getTtsTimepointEventChannelPublisher() override;

  // AccountService
  std::shared_ptr<ferrane::BasePublisher<vorel::host::Account>> getAccountChannelPublisher() override;

  // Disposes the publishers and stops following the app lifecycle.
  [[nodiscard]] toolkit::Future<void> disposeHandler();

 private:
  template <class T>
  using Value = std::shared_ptr<ferrane::ValuePublisher<T>>;

  toolkit::Future<vorel::host::VorelMessage> handleClientOpRequest(vorel::host::client_op::ClientOpRequest request);
  // Publishes the recognition and interaction states, then calls `handler`.
  toolkit::Future<ferrane::Ref<orrindale::api::ClientOpResult>> publishAndCall(
      liborrindale::ClientOpHandlerClient handler, vorel::host::client_op::ClientOpRequest request);
  toolkit::Future<vorel::host::VorelMessage> handleConversationStateEvent(
      vorel::host::OnConversationStateEventRequest request);
  toolkit::Future<void> hostCallWithoutReply(toolkit::MethodChannel channel, std::string method,
                                             toolkit::EncodableValue arguments = {});


  std::shared_ptr<ferrane::Broker> broker_;
  std::shared_ptr<AppLifecycleLink> lifecycle_;
  toolkit::BinaryMessenger* messenger_;
  toolkit::MethodChannel featuresMethods_;
  toolkit::MethodChannel deploymentMethods_;
  bool following_ = false;
  toolkit::Completer<void> deploymentGate_;
  toolkit::Completer<void> resumeGate_;
  std::optional<liborrindale::ClientOpHandlerClient> clientOpHandler_;
  Value<vorel::host::Account> account_ = ferrane::ValuePublisher<vorel::host::Account>::Create();
  Value<orrindale::api::ConversationParams> serverConversationParams_ =
      ferrane::ValuePublisher<orrindale::api::ConversationParams>::Create();
  Value<google::protobuf::StringValue> voiceSessionUser_ = ferrane::ValuePublisher<google::protobuf::StringValue>::Create();
  Value<orrindale::ferrane::tidelantern::system::services::user::Users> enrolledUsers_ =
      ferrane::ValuePublisher<orrindale::ferrane::tidelantern::system::services::user::Users>::Create();
  Value<liborrindale::UserInteractionState> userInteractionState_ =
      ferrane::ValuePublisher<liborrindale::UserInteractionState>::Create();
  Value<liborrindale::SpeechRecognitionState> speechRecognitionState_ =
      ferrane::ValuePublisher<liborrindale::SpeechRecognitionState>::Create();
  Value<liborrindale::SpeechLevelState> speechLevelState_ = ferrane::ValuePublisher<liborrindale::SpeechLevelState>::Create();
  std::shared_ptr<ferrane::ManualPublisher<orrindale::api::events::ResponseEvent_OnTtsTimepoint>> ttsTimepoints_ =
      ferrane::ManualPublisher<orrindale::api::events::ResponseEvent_OnTtsTimepoint>::Create();
};

// The host-connection agent's module.
struct VorelConnectionModule {
  // A new handler over the agent's broker, following the toolkit's binding.
  static std::shared_ptr<VorelConnectionHandler> provideVorelConnectionHandler(std::shared_ptr<ferrane::Broker> broker);
  // The fixed platform context of this platform.
  static std::shared_ptr<PlatformContextServiceImpl> providePlatformContextService();
  // A lifecycle callback whose Init overrides the experiment flags (see above)
  // and waits for the service's answer.
  static std::shared_ptr<ferrane::LifecycleCallback> injectExperimentFlags(
      orrindale::ferrane::tidelantern::system::services::experiments::RilkExperimentsServiceClient experiments);
};

}  // namespace dockui::shell
