/*
 * Sends a page's link to a phone as a user query and pushes the pages that go with it on the
 * browser activity. A request either sends at once or pushes a prompt, whose controller calls back
 * into the helper to send the link or show its QR code; sends end in a confirmation that closes
 * itself. The helper's one changing state is the primary user's id, which a subscription made in
 * create() keeps current and which the profile lookup and the impersonated send read. The public
 * methods hand a shared pointer to the helper to static coroutines, so it must be owned by a
 * shared_ptr before they are called.
 */
#include "dockui/browser/send_to_phone/send_to_phone_helper.h"

#include <functional>
#include <utility>

#include <google/protobuf/wrappers.pb.h>

#include "dockui/browser/send_to_phone/client_inputs.h"
#include "dockui/browser/send_to_phone/send_to_phone_views.view_types.ferrane.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::browser::send_to_phone {

namespace {

namespace activity = ::dockui::activities::activity;
namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace user = ::orrindale::ferrane::tidelantern::system::services::user;
using ::ferrane::Ref;

const toolkit::Logger& Log() { return toolkit::Logger::Get(kSendToPhoneLogger); }

// Pushed above the browser view: see-through, with the timeout of the view below.
Ref<activity::proto::ActivityViewAttributes> PageAttributes(bool fadeIn) {
  Ref<activity::proto::ActivityViewAttributes> attributes;
  attributes.mutate()->set_istranslucent(true);
  attributes.mutate()->set_timeoutoption(activity::proto::ActivityViewAttributes::INFER_TIMEOUT_FROM_PREVIOUS_VIEW);
  // Without fadeIn the add animation is left unset, as for the prompt; the QR and confirmation
  // pages ask for the fade.
  if (fadeIn) attributes.mutate()->set_addanimationbehavior(activity::proto::QUICK_FADE_IN);
  return attributes;
}

// Sets the page to fade out quickly when it goes.
toolkit::Future<activity::ActivityProxyResponse> FadeOutOnRemoval(SendToPhoneViewProxy& view) {
  // Set on request and not at push: the prompt's sendUrlToPhone and showQrCode wait for it before
  // they close the page, while close() does not ask for it.
  return view.setAttributes([](activity::proto::ActivityViewAttributes& attributes) {
    attributes.set_removeanimationbehavior(activity::proto::QUICK_FADE_OUT);
  });
}

// Disposes a page's view proxy, which closes the page; not awaited, since the
// disposal ends with the controller that asks for it.
void ClosePage(const std::shared_ptr<SendToPhoneViewProxy>& view) {
  // A failed disposal ends here as a warning, so callers such as close() still complete normally.
  view->dispose().detach(
      [](const toolkit::AsyncError& error) { Log().warning("Could not close the page: " + error.text()); });
}

}  // namespace

// Fields the profile lacks stay unset in the model and are not filled with empty values, so a
// reader can tell a missing name from a present one.
SendToPhoneModel buildSendToPhoneModel(const std::string& url, const UserProfile& profile) {
  SendToPhoneModel model;
  model.set_url(url);
  if (profile.has_name()) model.set_targetusername(profile.name());
  if (profile.has_profileimageurl()) *model.mutable_profileimage() = profile.profileimageurl();
  return model;
}

// Only stores its arguments. The subscription is made in create(), because it needs a shared_ptr
// to the helper, which does not exist yet during construction.
SendToPhoneHelper::SendToPhoneHelper(std::shared_ptr<activity::ActivityProxy> activity, ExecutionClient execution,
                                     UserServiceClient users)
    : activity_(std::move(activity)), execution_(std::move(execution)), users_(std::move(users)) {}

