/*
 * Keeps the entity, list and property answer views in step with their models and answers the calls
 * those views send back. A model change runs a listener that copies the model's fields into the
 * view. For entity and property answers, incoming shelves become child views whose handles are
 * written into the model and copied on from there, and theme messages and image palettes set the
 * shelf theme and suggestion colours. Controllers are made through create(), since the wiring
 * needs a shared_ptr that already owns the object. Callbacks hold the controller weakly and do
 * nothing useful once it is gone.
 */
#include "dockui/features/answers/knowledge_answers/knowledge_controllers.h"

#include <utility>

#include "dockui/features/answers/answer_shelves/shelf_views.h"
#include "dockui/features/answers/local_place/map_page.h"
#include "dockui/presenter/utils/utils.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::answers::knowledge_answers {

namespace {

using ferrane::Ref;
using ::orrindale::api::client_op::ui::ShowShelvesArgs;
namespace activity_proto = ::orrindale::ferrane::tidelantern::system::activity;
namespace browser_window = ::orrindale::ferrane::tidelantern::system::browser_window;

const toolkit::Logger& Log() { return toolkit::Logger::Get("knowledge_controllers"); }

void Warn(const std::string& what, const toolkit::AsyncError& error) { Log().warning(what + ": " + error.text()); }

// For detach(): a failure to open a subscription the controller owns is logged.
auto WarnCouldNotFollow(std::string what) {
  // The text is moved into the handler because a subscription can fail long after the caller's
  // string has gone.
  return [what = std::move(what)](const toolkit::AsyncError& error) { Warn("Could not follow " + what, error); };
}

void SetShelfTheme(const ShelfViews& views, zi::ThemeKey key) {
  // The calls are not awaited, so a shelf that fails to take the theme is logged and does not hold
  // up the others.
  for (const auto& view : views) {
    view->setTheme(key).detach([](const toolkit::AsyncError& error) { Warn("A shelf did not take its theme", error); });
  }
}

// The handles of `views` in order, for the models' zemblaViewHandles.
template <class M>
Ref<M> WithShelfHandles(const Ref<M>& model, const ShelfViews& views) {
  // Works on a copy, so whoever still holds the old message sees it unchanged.
  Ref<M> next;
  *next.mutate() = *model;
  // The copy brings the old handles along. Without the clear, two new shelves replacing three
  // would leave five handles, three of them for views about to be released.
  next.mutate()->clear_zemblaviewhandles();
  for (const auto& view : views) *next.mutate()->add_zemblaviewhandles() = *view->viewHandle();
  next.freeze();
  return next;
}

void SetSuggestionColors(activity_proto::ActivityViewAttributes& attributes, uint32_t background, uint32_t stroke,
                         uint32_t text) {
  attributes.set_suggestionsenabled(true);
  auto* color = attributes.mutable_suggestioncolor();
  color->set_backgroundcolor(background);
  color->set_strokecolor(stroke);
  color->set_textcolor(text);
}

// Turns a response into a plain completion for callers that return Future<void>. The future is
// taken by value so that it lives in the coroutine frame while it is awaited.
toolkit::Future<void> Applied(toolkit::Future<activities::activity::ActivityProxyResponse> response) {
  co_await response;
}

std::optional<local_place::MapLocation> LocationOf(
    bool present, const ::orrindale::api::client_op::ui::ShowLocalPlaceArgs::LocationCoordinates& c) {
  // An absent coordinate must stay absent: an unset message reads as latitude 0, longitude 0,
  // which is a real place on the map.
  if (!present) return std::nullopt;
  return local_place::MapLocation{.latitude = c.latitude(), .longitude = c.longitude()};
}

// One search-UI-kit view per shelf, owned by `host`.
toolkit::Future<ShelfViews> CreateShelves(const ShelfServices& services, std::shared_ptr<ferrane::LifecycleHost> host,
                                          const std::shared_ptr<activities::activity::ActivityProxy>& activity,
                                          presenter::CardViewProxy view, const ShowShelvesArgs& args) {
  std::vector<::orrindale::api::client_op::ui::Shelf> shelves(args.shelves().begin(), args.shelves().end());
  return answer_shelves::AnswerShelvesHelpers::createShelfViews(std::move(shelves), services.viewFactory,
                                                                services.commandsFactory, std::move(host),
                                                                ActivityHandleOf(activity), std::move(view));
}

// Sends "ScrollRight" or "ScrollLeft" once the view's commands are there.
toolkit::Future<void> ScrollList(toolkit::Future<std::shared_ptr<ka::KnowledgeListCommandsClient>> commands,
                                 bool right) {
  std::shared_ptr<ka::KnowledgeListCommandsClient> client = co_await commands;
  // No client means there is nothing to scroll, and the key press ends without an error.
  if (client == nullptr) co_return;
  auto sent = right ? client->scrollRight() : client->scrollLeft();
  co_await sent;
}

}  // namespace

