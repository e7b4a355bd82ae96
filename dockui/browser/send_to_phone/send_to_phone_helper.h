// dockui/browser/send_to_phone/send_to_phone_helper.h
//
// Send to phone for one browser activity:
// - SendToPhoneHelper: runs the "SendUrlToPhone" intent as a user query and
//   pushes the prompt, confirmation and QR pages on the activity. It follows
//   the user service's authenticated users (the first one is the primary
//   user) for as long as it lives; its owner disposes it.
//   - maybeSendUrlToPhone(url): an identified speaker gets the link at once
//     and the confirmation with their name and picture; otherwise the prompt
//     asks about the primary user's phone.
//   - sendToPhone(model, shouldOnlyUpdateDisplay): sends model.url (unless
//     only the display is to change), then shows the confirmation.
//   - sendToPrimaryUserPhone(url): sends the link as the primary user, then
//     shows the confirmation. Without a known primary user the query runs
//     without impersonation: an empty id is refused by the execution service.
//   - showQrCode(url): pushes the QR page of the link.
//   Errors of the user service and of the query reach the caller, and no
//   confirmation is pushed then; none is pushed either once the activity went.
// - SendToPhonePromptControllerImpl, SendToPhoneQrControllerImpl and
//   SendToPhoneConfirmControllerImpl: the controllers of the three pages. The
//   confirmation closes itself 5 s after it was made.
//
// Every page is pushed translucent, with the timeout of the view below it;
// the confirmation and QR pages fade in quickly.
//
// Example:
//   auto helper = SendToPhoneHelper::create(activity, execution, users);
//   co_await helper->maybeSendUrlToPhone("https://example.org/page");
#pragma once

#include <memory>
#include <string>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/activities/activity/activity_view_proxy.h"
#include "dockui/framework/disposable.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/send_to_phone.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/user/user_service.ferrane.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::browser::send_to_phone {

namespace bw = ::orrindale::ferrane::tidelantern::system::browser_window;
using SendToPhoneModel = bw::SendToPhoneModel;
using SendToPhoneViewProxy = activities::activity::ActivityViewProxy<SendToPhoneModel>;
using UserProfile = ::orrindale::api::client_op::ui::SetUserProfileArgs::UserProfile;
using ExecutionClient = ::orrindale::ferrane::tidelantern::system::services::liborrindale::OrrindaleExecutionServiceClient;
using UserServiceClient = ::orrindale::ferrane::tidelantern::system::services::user::UserServiceClient;

inline constexpr char kSendToPhoneLogger[] = "send_to_phone_helper";
inline constexpr toolkit::Duration kConfirmationDuration = std::chrono::seconds(5);

// The model of `url` for `profile`: its name and picture only where it has them.
SendToPhoneModel buildSendToPhoneModel(const std::string& url, const UserProfile& profile);

class SendToPhoneHelper final : public ferrane::LifecycleHost, public std::enable_shared_from_this<SendToPhoneHelper> {
 public:
  // Subscribes to the authenticated users, as the owner of the subscription.
  static std::shared_ptr<SendToPhoneHelper> create(std::shared_ptr<activities::activity::ActivityProxy> activity,
                                                   ExecutionClient execution, UserServiceClient users);

  [[nodiscard]] toolkit::Future<void> maybeSendUrlToPhone(std::string url);
  [[nodiscard]] toolkit::Future<void> sendToPhone(SendToPhoneModel model, bool shouldOnlyUpdateDisplay = false);
  [[nodiscard]] toolkit::Future<void> sendToPrimaryUserPhone(std::string url);
  [[nodiscard]] toolkit::Future<void> showQrCode(std::string url);

  // The first authenticated user's obfuscated id; empty until one is known.
  const std::string& primaryUserId() const { return primaryUserId_; }

  SendToPhoneHelper(std::shared_ptr<activities::activity::ActivityProxy> activity, ExecutionClient execution,
                    UserServiceClient users);

 private:
  static toolkit::Future<void> MaybeSend(std::shared_ptr<SendToPhoneHelper> self, std::string url);
  static toolkit::Future<void> Send(std::shared_ptr<SendToPhoneHelper> self, SendToPhoneModel model,
                                    bool shouldOnlyUpdateDisplay);
  static toolkit::Future<void> SendAsPrimaryUser(std::shared_ptr<SendToPhoneHelper> self, std::string url);
  static toolkit::Future<void> PushConfirmation(std::shared_ptr<SendToPhoneHelper> self, SendToPhoneModel model);
  [[nodiscard]] toolkit::Future<UserProfile> primaryUserProfile();
  [[nodiscard]] toolkit::Future<void> executeSend(const std::string& url, const std::string& impersonatedId);
  void updatePrimaryUser(const ::orrindale::ferrane::tidelantern::system::services::user::Users& users);

  std::shared_ptr<activities::activity::ActivityProxy> activity_;
  ExecutionClient execution_;
  UserServiceClient users_;
  std::string primaryUserId_;
};

class SendToPhonePromptControllerImpl final : public ferrane::LifecycleHost,
                                              public bw::SendToPhonePromptController,
                                              public std::enable_shared_from_this<SendToPhonePromptControllerImpl> {
 public:
  // Sets the view's model to a copy of `model`.
  SendToPhonePromptControllerImpl(std::shared_ptr<SendToPhoneViewProxy> view, std::shared_ptr<SendToPhoneHelper> helper,
                                  const SendToPhoneModel& model);

  // Fades the prompt out, sends the link of the shown model (or only shows
  // the confirmation) and closes the prompt; a failed send leaves it open.
  toolkit::Future<void> sendUrlToPhone(ferrane::CalleeContext& context,
                                       ferrane::Ref<bw::SendUrlToPhoneRequest> request) override;
  // Fades the prompt out, shows the QR page of the shown link and closes.
  toolkit::Future<void> showQrCode(ferrane::CalleeContext& context) override;
  toolkit::Future<void> close(ferrane::CalleeContext& context) override;

  const std::shared_ptr<SendToPhoneViewProxy>& view() const { return view_; }

 private:
  std::shared_ptr<SendToPhoneViewProxy> view_;
  std::shared_ptr<SendToPhoneHelper> helper_;
};

class SendToPhoneQrControllerImpl final : public ferrane::LifecycleHost, public bw::SendToPhoneQrController {
 public:
  // Sets the url of the view's model.
  SendToPhoneQrControllerImpl(std::shared_ptr<SendToPhoneViewProxy> view, const std::string& url);
  toolkit::Future<void> close(ferrane::CalleeContext& context) override;
  const std::shared_ptr<SendToPhoneViewProxy>& view() const { return view_; }

 private:
  std::shared_ptr<SendToPhoneViewProxy> view_;
};

class SendToPhoneConfirmControllerImpl final : public ferrane::LifecycleHost {
 public:
  // Sets the view's model to a copy of `model` and starts the 5 s timer that
  // closes the page; disposing the controller cancels the timer.
  SendToPhoneConfirmControllerImpl(std::shared_ptr<SendToPhoneViewProxy> view, const SendToPhoneModel& model);
  const std::shared_ptr<SendToPhoneViewProxy>& view() const { return view_; }

 private:
  std::shared_ptr<SendToPhoneViewProxy> view_;
  toolkit::Timer timer_;
};

}  // namespace dockui::browser::send_to_phone
