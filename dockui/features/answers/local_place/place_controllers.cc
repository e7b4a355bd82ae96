/*
 * Moves data from the agent's model notifiers into the views and carries what the views report
 * back to the agent. Three of the controllers follow one path: the constructor adds a listener to
 * a notifier, copies the current value once, and copies again on each notification. Requests from
 * a view are answered with a finished future while the work they started runs on by itself. The
 * listeners capture a raw `this`, so the dispose callbacks that remove them must run before the
 * controller is destroyed. The web page controller has no notifier: a coroutine fills its model
 * once, and the future of that coroutine tells when the page is set up.
 */
#include "dockui/features/answers/local_place/place_controllers.h"

#include <utility>

#include "dockui/features/answers/local_place/map_page.h"
#include "dockui/presenter/utils/utils.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::answers::local_place {

namespace {

namespace activity_proto = ::orrindale::ferrane::tidelantern::system::activity;

// What a controller call only starts: its failure does not reach the view; it
// is logged.
void Start(toolkit::Future<void> work) {
  // The callback captures nothing, so it can still run after the controller that started the work
  // is gone. Success passes silently.
  work.onComplete([](const toolkit::Future<void>& done) {
    if (done.hasError()) toolkit::Logger::Get(kPlaceAgentLogger).warning("A place request failed: " + done.error().text());
  });
}

// Adds behind the entries `to` already holds and keeps their order: 2 entries in `to` and 3 in
// `from` give 5, with the 3 from `from` last.
void AppendMetadata(const lp::SlideshowModel& from, lp::SlideshowModel& to) {
  for (const auto& metadata : from.metadatas()) *to.add_metadatas() = metadata;
}

}  // namespace

// --- PlaceListViewControllerImpl

PlaceListViewControllerImpl::PlaceListViewControllerImpl(std::shared_ptr<PlaceListViewProxy> view,
                                                         std::shared_ptr<ListModel> list, OnSelected onSelected,
                                                         OnContributionPolicy onContributionPolicy)
    : view_(std::move(view)),
      list_(std::move(list)),
      onSelected_(std::move(onSelected)),
      onContributionPolicy_(std::move(onContributionPolicy)) {
  // The callback is stored in the view itself, so a strong pointer in it would make the view own
  // itself and never be freed.
  std::weak_ptr<PlaceListViewProxy> weakView = view_;
  view_->setScreenNavigationCallback([weakView](activities::activity::ScreenNavigationControl control) {
    // The inner lambda is a coroutine and takes its data as parameters, which are copied into the
    // coroutine frame. Captures would live in the temporary lambda object, which is gone once the
    // call first suspends.
    return [](std::weak_ptr<PlaceListViewProxy> weak,
              activities::activity::ScreenNavigationControl control) -> toolkit::Future<bool> {
      // The locked pointer stays in the coroutine frame, so the view outlives the waits below. If
      // it is already gone, the control is reported as not handled.
      auto view = weak.lock();
      if (view == nullptr) co_return false;
      toolkit::Future<std::shared_ptr<lp::PlaceListCommandsClient>> commandsFuture = view->commandsClient();
      std::shared_ptr<lp::PlaceListCommandsClient> commands = co_await commandsFuture;
      // Holds the commands client by value, because the two callbacks below are copies that run on
      // their own. The empty reply is dropped to turn the answer into a Future<void>.
      auto scroll = [commands](bool right) -> toolkit::Future<void> {
        auto answer = right ? commands->scrollRight() : commands->scrollLeft();
        return answer.then([](const ferrane::Ref<google::protobuf::Empty>&) {});
      };
      toolkit::Future<bool> handled = presenter::handleCarouselNavigation(
          control, /*backScrollsCarousel=*/false, [scroll] { return scroll(false); }, [scroll] { return scroll(true); });
      co_return co_await handled;
    }(weakView, control);
  });
  listener_ = toolkit::MakeListener([this] { copyModelToView(); });
  list_->addListener(listener_);
  // Captures the notifier and the listener rather than `this`, so the removal needs none of the
  // controller's members.
  addDisposeCallback([list = list_, listener = listener_] { list->removeListener(listener); });
  // The notifier tells listeners about differing new values, so the list it already holds has to
  // be copied here or the view would wait for the next change.
  copyModelToView();
}