namespace internal {

// Shared by the entity and property answer controllers. It creates the new shelf views, and only
// when all of that has succeeded swaps them in, themes them, stores their handles in the model,
// copies the model to the view and releases the old set. The strong `self` keeps the controller
// alive across the await.
template <class Controller>
toolkit::Future<void> ShowShelvesOn(std::shared_ptr<Controller> self, Ref<ShowShelvesArgs> args) {
  // Each set of shelves lives under a host of its own: the set it replaces
  // (views, commands and their speech subscriptions) goes once the answer
  // shows the new one, not when the answer closes.
  auto host = std::make_shared<ferrane::DefaultLifecycleHost>();
  // Attached before creation starts, so that closing the answer while the shelves are still being
  // made also releases what exists by then.
  self->addChildDisposable(host);
  auto created = CreateShelves(self->parts_.shelves, host, self->parts_.activity, self->parts_.view, *args);
  // Awaiting the outcome rather than the value lets the failed set's host be disposed before the
  // error is passed on to the caller.
  toolkit::Outcome<ShelfViews> outcome = co_await created.outcome();
  if (!outcome.ok()) {
    // What was made of the failed set goes at once; the shown set stays.
    host->dispose().detach([](const toolkit::AsyncError& error) { Warn("Failed shelves were not released", error); });
    outcome.error().rethrow();
  }
  // The old host is only taken out here and is disposed at the end. Disposing it now would take
  // away views whose handles the answer still shows.
  std::shared_ptr<ferrane::DefaultLifecycleHost> replaced = std::exchange(self->shelfHost_, host);
  self->shelfViews_ = outcome.value();
  // New views have not seen earlier theme or image messages, so the current choice is applied to
  // them here.
  self->updateShelfTheme();
  // The model is replaced silently and then copied once by hand. A notifying replacement would run
  // the model listener as well and send the same content twice.
  self->parts_.model->replaceWithoutNotifying(WithShelfHandles(self->parts_.model->value(), self->shelfViews_));
  self->copyModelToView();
  if (replaced != nullptr) {
    replaced->dispose().detach([](const toolkit::AsyncError& error) { Warn("Replaced shelves were not released", error); });
  }
}

}  // namespace internal

// Gives an empty Ref when `activity` is null or is not an ActivityProxyImpl, since the cast yields
// null in both cases.
Ref<activity_proto::ActivityServiceHandle> ActivityHandleOf(
    const std::shared_ptr<activities::activity::ActivityProxy>& activity) {
  auto impl = std::dynamic_pointer_cast<activities::activity::ActivityProxyImpl>(activity);
  if (impl == nullptr) return Ref<activity_proto::ActivityServiceHandle>();
  return impl->handle();
}

// ------------------------------------------------------------------ entity

KnowledgeEntityViewControllerImpl::KnowledgeEntityViewControllerImpl(Parts parts)
    : parts_(std::move(parts)), limited_(parts_.view) {}