std::shared_ptr<SendToPhoneHelper> SendToPhoneHelper::create(std::shared_ptr<activity::ActivityProxy> activity,
                                                             ExecutionClient execution, UserServiceClient users) {
  auto helper = std::make_shared<SendToPhoneHelper>(std::move(activity), std::move(execution), std::move(users));
  // The callback holds the helper weakly: a strong pointer would keep the helper alive for as long
  // as the subscription holds the callback. A message that arrives after the helper is gone is
  // ignored.
  std::weak_ptr<SendToPhoneHelper> weak = helper;
  ferrane::OnMessage<user::Users> onUsers = [weak](const Ref<user::Users>& users) {
    if (auto self = weak.lock()) self->updatePrimaryUser(*users);
    return toolkit::MakeFuture();
  };
  // Not awaited, so the helper is returned before the first list of users may have arrived, and
  // primaryUserId_ can still be empty. If subscribing fails, the helper stays usable and only a
  // warning is logged.
  helper->users_.subscribeToAuthenticatedUsersChannel(std::move(onUsers), helper)
      .detach([](const toolkit::AsyncError& error) {
        Log().warning("Could not follow the authenticated users: " + error.text());
      });
  return helper;
}

void SendToPhoneHelper::updatePrimaryUser(const user::Users& users) {
  // An empty list clears an id known before. For example, the lists {a, b}, {b} and {} give "a",
  // "b" and "" in turn.
  primaryUserId_ = users.obfuscatedhollinid_size() > 0 ? users.obfuscatedhollinid(0) : std::string();
}

// Asks for the profile of whoever is primary at the time of the call; later changes to the id do
// not affect a request already made.
toolkit::Future<UserProfile> SendToPhoneHelper::primaryUserProfile() {
  Ref<google::protobuf::StringValue> id;
  id.mutate()->set_value(primaryUserId_);
  // Copies the message out of the Ref, so callers get a profile of their own that they can keep
  // across suspensions.
  return users_.getUserProfile(id).then([](const Ref<UserProfile>& profile) { return UserProfile(*profile); });
}

toolkit::Future<void> SendToPhoneHelper::executeSend(const std::string& url, const std::string& impersonatedId) {
  Ref<liborrindale::ExecuteUserQueryRequest> request;
  *request.mutate()->mutable_clientinput() = sendUrlToPhoneClientInput(url);
  // The plain send passes an empty id and so leaves the field unset; the send as the primary user
  // passes the id it read earlier.
  if (!impersonatedId.empty()) request.mutate()->set_impersonatedhollinid(impersonatedId);
  return execution_.executeUserQuery(request).then([](const auto&) {});
}

toolkit::Future<void> SendToPhoneHelper::maybeSendUrlToPhone(std::string url) {
  // MaybeSend is static and takes the helper as a shared pointer by value: its frame then keeps
  // the helper alive while suspended, even if the caller drops its own. The url is passed by value
  // for the same reason. Send and SendAsPrimaryUser are started in the same way.
  return MaybeSend(shared_from_this(), std::move(url));
}

toolkit::Future<void> SendToPhoneHelper::MaybeSend(std::shared_ptr<SendToPhoneHelper> self, std::string url) {
  toolkit::Future<Ref<user::UserSession>> current = self->users_.getCurrentUser();
  const Ref<user::UserSession> session = co_await current;
  // A session with an id counts as an identified speaker. The prompt is skipped, and sendToPhone
  // runs with its default flag, so the link is really sent before the confirmation.
  if (!session->userprofile().obfuscatedid().empty()) {
    toolkit::Future<void> sent = self->sendToPhone(buildSendToPhoneModel(url, session->userprofile()));
    co_await sent;
    co_return;
  }
  toolkit::Future<UserProfile> primary = self->primaryUserProfile();
  const UserProfile profile = co_await primary;
  const SendToPhoneModel model = buildSendToPhoneModel(url, profile);
  // The controller made here holds the helper strongly, so the helper outlives this coroutine for
  // as long as the prompt's controller exists.
  std::function<std::shared_ptr<SendToPhonePromptControllerImpl>(std::shared_ptr<SendToPhoneViewProxy>)> build =
      [self, model](std::shared_ptr<SendToPhoneViewProxy> view) {
        return std::make_shared<SendToPhonePromptControllerImpl>(std::move(view), self, model);
      };
  toolkit::Future<std::shared_ptr<SendToPhonePromptControllerImpl>> pushed =
      self->activity_->pushView<SendToPhoneModel, SendToPhonePromptControllerImpl>(sendToPhonePromptViewDescriptor,
                                                                                  build, PageAttributes(false));
  // Nothing has been sent when this completes; that is left to the controller's sendUrlToPhone.
  co_await pushed;
}