void PlaceListViewControllerImpl::copyModelToView() {
  // The lambda below holds this frozen value, so the answer type and the items come from the same
  // list even if the notifier gets a new one before the lambda runs.
  ferrane::Ref<ShowLocalPlaceListArgs> list = list_->value();
  view_->setModel([list](ShowLocalPlaceListArgs& model) {
    model.set_answertype(list->answertype());
    // Clearing first makes the copy a replacement: with 5 items in the model and 4 in the new
    // list, the view ends up with 4, not 9.
    model.clear_items();
    for (const auto& item : list->items()) *model.add_items() = item;
  }).detach();
  view_->setAttributes([](activity_proto::ActivityViewAttributes& attributes) {
    // Going through the mutable accessor leaves this field present but empty, which is not the
    // same as an unset field.
    attributes.mutable_pumicedisplaycontextparams()->Clear();
    attributes.mutable_orrindaleinteractionoption()->mutable_ttsplayingbehavior()->set_allowtapontarget(true);
  }).detach();
}

toolkit::Future<void> PlaceListViewControllerImpl::onPlaceSelected(ferrane::CalleeContext&,
                                                                  ferrane::Ref<lp::PlaceItemModel> item) {
  // The item is passed by value, so the started work does not depend on the caller's reference.
  // The callback is called without a check and must not be empty.
  Start(onSelected_(*item));
  return toolkit::MakeFuture();
}

toolkit::Future<void> PlaceListViewControllerImpl::onViewContributionPolicy(ferrane::CalleeContext&) {
  Start(onContributionPolicy_());
  return toolkit::MakeFuture();
}

// --- PlaceDetailViewControllerImpl

PlaceDetailViewControllerImpl::PlaceDetailViewControllerImpl(std::shared_ptr<SlideshowViewProxy> view,
                                                             std::shared_ptr<DetailModel> detail,
                                                             std::weak_ptr<PlaceDetailActions> agent, OnBack onBack)
    : limited_(view), view_(std::move(view)), detail_(std::move(detail)), agent_(std::move(agent)),
      onBack_(std::move(onBack)) {
  // `limited_` is declared before `view_` and so is initialized first, while `view` still holds
  // the pointer. With the two members declared the other way round, it would be built from a
  // moved-from, null pointer.
  interactiveElementExecuted_ = false;
  if (onBack_) {
    // A copy of the callback is captured instead of `this`, so the view's callback does not depend
    // on the controller's lifetime. Without a back callback, no navigation callback is set at all.
    OnBack back = onBack_;
    // BACK also starts the agent's back handling; the framework still closes the view.
    view_->setScreenNavigationCallback([back](activities::activity::ScreenNavigationControl control) {
      if (control == ::orrindale::api::client_op::ScreenNavigationArgs::BACK) Start(back());
      return toolkit::MakeFuture(false);
    });
  }
  // Other lifecycle states leave the flag as it is; hiding the view alone does not allow another
  // element to run.
  stateListener_ = toolkit::MakeListener([this] {
    if (view_->viewLifecycle().value() == activity_proto::ActivityViewState::SHOWN) interactiveElementExecuted_ = false;
  });
  view_->viewLifecycle().addListener(stateListener_);
  modelListener_ = toolkit::MakeListener([this] { copyModelToView(); });
  detail_->addListener(modelListener_);
  // Two listeners sit on two different objects, and both must go: either one left behind would
  // call into a destroyed controller. The captured pointers keep the view and the notifier alive
  // until then.
  addDisposeCallback([view = view_, detail = detail_, state = stateListener_, model = modelListener_] {
    view->viewLifecycle().removeListener(state);
    detail->removeListener(model);
  });
  copyModelToView();
}