// Construction and start() are separate steps because weak_from_this() and shared_from_this() work
// only after make_shared has returned.
std::shared_ptr<KnowledgeEntityViewControllerImpl> KnowledgeEntityViewControllerImpl::create(Parts parts) {
  auto controller = std::make_shared<KnowledgeEntityViewControllerImpl>(std::move(parts));
  controller->start();
  return controller;
}

void KnowledgeEntityViewControllerImpl::start() {
  std::weak_ptr<KnowledgeEntityViewControllerImpl> weak = weak_from_this();
  // Stands in until the first theme message arrives, so an image that comes earlier gets the light
  // stroke and text colours.
  themeModeFromSystem_.set_mode(theme::TLThemeMode::LIGHT_THEME);
  ferrane::OnMessage<theme::TLThemeMode> onMode = [weak](const Ref<theme::TLThemeMode>& mode) {
    if (auto self = weak.lock()) {
      self->themeModeFromSystem_ = *mode;
      self->updateShelfTheme();
    }
    return toolkit::MakeFuture();
  };
  // The controller passes itself as the owner of the subscription, while the handler keeps a weak
  // pointer, so the handler itself does not keep the controller alive.
  parts_.shelves.themeMode.subscribeToThemeModeChannel(std::move(onMode), shared_from_this())
      .detach(WarnCouldNotFollow("the theme mode"));
  // Kept in a member because removeListener() needs the same listener object that was added.
  modelListener_ = toolkit::MakeListener([weak] {
    if (auto self = weak.lock()) self->copyModelToView();
  });
  parts_.model->addListener(modelListener_);
  // Closing the entity view also lets the list take selections again, through the callback in
  // parts_. If this step is dropped, a list whose item led to this view can stay closed to
  // selection.
  addDisposeCallback([weak] {
    auto self = weak.lock();
    if (self == nullptr) return;
    self->parts_.model->removeListener(self->modelListener_);
    if (self->parts_.enableListViewItemSelection) self->parts_.enableListViewItemSelection();
  });
  ferrane::OnMessage<ShowShelvesArgs> onShelves = [weak](const Ref<ShowShelvesArgs>& args) {
    auto self = weak.lock();
    if (self == nullptr) return toolkit::MakeFuture();
    return internal::ShowShelvesOn(std::move(self), args);
  };
  parts_.shelves.answerShelves.subscribeToShelvesChannel(std::move(onShelves), shared_from_this())
      .detach(WarnCouldNotFollow("the answer shelves"));
  // The listener reports later changes only, so the model's starting content has to be copied once
  // by hand.
  copyModelToView();
}

// The lambda captures the message taken here, so a model replaced before the update runs does not
// mix into it. Three fields are written and the view's others keep their values.
void KnowledgeEntityViewControllerImpl::copyModelToView() {
  Ref<kentity::KnowledgeEntity> model = parts_.model->value();
  parts_.view
      ->setModel([model](kentity::KnowledgeEntity& view) {
        *view.mutable_showknowledgeentityargs() = model->showknowledgeentityargs();
        *view.mutable_clientopcontext() = model->clientopcontext();
        *view.mutable_zemblaviewhandles() = model->zemblaviewhandles();
      })
      .detach();
}

void KnowledgeEntityViewControllerImpl::updateShelfTheme() {
  // The system mode plays no part in this choice: shelves are light until an image has been
  // reported and dark from then on. The mode matters for the suggestion colours in
  // onImageChange().
  SetShelfTheme(shelfViews_, imageTheme_.value_or(zi::LIGHT));
}