toolkit::Future<void> SendToPhoneHelper::sendToPhone(SendToPhoneModel model, bool shouldOnlyUpdateDisplay) {
  return Send(shared_from_this(), std::move(model), shouldOnlyUpdateDisplay);
}

toolkit::Future<void> SendToPhoneHelper::Send(std::shared_ptr<SendToPhoneHelper> self, SendToPhoneModel model,
                                              bool shouldOnlyUpdateDisplay) {
  // The query is awaited before the page is pushed, so the confirmation does not appear ahead of
  // the result. With the flag set, the query is skipped and the same confirmation is shown.
  if (!shouldOnlyUpdateDisplay) {
    toolkit::Future<void> sent = self->executeSend(model.url(), std::string());
    co_await sent;
  }
  toolkit::Future<void> shown = PushConfirmation(self, std::move(model));
  co_await shown;
}

toolkit::Future<void> SendToPhoneHelper::sendToPrimaryUserPhone(std::string url) {
  return SendAsPrimaryUser(shared_from_this(), std::move(url));
}

toolkit::Future<void> SendToPhoneHelper::SendAsPrimaryUser(std::shared_ptr<SendToPhoneHelper> self, std::string url) {
  // The id is read where the profile is asked for, as the query uses it.
  const std::string primaryId = self->primaryUserId_;
  toolkit::Future<UserProfile> primary = self->primaryUserProfile();
  const UserProfile profile = co_await primary;
  SendToPhoneModel model = buildSendToPhoneModel(url, profile);
  // Uses the copy and not the member, which the subscription may have changed while the profile
  // was awaited. If "a" was primary at the start and "b" is now, the query still runs as "a",
  // whose name the confirmation shows.
  toolkit::Future<void> sent = self->executeSend(model.url(), primaryId);
  co_await sent;
  toolkit::Future<void> shown = PushConfirmation(self, std::move(model));
  co_await shown;
}

toolkit::Future<void> SendToPhoneHelper::showQrCode(std::string url) {
  std::function<std::shared_ptr<SendToPhoneQrControllerImpl>(std::shared_ptr<SendToPhoneViewProxy>)> build =
      [url](std::shared_ptr<SendToPhoneViewProxy> view) {
        return std::make_shared<SendToPhoneQrControllerImpl>(std::move(view), url);
      };
  return activity_
      ->pushView<SendToPhoneModel, SendToPhoneQrControllerImpl>(sendToPhoneQrViewDescriptor, build,
                                                               PageAttributes(true))
      .then([](const auto&) {});
}

toolkit::Future<void> SendToPhoneHelper::PushConfirmation(std::shared_ptr<SendToPhoneHelper> self,
                                                          SendToPhoneModel model) {
  // The activity can be disposed while the query or the profile is awaited, so this is checked
  // right before the push. It ends normally and not with an error, as a missing page does not undo
  // a link already sent.
  if (self->activity_->isDisposed()) {
    Log().info("The browser activity is gone; no confirmation is shown.");
    co_return;
  }
  std::function<std::shared_ptr<SendToPhoneConfirmControllerImpl>(std::shared_ptr<SendToPhoneViewProxy>)> build =
      [model](std::shared_ptr<SendToPhoneViewProxy> view) {
        return std::make_shared<SendToPhoneConfirmControllerImpl>(std::move(view), model);
      };
  toolkit::Future<std::shared_ptr<SendToPhoneConfirmControllerImpl>> pushed =
      self->activity_->pushView<SendToPhoneModel, SendToPhoneConfirmControllerImpl>(sendToPhoneConfirmViewDescriptor,
                                                                                   build, PageAttributes(true));
  co_await pushed;
}

