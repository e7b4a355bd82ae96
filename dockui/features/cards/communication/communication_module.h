// dockui/features/cards/communication/communication_module.h
//
// The family-message confirmation agent:
// - CommunicationAppletInvokeHandler: the handler of the applet
//   "communication" (version 1). Each invocation whose CommunicationArgs carry
//   a card opens a new activity with VossiterConfirmationCardView (the voice
//   plate does not push the content: multiplier 0) and asks for its focus.
//   Arguments without the card are logged as an unsupported operation and
//   open nothing. Payload bytes that do not parse fail the invocation with an
//   argument error; nothing is shown. Either way an accepted invocation
//   answers the shared empty result.
// - VossiterConfirmationCardControllerImpl: the controller behind one card:
//   it puts the card into the view model once, runs a pressed button's action
//   through the execution service, plays the transcription through the
//   speech output, and opens the shared object's address in the browser
//   window inside the card's own activity (source COMMUNICATION). Errors of
//   those calls go back to the view's caller.
// - CommunicationModule: how the generated injection makes the handler and
//   the lifecycle callback, whose start registers the handler for the applet
//   without waiting for the dispatcher's answer (a failed registration is
//   logged, the agent still starts).
//
// Logs on "communication_applet_invoke_handler" and "communication".
//
// Example:
//   auto handler = CommunicationModule::provideHandler(activities, execution, tts, browser);
//   auto agent = CommunicationModule::initAgent(broker, applets, handler);
#pragma once

#include <memory>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/activities/activity/activity_view_proxy.h"
#include "dockui/framework/lifecycle.h"
#include "orrindale/api/client_op/ui/vertical/communication.pb.h"
#include "orrindale/ferrane/tidelantern/features/communication/proto/vossiter_confirmation_card.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/communication/proto/vossiter_confirmation_card.pb.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/browser_window_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/applet_invoke_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/tts_service.ferrane.h"

namespace dockui::features::cards::communication {

namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace card_proto = ::orrindale::ferrane::tidelantern::features::communication::proto;
namespace communication = ::orrindale::api::client_op::ui::vertical::communication;
using CardArgs = communication::ShowVossiterConfirmationCardArgs;
using CardModel = card_proto::VossiterConfirmationCardModel;
using CardViewProxy = activities::activity::ActivityViewProxy<CardModel>;
using BrowserWindowClient = ::orrindale::ferrane::tidelantern::system::browser_window::BrowserWindowServiceClient;

inline constexpr char kCommunicationApplet[] = "communication";
inline constexpr int kCommunicationAppletVersion = 1;
inline constexpr char kHandlerLogger[] = "communication_applet_invoke_handler";
inline constexpr char kAgentLogger[] = "communication";

// The clients a card's controller calls, given to the handler at creation.
struct CardServices {
  liborrindale::OrrindaleExecutionServiceClient execution;
  liborrindale::TtsServiceClient tts;
  BrowserWindowClient browserWindow;
};

class VossiterConfirmationCardControllerImpl final
    : public ferrane::LifecycleHost,
      public card_proto::VossiterConfirmationCardController,
      public std::enable_shared_from_this<VossiterConfirmationCardControllerImpl> {
 public:
  // Sets the view model's card to `card` at once.
  VossiterConfirmationCardControllerImpl(std::shared_ptr<CardViewProxy> view,
                                         std::shared_ptr<activities::activity::ActivityProxy> activity,
                                         CardServices services, const CardArgs& card);

  // Completes when the execution service has run the action.
  toolkit::Future<void> onTap(ferrane::CalleeContext& context,
                              ferrane::Ref<::orrindale::api::core_types::HomeScreenInteractiveElement> action) override;
  toolkit::Future<void> playMessage(ferrane::CalleeContext& context, ferrane::Ref<::speech::tts::Text> markup) override;
  toolkit::Future<void> openUrl(ferrane::CalleeContext& context,
                                ferrane::Ref<google::protobuf::StringValue> url) override;

  const std::shared_ptr<CardViewProxy>& view() const { return view_; }
  const std::shared_ptr<activities::activity::ActivityProxy>& activity() const { return activity_; }

 private:
  std::shared_ptr<CardViewProxy> view_;
  std::shared_ptr<activities::activity::ActivityProxy> activity_;
  CardServices services_;
};

class CommunicationAppletInvokeHandler final : public liborrindale::AppletInvokeHandler,
                                               public std::enable_shared_from_this<CommunicationAppletInvokeHandler> {
 public:
  CommunicationAppletInvokeHandler(std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager,
                                   CardServices services)
      : activityManager_(std::move(activityManager)), services_(std::move(services)) {}

  toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> onAppletInvokeReceived(
      ferrane::CalleeContext& context, ferrane::Ref<liborrindale::AppletInvokeRequest> request) override;

  // Shows the card of `args` in a new activity and completes with its
  // controller once the focus request has; completes with null and opens
  // nothing for arguments without the card.
  toolkit::Future<std::shared_ptr<VossiterConfirmationCardControllerImpl>> handleArgs(
      communication::CommunicationArgs args);

 private:
  static toolkit::Future<std::shared_ptr<VossiterConfirmationCardControllerImpl>> HandleArgs(
      std::shared_ptr<CommunicationAppletInvokeHandler> self, communication::CommunicationArgs args);

  std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager_;
  CardServices services_;
};

// The CommunicationArgs in an invocation's payload; an empty message when the
// invocation carries none. Throws an ArgumentError when the bytes do not
// parse.
communication::CommunicationArgs ParseCommunicationArgs(const liborrindale::AppletInvokeRequest& request);

struct CommunicationModule {
  static std::shared_ptr<CommunicationAppletInvokeHandler> provideHandler(
      std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager,
      liborrindale::OrrindaleExecutionServiceClient execution, liborrindale::TtsServiceClient tts,
      BrowserWindowClient browserWindow);
  static std::shared_ptr<ferrane::LifecycleCallback> initAgent(
      std::shared_ptr<ferrane::Broker> broker, liborrindale::AppletInvokeDispatcherServiceClient applets,
      std::shared_ptr<CommunicationAppletInvokeHandler> handler);
};

}  // namespace dockui::features::cards::communication