toolkit::Future<void> KnowledgeEntityViewControllerImpl::onImageChange(ferrane::CalleeContext&,
                                                                       Ref<ka::PaletteRequest> request) {
  // Set before updateShelfTheme(), which reads it. Nothing here resets it, so later theme messages
  // reapply the dark shelf theme.
  imageTheme_ = zi::DARK;
  updateShelfTheme();
  // A nonzero mode is the dark theme.
  const bool dark = themeModeFromSystem_.mode() != theme::TLThemeMode::LIGHT_THEME;
  // The image supplies the background alone; stroke and text come from fixed pairs. In dark mode
  // the result is the image's dark colour with kEntityStrokeDark and kEntityTextDark.
  const uint32_t background = request->darkcolor();
  return Applied(parts_.view->setAttributes([background, dark](activity_proto::ActivityViewAttributes& attributes) {
    SetSuggestionColors(attributes, background, dark ? kEntityStrokeDark : kEntityStrokeLight,
                        dark ? kEntityTextDark : kEntityTextLight);
  }));
}

toolkit::Future<void> KnowledgeEntityViewControllerImpl::openAttributionsLink(ferrane::CalleeContext&,
                                                                              Ref<google::protobuf::StringValue> url) {
  if (parts_.openAttributionsLink) parts_.openAttributionsLink(url->value());
  return toolkit::MakeFuture();
}

// ------------------------------------------------------------------ list

KnowledgeListViewControllerImpl::KnowledgeListViewControllerImpl(Parts parts)
    : parts_(std::move(parts)), limited_(parts_.view) {}

std::shared_ptr<KnowledgeListViewControllerImpl> KnowledgeListViewControllerImpl::create(Parts parts) {
  auto controller = std::make_shared<KnowledgeListViewControllerImpl>(std::move(parts));
  std::weak_ptr<KnowledgeListViewControllerImpl> weak = controller;
  // The callback is stored in a view that the controller itself holds, so a strong pointer here
  // would form a cycle. Once the controller is gone the answer is false.
  controller->parts_.view->setScreenNavigationCallback([weak](activities::activity::ScreenNavigationControl control) {
    auto self = weak.lock();
    if (self == nullptr) return toolkit::MakeFuture(false);
    return self->onNavigation(control);
  });
  // The list follows its model until the agent drops the notifier.
  controller->modelListener_ = toolkit::MakeListener([weak] {
    if (auto self = weak.lock()) self->copyModelToView();
  });
  controller->parts_.model->addListener(controller->modelListener_);
  controller->copyModelToView();
  return controller;
}

// Sends two separate updates from one model message: the fields the view draws, then the activity
// attributes that name the list's entities.
void KnowledgeListViewControllerImpl::copyModelToView() {
  Ref<klist::KnowledgeList> model = parts_.model->value();
  parts_.view
      ->setModel([model](klist::KnowledgeList& view) {
        *view.mutable_showlistcardargs() = model->showlistcardargs();
        *view.mutable_clientopcontext() = model->clientopcontext();
      })
      .detach();
  parts_.view
      ->setAttributes([model](activity_proto::ActivityViewAttributes& attributes) {
        auto* params = attributes.mutable_pumicedisplaycontextparams();
        // The attributes persist between updates, so the entities of the previous list are removed
        // first; otherwise they would pile up with each model change.
        params->clear_interactables();
        for (const auto& item : model->showlistcardargs().items()) {
          // Items without an entity mention add nothing. Five items of which two lack one give
          // three interactables, so an interactable's position is not the item's position in the
          // list.
          if (!item.has_entitymention()) continue;
          *params->add_interactables()->mutable_entitymention() = item.entitymention();
        }
        attributes.mutable_orrindaleinteractionoption()->mutable_ttsplayingbehavior()->set_allowtapontarget(true);
      })
      .detach();
}

toolkit::Future<void> KnowledgeListViewControllerImpl::setOverrideBackHandler(ferrane::CalleeContext&,
                                                                              Ref<google::protobuf::BoolValue> value) {
  // Read by onNavigation() at each navigation event, so a change takes effect from the next one.
  overrideBackHandler_ = value->value();
  return toolkit::MakeFuture();
}