// Runs for values set with setValue(). A value put in with replaceSilently() does not trigger it
// and reaches the view with the next copy.
void PlaceDetailViewControllerImpl::copyModelToView() {
  ferrane::Ref<lp::SlideshowModel> detail = detail_->value();
  view_->setModel([detail](lp::SlideshowModel& model) {
    *model.mutable_place() = detail->place();
    model.set_firstshownimageindex(detail->firstshownimageindex());
    model.set_herourl(detail->herourl());
    AppendMetadata(*detail, model);
  }).detach();
  // The client operation context belongs to the view's attributes, not its model, so it needs a
  // second update. Neither update is awaited.
  view_->setAttributes([detail](activity_proto::ActivityViewAttributes& attributes) {
    *attributes.mutable_clientopcontext() = detail->clientopcontext();
  }).detach();
}

toolkit::Future<void> PlaceDetailViewControllerImpl::showImmersiveImages(ferrane::CalleeContext&,
                                                                        ferrane::Ref<ShowLocalPlaceArgs> place) {
  // The agent is held only weakly. If it is gone, the request is dropped and the view still gets a
  // normal answer; the same holds for the other requests below.
  if (auto agent = this->agent()) Start(agent->showImmersiveImages(*place));
  return toolkit::MakeFuture();
}

toolkit::Future<void> PlaceDetailViewControllerImpl::showImmersiveMap(ferrane::CalleeContext&,
                                                                     ferrane::Ref<ShowLocalPlaceArgs> place) {
  if (auto agent = this->agent()) Start(agent->showImmersiveMap(*place));
  return toolkit::MakeFuture();
}

toolkit::Future<void> PlaceDetailViewControllerImpl::showImmersiveStreetView(ferrane::CalleeContext&,
                                                                            ferrane::Ref<ShowLocalPlaceArgs> place) {
  if (auto agent = this->agent()) Start(agent->showImmersiveStreetView(*place));
  return toolkit::MakeFuture();
}

toolkit::Future<void> PlaceDetailViewControllerImpl::onViewContributionPolicy(ferrane::CalleeContext&) {
  if (auto agent = this->agent()) Start(agent->onViewContributionPolicy());
  return toolkit::MakeFuture();
}

toolkit::Future<void> PlaceDetailViewControllerImpl::onDisplayedImageChange(
    ferrane::CalleeContext&, ferrane::Ref<google::protobuf::Int32Value> index) {
  // This agent call returns nothing to wait for, so it runs to its end before the view is
  // answered.
  if (auto agent = this->agent()) agent->onDisplayedImageChange(index->value());
  return toolkit::MakeFuture();
}

toolkit::Future<void> PlaceDetailViewControllerImpl::executeInteractiveElement(ferrane::CalleeContext&,
                                                                              ferrane::Ref<InteractiveElement> element) {
  if (interactiveElementExecuted_) return toolkit::MakeFuture();
  // Set before the work starts, so a quick second tap already finds it. A failed action does not
  // reset it: of tap, tap, SHOWN, tap, the first and the last run, whatever the first one's
  // outcome.
  interactiveElementExecuted_ = true;
  if (auto agent = this->agent()) Start(agent->executeInteractiveElement(*element));
  return toolkit::MakeFuture();
}

// --- ImmersiveImageViewControllerImpl

ImmersiveImageViewControllerImpl::ImmersiveImageViewControllerImpl(std::shared_ptr<SlideshowViewProxy> view,
                                                                   std::shared_ptr<DetailModel> detail,
                                                                   OnDisplayedImageChange onDisplayedImageChange)
    : limited_(view), view_(std::move(view)), detail_(std::move(detail)),
      onDisplayedImageChange_(std::move(onDisplayedImageChange)) {
  listener_ = toolkit::MakeListener([this] { copyModelToView(); });
  detail_->addListener(listener_);
  addDisposeCallback([detail = detail_, listener = listener_] { detail->removeListener(listener); });
  copyModelToView();
}