SendToPhonePromptControllerImpl::SendToPhonePromptControllerImpl(std::shared_ptr<SendToPhoneViewProxy> view,
                                                                 std::shared_ptr<SendToPhoneHelper> helper,
                                                                 const SendToPhoneModel& model)
    : view_(std::move(view)), helper_(std::move(helper)) {
  // The lambda holds its own copy of the model, so the update does not depend on the constructor's
  // reference staying valid.
  view_->setModel([model](SendToPhoneModel& shown) { shown = model; }).detach();
}

toolkit::Future<void> SendToPhonePromptControllerImpl::sendUrlToPhone(ferrane::CalleeContext&,
                                                                      Ref<bw::SendUrlToPhoneRequest> request) {
  // Keeps the controller, and with it the view and the helper, alive across the awaits below.
  auto self = shared_from_this();
  toolkit::Future<activity::ActivityProxyResponse> faded = FadeOutOnRemoval(*self->view_);
  // The removal animation must be in place before the page is disposed at the end, or the prompt
  // would go without its fade.
  co_await faded;
  toolkit::Future<void> sent =
      self->helper_->sendToPhone(SendToPhoneModel(*self->view_->model()), request->shouldonlyupdatedisplay());
  co_await sent;
  ClosePage(self->view_);
}

toolkit::Future<void> SendToPhonePromptControllerImpl::showQrCode(ferrane::CalleeContext&) {
  auto self = shared_from_this();
  toolkit::Future<activity::ActivityProxyResponse> faded = FadeOutOnRemoval(*self->view_);
  co_await faded;
  // Only the url is passed on; the QR page's model has no name or picture. As in sendUrlToPhone,
  // the new page is pushed before the prompt goes.
  toolkit::Future<void> shown = self->helper_->showQrCode(self->view_->model()->url());
  co_await shown;
  ClosePage(self->view_);
}

toolkit::Future<void> SendToPhonePromptControllerImpl::close(ferrane::CalleeContext&) {
  // Returns a completed future without waiting for the disposal, which also ends this controller.
  ClosePage(view_);
  return toolkit::MakeFuture();
}

SendToPhoneQrControllerImpl::SendToPhoneQrControllerImpl(std::shared_ptr<SendToPhoneViewProxy> view,
                                                         const std::string& url)
    : view_(std::move(view)) {
  // Changes just the url and leaves the model's other fields as they are, unlike the prompt and
  // the confirmation, which replace the whole model.
  view_->setModel([url](SendToPhoneModel& shown) { shown.set_url(url); }).detach();
}

toolkit::Future<void> SendToPhoneQrControllerImpl::close(ferrane::CalleeContext&) {
  ClosePage(view_);
  return toolkit::MakeFuture();
}

SendToPhoneConfirmControllerImpl::SendToPhoneConfirmControllerImpl(std::shared_ptr<SendToPhoneViewProxy> view,
                                                                   const SendToPhoneModel& model)
    : view_(std::move(view)) {
  view_->setModel([model](SendToPhoneModel& shown) { shown = model; }).detach();
  // The timer holds the view weakly, so a pending timer does not keep a page alive; if the view is
  // gone when the time is up, nothing happens.
  std::weak_ptr<SendToPhoneViewProxy> weakView = view_;
  timer_ = toolkit::Timer::Run(kConfirmationDuration, [weakView] {
    if (auto view = weakView.lock()) ClosePage(view);
  });
  // The dispose callback gets its own copy of the timer handle and so needs no pointer back to the
  // controller. Cancelling there keeps the timer from closing a page whose controller has already
  // been disposed.
  toolkit::Timer timer = timer_;
  addDisposeCallback([timer]() mutable { timer.cancel(); });
}

}  // namespace dockui::browser::send_to_phone