toolkit::Future<void> KnowledgeListViewControllerImpl::handleSelection(ferrane::CalleeContext&,
                                                                       Ref<ka::KnowledgeListItem> item) {
  if (!parts_.handleSelection) return toolkit::MakeFuture();
  // The context passed is the one in parts_, not the one in the model, so replacing the model does
  // not change what a selection is sent with.
  return parts_.handleSelection(*item, parts_.clientOpContext);
}

toolkit::Future<void> KnowledgeListViewControllerImpl::updateHeroDestination(
    ferrane::CalleeContext&, Ref<ka::UpdateHeroDestinationRequest> request) {
  if (!parts_.updateHeroDestination) return toolkit::MakeFuture();
  return parts_.updateHeroDestination(*request);
}

toolkit::Future<bool> KnowledgeListViewControllerImpl::onNavigation(
    activities::activity::ScreenNavigationControl control) {
  // Taken as a future and awaited inside ScrollList(), so the navigation decision does not wait
  // for the view's commands. Each closure holds its own copy and may run after this method has
  // returned.
  auto commands = parts_.view->commandsClient();
  std::function<toolkit::Future<void>()> left = [commands] { return ScrollList(commands, false); };
  std::function<toolkit::Future<void>()> right = [commands] { return ScrollList(commands, true); };
  // The shared helper decides from the control and the back override whether one of the two
  // closures runs, and its answer goes back to the view.
  return presenter::handleCarouselNavigation(control, overrideBackHandler_, std::move(left), std::move(right));
}

// ------------------------------------------------------------------ property answer

PropertyAnswerViewControllerImpl::PropertyAnswerViewControllerImpl(Parts parts)
    : parts_(std::move(parts)), limited_(parts_.view) {}

std::shared_ptr<PropertyAnswerViewControllerImpl> PropertyAnswerViewControllerImpl::create(Parts parts) {
  auto controller = std::make_shared<PropertyAnswerViewControllerImpl>(std::move(parts));
  controller->start();
  return controller;
}

// Wires up the model, shelves and theme as the entity controller does, with two differences:
// disposal does not touch the list's selection, and no system theme is assumed before the first
// message.
void PropertyAnswerViewControllerImpl::start() {
  std::weak_ptr<PropertyAnswerViewControllerImpl> weak = weak_from_this();
  modelListener_ = toolkit::MakeListener([weak] {
    if (auto self = weak.lock()) self->copyModelToView();
  });
  parts_.model->addListener(modelListener_);
  addDisposeCallback([weak] {
    if (auto self = weak.lock()) self->parts_.model->removeListener(self->modelListener_);
  });
  ferrane::OnMessage<ShowShelvesArgs> onShelves = [weak](const Ref<ShowShelvesArgs>& args) {
    auto self = weak.lock();
    if (self == nullptr) return toolkit::MakeFuture();
    return internal::ShowShelvesOn(std::move(self), args);
  };
  parts_.shelves.answerShelves.subscribeToShelvesChannel(std::move(onShelves), shared_from_this())
      .detach(WarnCouldNotFollow("the answer shelves"));
  ferrane::OnMessage<theme::TLThemeMode> onMode = [weak](const Ref<theme::TLThemeMode>& mode) {
    if (auto self = weak.lock()) {
      // Only DARK_THEME counts as dark here; each other mode gives light shelves.
      self->systemTheme_ = mode->mode() == theme::TLThemeMode::DARK_THEME ? zi::DARK : zi::LIGHT;
      self->updateShelfTheme();
    }
    return toolkit::MakeFuture();
  };
  parts_.shelves.themeMode.subscribeToThemeModeChannel(std::move(onMode), shared_from_this())
      .detach(WarnCouldNotFollow("the theme mode"));
  copyModelToView();
}