// Unlike the detail view's copy, this one leaves out the hero URL and the client operation
// context.
void ImmersiveImageViewControllerImpl::copyModelToView() {
  ferrane::Ref<lp::SlideshowModel> detail = detail_->value();
  view_->setModel([detail](lp::SlideshowModel& model) {
    *model.mutable_place() = detail->place();
    model.set_firstshownimageindex(detail->firstshownimageindex());
    AppendMetadata(*detail, model);
  }).detach();
}

toolkit::Future<void> ImmersiveImageViewControllerImpl::onDisplayedImageChange(
    ferrane::CalleeContext&, ferrane::Ref<google::protobuf::Int32Value> index) {
  // The callback is optional; without one, the index is ignored.
  if (onDisplayedImageChange_) onDisplayedImageChange_(index->value());
  return toolkit::MakeFuture();
}

// --- HtmlViewControllerImpl

HtmlViewControllerImpl::HtmlViewControllerImpl(std::shared_ptr<HtmlViewProxy> view,
                                               visualelements::VisualElementType type)
    : limited_(view), view_(std::move(view)), type_(std::move(type)) {}

std::shared_ptr<HtmlViewControllerImpl> HtmlViewControllerImpl::create(std::shared_ptr<HtmlViewProxy> view,
                                                                       TrustedWebViewMaker webViews,
                                                                       visualelements::VisualElementType type,
                                                                       std::string body, std::string fontHost) {
  auto controller = std::make_shared<HtmlViewControllerImpl>(std::move(view), std::move(type));
  // Set-up starts here and not in the constructor because the coroutine needs a shared_ptr to the
  // controller. It holds that pointer by value, which keeps the controller alive until the set-up
  // ends or fails.
  controller->ready_ = InitWebView(controller, std::move(webViews), FullHtml(body, fontHost));
  return controller;
}

toolkit::Future<void> HtmlViewControllerImpl::InitWebView(std::shared_ptr<HtmlViewControllerImpl> self,
                                                          TrustedWebViewMaker webViews, std::string html) {
  ferrane::Ref<ferrane::web_view::wv::WebViewSettings> settings;
  settings.mutate()->set_enablejavascript(true);
  settings.mutate()->set_incognitomode(true);
  settings.freeze();
  toolkit::Future<std::shared_ptr<ferrane::web_view::WebViewProxy>> made = webViews(settings);
  // webView() is null until this completes. If making the web view fails, the error ends the
  // set-up through ready() and the view's model stays untouched.
  self->webView_ = co_await made;
  // The web view goes with the page's controller.
  self->addChildDisposable(self->webView_);

  ferrane::Ref<ferrane::web_view::wv::WebContent> content;
  content.mutate()->set_sourcehtml(std::move(html));
  content.freeze();
  // The load is only started here and awaited last, so the view gets the web view's handle without
  // waiting for the page to finish loading.
  toolkit::Future<ferrane::Ref<ferrane::web_view::wv::LoadContentResponse>> loaded = self->webView_->loadContent(content);

  ferrane::client::portals::ViewHandle handle = *self->webView_->viewHandle();
  const int id = self->type_.id();
  std::optional<visualelements::VisualElementType::Config> config;
  // The types of this system carry an empty configuration, without the name
  // the tag's schema requires: such a tag could not be sent to the view.
  if (const auto* typeConfig = self->type_.configuration(); typeConfig != nullptr && typeConfig->IsInitialized()) {
    config = *typeConfig;
  }
  // The lambda works on copies of the handle, id and configuration and does not touch the
  // controller. Without a usable configuration, the tag carries the id alone.
  toolkit::Future<activities::activity::ActivityProxyResponse> updated =
      self->view_->setModel([handle, id, config](lp::HtmlModel& model) {
        *model.mutable_webviewhandle() = handle;
        model.mutable_visualelementtag()->set_id(id);
        if (config) *model.mutable_visualelementtag()->mutable_config() = *config;
      });
  // The model update is awaited first, so if both fail, ready() reports the update's error and the
  // load's result is not looked at.
  co_await updated;
  co_await loaded;
}

}  // namespace dockui::features::answers::local_place