void PropertyAnswerViewControllerImpl::copyModelToView() {
  Ref<ka::PropertyAnswer> model = parts_.model->value();
  parts_.view
      ->setModel([model](ka::PropertyAnswer& view) {
        *view.mutable_showpropertyanswerargs() = model->showpropertyanswerargs();
        // This flag and the next are copied on each update, including the one that follows new
        // shelves, because WithShelfHandles() keeps all other model fields.
        view.set_heroanimationdelay(model->heroanimationdelay());
        view.set_resetautoscrollonupdate(model->resetautoscrollonupdate());
        *view.mutable_clientopcontext() = model->clientopcontext();
        *view.mutable_zemblaviewhandles() = model->zemblaviewhandles();
      })
      .detach();
}

void PropertyAnswerViewControllerImpl::updateShelfTheme() {
  // An image outranks the system theme, which outranks the light default. With a dark system the
  // shelves are dark even before an image; with a light one they turn dark at the first image.
  SetShelfTheme(shelfViews_, imageTheme_.value_or(systemTheme_.value_or(zi::LIGHT)));
}

toolkit::Future<void> PropertyAnswerViewControllerImpl::onImageChange(ferrane::CalleeContext&,
                                                                      Ref<ka::PaletteRequest> request) {
  imageTheme_ = zi::DARK;
  updateShelfTheme();
  const ka::PaletteRequest palette = *request;
  return Applied(parts_.view->setAttributes([palette](activity_proto::ActivityViewAttributes& attributes) {
    // All three colours come from the image: dark for the background, mid for the stroke and light
    // for the text. The system theme has no influence on them.
    SetSuggestionColors(attributes, palette.darkcolor(), palette.midcolor(), palette.lightcolor());
  }));
}

// Builds a map address from the answer's place and asks the browser window service to open it on
// behalf of this controller's activity.
toolkit::Future<void> PropertyAnswerViewControllerImpl::onShowImmersiveMap(
    ferrane::CalleeContext&, Ref<::orrindale::api::client_op::ui::ShowPropertyAnswerArgs> args) {
  const auto& place = args->localentity();
  const std::string name = place.has_name() ? place.name() : "";
  std::string address;
  // The detailed address wins when both are present, the plain one is the fallback, and with
  // neither the address stays empty and the name and coordinates have to identify the place.
  if (place.address().has_formattedaddressdetail()) {
    address = place.address().formattedaddressdetail();
  } else if (place.address().has_formattedaddress()) {
    address = place.address().formattedaddress();
  }
  // The centre and the two corners are optional independently of each other; a missing one is
  // passed as nullopt.
  const std::string url =
      immersive_map::mapUrl(address, LocationOf(place.has_coordinates(), place.coordinates()), name,
                            LocationOf(place.has_northeast(), place.northeast()),
                            LocationOf(place.has_southwest(), place.southwest()), parts_.mapSettings);
  // The browser window is an optional service. Without it the call logs a warning and completes
  // normally, so the view gets no error.
  if (!parts_.browserWindow.has_value()) {
    Log().warning("No browser window to show the map in");
    co_return;
  }
  Ref<browser_window::OpenBrowserWindowRequest> request;
  request.mutate()->set_url(url);
  Ref<activity_proto::ActivityServiceHandle> activity = ActivityHandleOf(parts_.activity);
  *request.mutate()->mutable_activity() = *activity;
  request.mutate()->set_source(
      ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata::KNOWLEDGE_ANSWERS);
  // Frozen after the last field is set and before the request is handed to the client.
  request.freeze();
  auto opened = parts_.browserWindow->openBrowserWindow(request);
  co_await opened;
}

toolkit::Future<void> PropertyAnswerViewControllerImpl::openAttributionsLink(ferrane::CalleeContext&,
                                                                             Ref<google::protobuf::StringValue> url) {
  // Without a callback the tap is ignored and the call still succeeds.
  if (parts_.openAttributionsLink) parts_.openAttributionsLink(url->value());
  return toolkit::MakeFuture();
}

}  // namespace dockui::features::answers::knowledge_answers
