/*
 * Shows places on screen in answer to client ops: a list of places, the detail of one place, and
 * photo, map and street-view pages over it. An incoming op either updates the model behind a view
 * that is already shown or pushes a new view, first replacing the current activity when the
 * content does not belong to it. The long operations are coroutines that hold the agent by
 * shared_ptr, while view callbacks hold it weakly and do nothing once it is gone. A busy flag,
 * paired with a generation number, makes further selections and map pages be ignored while one is
 * under way.
 */
#include "dockui/features/answers/local_place/place_agent.h"

#include <set>
#include <utility>

#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/features/answers/local_place/map_pages.h"
#include "dockui/features/answers/local_place/property_answers_converter.h"
#include "dockui/framework/logging.h"
#include "dockui/features/answers/local_place/place_views.view_types.ferrane.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::answers::local_place {

namespace {

namespace activity_proto = ::orrindale::ferrane::tidelantern::system::activity;
namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace browser_window = ::orrindale::ferrane::tidelantern::system::browser_window;
namespace geo = ::orrindale::ferrane::tidelantern::widgets::geo_attributions;
using ::ferrane::Ref;
using ::orrindale::api::ClientOpResult;
using ViewState = activity_proto::ActivityViewState;

const toolkit::Logger& Log() { return toolkit::Logger::Get(kPlaceAgentLogger); }

// Collects what the pushed views have in common: transient mode and the medium timeout. `more` may
// be null; it runs after the defaults, so it can override them, and before the freeze, after which
// the message is no longer changed.
Ref<activity_proto::ActivityViewAttributes> Attributes(bool suggestions,
                                                      const std::function<void(activity_proto::ActivityViewAttributes&)>& more) {
  Ref<activity_proto::ActivityViewAttributes> attributes;
  attributes.mutate()->set_mode(activity_proto::TRANSIENT);
  *attributes.mutate()->mutable_timeout() = *activities::activity::ActivityTimeout::transientMedium();
  attributes.mutate()->set_suggestionsenabled(suggestions);
  if (more) more(*attributes.mutate());
  attributes.freeze();
  return attributes;
}

// Tells whether a view is still there to be disposed of. Interrupted, backgrounded and obscured
// views count although the user may not see them; a state not named here, such as one added later,
// counts as gone.
bool IsLive(const presenter::LimitedActivityViewProxy& view) {
  switch (view.viewLifecycle().value()) {
    case ViewState::SHOWN:
    case ViewState::INTERRUPTED:
    case ViewState::INTERRUPTING:
    case ViewState::BACKGROUNDED:
    case ViewState::OBSCURED:
      return true;
    default:
      return false;
  }
}

// The handle exists on the implementation class alone, so a null activity or another
// implementation of the interface yields an empty Ref.
Ref<activity_proto::ActivityServiceHandle> HandleOf(const std::shared_ptr<activities::activity::ActivityProxy>& activity) {
  auto impl = std::dynamic_pointer_cast<activities::activity::ActivityProxyImpl>(activity);
  if (impl == nullptr) return Ref<activity_proto::ActivityServiceHandle>();
  return impl->handle();
}

}  // namespace

// --- the busy flag

class PlaceAgent::BusyHold {
 public:
  // Scope guard of the busy flag: when the last shared_ptr to it goes, the destructor gives back
  // the generation it was made with. The agent is held weakly, so a hold does not keep it alive,
  // and one that outlives it does nothing.
  BusyHold(std::weak_ptr<PlaceAgent> agent, uint64_t generation) : agent_(std::move(agent)), generation_(generation) {}
  ~BusyHold() {
    if (auto agent = agent_.lock()) agent->releaseBusy(generation_);
  }

 private:
  std::weak_ptr<PlaceAgent> agent_;
  uint64_t generation_;
};

// The returned generation is the caller's ticket for releaseBusy. Taking a new one makes all
// earlier tickets void, so the latest holder alone decides when the flag falls.
uint64_t PlaceAgent::setBusy() {
  itemSelectionDisabled_ = true;
  return ++busyGeneration_;
}

// A stale release is ignored. For example, a select action takes generation 1 and a later hold
// takes 2: if the action then fails, releaseBusy(1) finds 2 and leaves the flag set, and
// releaseBusy(2) clears it.
void PlaceAgent::releaseBusy(uint64_t generation) {
  if (busyGeneration_ == generation) itemSelectionDisabled_ = false;
}

// weak_from_this gives a usable pointer only when a shared_ptr owns the agent, which create() sees
// to; otherwise the hold could not release the flag.
std::shared_ptr<PlaceAgent::BusyHold> PlaceAgent::holdBusy() {
  return std::make_shared<BusyHold>(weak_from_this(), setBusy());
}

// --- creation and dispatch

PlaceAgent::PlaceAgent(PlaceAgentServices services) : services_(std::move(services)) {
  const MapPageSettings& pages = services_.mapPages;
  // Checked once, here, because the settings do not change afterwards. A bad host turns off just
  // the two map pages; the list, the detail and the photos work without them.
  if (!IsHttpsHost(pages.fontHost) || !IsHttpsHost(pages.mapsScriptHost)) {
    mapPagesEnabled_ = false;
    Log().severe("Map and street view are off: the font host and the maps script host must be https URLs (font host \"" +
                 pages.fontHost + "\", maps script host \"" + pages.mapsScriptHost + "\")");
  }
}

// The way to make an agent: its methods call shared_from_this, which throws std::bad_weak_ptr on
// an object that no shared_ptr owns.
std::shared_ptr<PlaceAgent> PlaceAgent::create(PlaceAgentServices services) {
  return std::make_shared<PlaceAgent>(std::move(services));
}

toolkit::Future<Ref<ClientOpResult>> PlaceAgent::invoke(::orrindale::api::Protobuf argument, ClientOpContext context) {
  // The lambda is a coroutine, so it gets everything as parameters and captures nothing:
  // parameters are copied or moved into the coroutine's frame, whereas captures would die with the
  // temporary lambda at the end of this statement.
  return [](std::shared_ptr<PlaceAgent> self, ::orrindale::api::Protobuf argument,
            ClientOpContext context) -> toolkit::Future<Ref<ClientOpResult>> {
    // An empty payload would parse without error as a message with default values and open an
    // empty view, so it is dropped before the type is looked at.
    if (argument.protobufdata().empty()) co_return Ref<ClientOpResult>();
    // Read once, before either branch touches the views: CreateNewActivity drops the list model,
    // and from then on the answer would be false.
    const bool listOnScreen = self->isListOnScreen();
    if (argument.protobuftype() == ShowLocalPlaceListArgs::descriptor()->full_name()) {
      toolkit::Future<void> shown = InvokeListView(self, argument.protobufdata(), listOnScreen, std::move(context));
      co_await shown;
    } else if (argument.protobuftype() == ShowLocalPlaceArgs::descriptor()->full_name()) {
      toolkit::Future<void> shown = InvokeDetailView(self, argument.protobufdata(), listOnScreen, std::move(context));
      co_await shown;
    } else {
      Log().info("Unexpected protobufType: " + argument.protobuftype());
    }
    co_return Ref<ClientOpResult>();
  }(shared_from_this(), std::move(argument), std::move(context));
}

// Needs both the activity and the list view in their SHOWN state, so a list covered by a detail
// that obscures it does not count. The model test matters too: cleanupResources drops the model
// but leaves listView_ as it was.
bool PlaceAgent::isListOnScreen() const {
  return listModel_ != nullptr && currentActivity_ != nullptr &&
         currentActivity_->lifecycle().value() == activity_proto::ActivityState::SHOWN && listView_ != nullptr &&
         listView_->viewLifecycle().value() == ViewState::SHOWN;
}

// Unrelated means that fewer than a fifth of the incoming ids are on the shown list. With 10
// incoming ids, 1 shared gives 1 < 2 and a new activity, while 2 shared gives 2 < 2, false, and an
// update in place. The sets count repeated ids once. An empty incoming list compares 0 < 0 and so
// counts as related.
bool PlaceAgent::isListUnrelated(const ShowLocalPlaceListArgs& list) const {
  if (listModel_ == nullptr) return true;
  const Ref<ShowLocalPlaceListArgs> shown = listModel_->value();
  std::set<std::string> current;
  for (const auto& item : shown->items()) current.insert(item.place().featureid());
  std::set<std::string> incoming;
  for (const auto& item : list.items()) incoming.insert(item.place().featureid());
  size_t shared = 0;
  for (const std::string& id : incoming) shared += current.count(id);
  return static_cast<double>(shared) < 0.2 * static_cast<double>(incoming.size());
}

// Returns a copy of the first match, because the list it is found in may be replaced later.
// InvokeDetailView uses just the fact that there is one.
std::optional<ShowLocalPlaceListArgs::Item> PlaceAgent::findItemInList(const ShowLocalPlaceArgs& place) const {
  if (listModel_ == nullptr) return std::nullopt;
  const Ref<ShowLocalPlaceListArgs> shown = listModel_->value();
  for (const auto& item : shown->items()) {
    if (item.place().featureid() == place.featureid()) return item;
  }
  return std::nullopt;
}

// Asked again after the waits that precede a push, since the activity can be disposed of while a
// coroutine is suspended.
bool PlaceAgent::canPush() const { return currentActivity_ != nullptr && !currentActivity_->isDisposed(); }

// Gives a finished future when there is nothing to focus, so callers can await it without checking
// the activity after a push.
toolkit::Future<void> PlaceAgent::RequestFocus(std::shared_ptr<activities::activity::ActivityProxy> activity) {
  if (activity == nullptr || activity->isDisposed()) return toolkit::MakeFuture();
  return activity->requestFocus();
}

// Takes down whatever covers the list and leaves the list's own view and model alone. The
// immersive view goes first, as it lies over the detail. The disposals are detached, so the
// members are already empty when this returns, whether or not the views have finished closing.
void PlaceAgent::removeDetailViews() {
  if (immersiveView_ && IsLive(*immersiveView_)) {
    Log().info("Removing immersive view");
    immersiveView_->disposeView().detach();
  }
  immersiveView_.reset();
  pageController_.reset();
  if (detailView_ && IsLive(*detailView_)) {
    Log().info("Removing detail view");
    detailView_->disposeView().detach();
  }
  detailView_.reset();
  detailModel_.reset();
}

// Lets go of the references without disposing of any view, unlike removeDetailViews. It serves an
// activity that was discarded or has just been replaced.
void PlaceAgent::cleanupResources() {
  detailView_.reset();
  immersiveView_.reset();
  pageController_.reset();
  listModel_.reset();
  detailModel_.reset();
}

// Runs on every lifecycle change but acts on DISCARDED alone. currentActivity_ stays set, so later
// pushes depend on canPush to notice that the activity is disposed of.
void PlaceAgent::onActivityLifecycleUpdated() {
  if (currentActivity_ != nullptr && currentActivity_->lifecycle().value() == activity_proto::ActivityState::DISCARDED) {
    cleanupResources();
  }
}

// Callers must set their models after this returns, because its last step clears them.
toolkit::Future<void> PlaceAgent::CreateNewActivity(std::shared_ptr<PlaceAgent> self) {
  Log().info("Creating new activity");
  toolkit::Future<std::shared_ptr<activities::activity::ActivityProxy>> created =
      self->services_.activityManager->createActivity();
  // Nothing of the old activity is touched before this await, so when creation fails the agent
  // still has its former activity, listener and models.
  std::shared_ptr<activities::activity::ActivityProxy> activity = co_await created;
  // Without this the old activity would go on calling the agent, and its listener could no longer
  // be removed once activityListener_ is overwritten.
  if (self->currentActivity_ != nullptr && self->activityListener_ != nullptr) {
    self->currentActivity_->lifecycle().removeListener(self->activityListener_);
  }
  self->currentActivity_ = activity;
  // A strong pointer here would form a cycle, since the agent owns the activity and the activity
  // holds the listener.
  std::weak_ptr<PlaceAgent> weak = self;
  self->activityListener_ = toolkit::MakeListener([weak] {
    if (auto agent = weak.lock()) agent->onActivityLifecycleUpdated();
  });
  activity->lifecycle().addListener(self->activityListener_);
  self->cleanupResources();
}

// --- the list

toolkit::Future<void> PlaceAgent::InvokeListView(std::shared_ptr<PlaceAgent> self, std::string bytes,
                                                 bool listOnScreen, ClientOpContext context) {
  // Cleared ahead of the parse, so that even a list that cannot be read leaves the carousel open
  // to selection.
  self->itemSelectionDisabled_ = false;
  ShowLocalPlaceListArgs list;
  if (!list.ParseFromString(bytes)) throw toolkit::ArgumentError("Could not parse ShowLocalPlaceListArgs");
  // Done before the choice below, so neither an updated list nor a newly opened one carries
  // deselect actions.
  for (auto& item : *list.mutable_items()) {
    if (item.has_touchactions()) item.mutable_touchactions()->clear_deselectplace();
  }
  // listOnScreen implies that listModel_ is set, which the update relies on. The detail views are
  // removed first, so the refreshed list is not left behind a detail from the old one.
  if (listOnScreen && !self->isListUnrelated(list)) {
    Log().info("Updating place list contents.");
    self->removeDetailViews();
    self->listModel_->setValue(std::move(list));
    co_return;
  }
  Log().info("Opening place list in new activity.");
  toolkit::Future<void> created = CreateNewActivity(self);
  co_await created;
  self->listModel_ = std::make_shared<ListModel>(list);
  if (!self->canPush()) co_return;

  // Capturing locals by reference is fine here: Attributes calls the function before it returns
  // and does not keep it.
  auto attributes = Attributes(true, [&list, &context](activity_proto::ActivityViewAttributes& a) {
    for (const auto& item : list.items()) a.add_tag()->set_knowledgeentitytoken(item.place().featureid());
    *a.mutable_clientopcontext() = context;
    a.mutable_screennavigationcontext()->mutable_capabilities()->set_horizontallyscrollable(true);
  });
  std::weak_ptr<PlaceAgent> weak = self;
  // The controller gets this model itself and does not look it up through the agent, so an older
  // view keeps its own data after the agent has moved on to another list.
  std::shared_ptr<ListModel> model = self->listModel_;
  auto builder = [weak, model, context](std::shared_ptr<PlaceListViewProxy> view) {
    // Recorded while the view is being built, not after the push, so isListOnScreen can judge the
    // new view as soon as it exists.
    if (auto agent = weak.lock()) agent->listView_ = view;
    return std::make_shared<PlaceListViewControllerImpl>(
        view, model,
        [weak, context](lp::PlaceItemModel item) -> toolkit::Future<void> {
          auto agent = weak.lock();
          if (agent == nullptr) return toolkit::MakeFuture();
          return agent->onPlaceSelected(std::move(item), context);
        },
        [weak]() -> toolkit::Future<void> {
          auto agent = weak.lock();
          if (agent == nullptr) return toolkit::MakeFuture();
          return agent->onViewContributionPolicy();
        });
  };
  // A copy, because another op may replace currentActivity_ during the push; focus must go to the
  // activity that received the view.
  std::shared_ptr<activities::activity::ActivityProxy> activity = self->currentActivity_;
  toolkit::Future<std::shared_ptr<PlaceListViewControllerImpl>> pushed =
      activity->pushView<ShowLocalPlaceListArgs, PlaceListViewControllerImpl, lp::PlaceListCommandsClient>(
          placeListViewDescriptor, builder, attributes);
  co_await pushed;
  toolkit::Future<void> focused = RequestFocus(activity);
  co_await focused;
}

// --- the detail

toolkit::Future<void> PlaceAgent::InvokeDetailView(std::shared_ptr<PlaceAgent> self, std::string bytes,
                                                   bool listOnScreen, ClientOpContext context) {
  // There are three outcomes: the place already in the detail is updated where it is, a place from
  // the visible list gets a detail in the same activity, and any other place gets a new activity.
  ShowLocalPlaceArgs place;
  if (!place.ParseFromString(bytes)) throw toolkit::ArgumentError("Could not parse ShowLocalPlaceArgs");
  // Only a known place is updated in place: two places without ids are not the same place.
  if (self->detailModel_ != nullptr && !place.featureid().empty() &&
      place.featureid() == self->detailModel_->value()->place().featureid()) {
    Log().info("Updating place detail contents.");
    // The named Ref keeps the message alive for `current`, which is a reference into it, until the
    // new model is complete.
    const Ref<lp::SlideshowModel> held = self->detailModel_->value();
    const lp::SlideshowModel& current = *held;
    lp::SlideshowModel next;
    *next.mutable_place() = place;
    // Street-view parameters and the map image that are already shown win over those in the new
    // message; when the shown place has none, the new message's values stay.
    if (current.place().has_streetviewparams()) {
      *next.mutable_place()->mutable_streetviewparams() = current.place().streetviewparams();
    }
    if (current.place().has_maplocationimage()) {
      *next.mutable_place()->mutable_maplocationimage() = current.place().maplocationimage();
    }
    // The new message may bring other images, so an index into the old ones would not be reliable.
    next.set_firstshownimageindex(0);
    next.set_herourl(current.herourl());
    *next.mutable_clientopcontext() = context;
    self->detailModel_->setValue(std::move(next));
    co_return;
  }
  if (listOnScreen && self->findItemInList(place)) {
    Log().info("Displaying new place detail from original list.");
  } else {
    Log().info("Opening place detail in new activity.");
    toolkit::Future<void> created = CreateNewActivity(self);
    co_await created;
  }
  // Matters on the list path, where an earlier detail may still be open. After CreateNewActivity
  // the members are already empty and this does nothing.
  self->removeDetailViews();
  toolkit::Future<void> shown = CreateDetailView(self, std::move(place), std::move(context), "");
  co_await shown;
}

// Shared by detail ops, which pass an empty hero URL, and by selections, which pass the item's.
// The place is taken by value because the coroutine reads it across its waits.
toolkit::Future<void> PlaceAgent::CreateDetailView(std::shared_ptr<PlaceAgent> self, ShowLocalPlaceArgs place,
                                                   ClientOpContext context, std::string heroUrl) {
  lp::SlideshowModel model;
  *model.mutable_place() = place;
  model.set_firstshownimageindex(0);
  model.set_herourl(heroUrl);
  *model.mutable_clientopcontext() = context;
  self->detailModel_ = std::make_shared<DetailModel>(std::move(model));
  if (!self->canPush()) co_return;

  auto attributes = Attributes(true, [&place, &context](activity_proto::ActivityViewAttributes& a) {
    a.set_herotransitiondestination(false);
    a.add_tag()->set_knowledgeentitytoken(place.featureid());
    *a.mutable_clientopcontext() = context;
  });
  std::weak_ptr<PlaceAgent> weak = self;
  std::shared_ptr<DetailModel> detail = self->detailModel_;
  auto builder = [weak, detail](std::shared_ptr<SlideshowViewProxy> view) {
    std::weak_ptr<PlaceDetailActions> actions = weak;
    return std::make_shared<PlaceDetailViewControllerImpl>(view, detail, actions, [weak]() -> toolkit::Future<void> {
      auto agent = weak.lock();
      if (agent == nullptr) return toolkit::MakeFuture();
      return agent->onDetailViewBackSwipe();
    });
  };
  std::shared_ptr<activities::activity::ActivityProxy> activity = self->currentActivity_;
  toolkit::Future<std::shared_ptr<PlaceDetailViewControllerImpl>> pushed =
      activity->pushView<lp::SlideshowModel, PlaceDetailViewControllerImpl>(placeDetailViewDescriptor, builder,
                                                                          attributes);
  std::shared_ptr<PlaceDetailViewControllerImpl> controller = co_await pushed;
  // Known only after the push, and kept so that removeDetailViews can close the detail later.
  self->detailView_ = controller->limitedView();
  toolkit::Future<void> focused = RequestFocus(activity);
  co_await focused;
}

// --- what the user does

toolkit::Future<void> PlaceAgent::onPlaceSelected(lp::PlaceItemModel item, ClientOpContext context) {
  return OnPlaceSelected(shared_from_this(), std::move(item), std::move(context));
}

// Runs what a tap on an item means for the kind of list: a property list asks for an answer, a
// directions list runs the select action alone, and any other list, or none, opens the detail next
// to the select action.
toolkit::Future<void> PlaceAgent::OnPlaceSelected(std::shared_ptr<PlaceAgent> self, lp::PlaceItemModel item,
                                                  ClientOpContext context) {
  // A tap made while the carousel is busy is dropped, not queued.
  if (self->itemSelectionDisabled_) co_return;
  const bool hasList = self->listModel_ != nullptr;
  const ShowLocalPlaceListArgs::AnswerType answerType =
      hasList ? self->listModel_->value()->answertype() : ShowLocalPlaceListArgs::UNSPECIFIED;
  const ShowLocalPlaceArgs& place = item.placeitem().place();
  // A select action keeps the carousel busy past its query: the voice
  // service's answer to it comes later, as a new list or a place detail. A new
  // list or BACK on the detail frees the carousel, and so does a failure that
  // means no answer will come.
  std::optional<uint64_t> selecting;
  if (item.placeitem().touchactions().has_selectplace() && !IsPropertyAnswer(answerType)) {
    // Property lists are excluded above, so this open-ended ticket and the scoped hold further
    // down are not both taken by one tap.
    selecting = self->setBusy();
    // Stored instead of awaited, so that the detail can open before the query ends. Whoever awaits
    // it later, this method or BACK, takes it out of the member first.
    self->pendingInteraction_ = RunSelectAction(self, item.placeitem().touchactions().selectplace(), *selecting);
  }
  if (hasList && answerType == ShowLocalPlaceListArgs::DIRECTIONS) {
    // Only the select action.
  } else if (hasList && IsPropertyAnswer(answerType)) {
    // Busy until the answer ends, however it ends.
    std::shared_ptr<BusyHold> answering = self->holdBusy();
    toolkit::Future<void> answered = ShowAnswerFor(self, place);
    co_await answered;
  } else {
    try {
      toolkit::Future<void> shown = CreateDetailView(self, place, context, item.herourl());
      co_await shown;
    } catch (...) {
      // No detail, so no BACK from it.
      if (selecting) self->releaseBusy(*selecting);
      throw;
    }
  }
  // BACK may already have taken the future while the detail was being pushed, hence the test. The
  // member is emptied before the wait so that the future is awaited once; a failure of the query
  // then reaches the caller of this selection.
  if (self->pendingInteraction_) {
    toolkit::Future<void> pending = *self->pendingInteraction_;
    self->pendingInteraction_.reset();
    co_await pending;
  }
}

// On success the flag stays set on purpose, since the query's end is not yet the answer. On
// failure the generation keeps a late error from freeing a newer hold.
toolkit::Future<void> PlaceAgent::RunSelectAction(std::shared_ptr<PlaceAgent> self, InteractiveElement element,
                                                  uint64_t generation) {
  try {
    toolkit::Future<void> ran = self->executeInteractiveElement(std::move(element));
    co_await ran;
  } catch (...) {
    // A query that failed brings no answer that would free the carousel.
    self->releaseBusy(generation);
    throw;
  }
}

// Turns the list's answer type and attribute name, together with the chosen place, into a property
// answer and hands it to the knowledge feature. The result is not used; its end is what lets the
// caller drop its hold.
toolkit::Future<void> PlaceAgent::ShowAnswerFor(std::shared_ptr<PlaceAgent> self, ShowLocalPlaceArgs place) {
  if (self->listModel_ == nullptr) co_return;
  const Ref<ShowLocalPlaceListArgs> list = self->listModel_->value();
  Ref<::orrindale::api::Protobuf> packed = Ref<::orrindale::api::Protobuf>::Frozen(
      GeneratePropertyAnswer(list->answertype(), list->localizedattributename(), place));
  toolkit::Future<Ref<ClientOpResult>> answered = self->services_.knowledgeAnswers.invokeFeature(packed);
  co_await answered;
}

toolkit::Future<void> PlaceAgent::onDetailViewBackSwipe() {
  // Has no captures, for the same reason as in invoke: `self` has to live in the coroutine's
  // frame.
  return [](std::shared_ptr<PlaceAgent> self) -> toolkit::Future<void> {
    if (self->pendingInteraction_) {
      toolkit::Future<void> pending = *self->pendingInteraction_;
      self->pendingInteraction_.reset();
      try {
        co_await pending;
      } catch (...) {
        // The select action's failure is its own; BACK still re-enables selection.
      }
    }
    // Reached only after the pending query has ended, so BACK does not reopen selection while that
    // query is still running.
    self->itemSelectionDisabled_ = false;
  }(shared_from_this());
}

// The result is discarded, but the future still tells when the query ended and whether it failed,
// which RunSelectAction needs. The input goes through redact before it is logged.
toolkit::Future<void> PlaceAgent::executeInteractiveElement(InteractiveElement element) {
  Log().info("_executeInteractiveElement: " + ferrane::redact(element.clientinput()));
  Ref<liborrindale::ExecuteUserQueryRequest> request;
  *request.mutate()->mutable_clientinput() = element.clientinput();
  request.freeze();
  return services_.execution.executeUserQuery(request).then([](const Ref<liborrindale::OrrindaleExecutionResult>&) {});
}

// Writes the index back into the model that the detail shares with the photo view. It works on a
// copy, because the held value is read-only.
void PlaceAgent::onDisplayedImageChange(int index) {
  if (detailModel_ == nullptr) return;
  lp::SlideshowModel model = *detailModel_->value();
  model.set_firstshownimageindex(index);
  model.set_herourl("");
  detailModel_->replaceSilently(std::move(model));
}

toolkit::Future<void> PlaceAgent::onViewContributionPolicy() {
  Log().info("Requesting to open contribution policy in browser view");
  Ref<browser_window::OpenBrowserWindowRequest> request;
  request.mutate()->set_url(services_.supportHost + kContributionPolicyPath);
  // The window is tied to the current activity when there is one; without it the request still
  // goes out, just with no activity.
  if (currentActivity_ != nullptr) *request.mutate()->mutable_activity() = *HandleOf(currentActivity_);
  request.mutate()->set_source(::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata::LOCAL_PLACE);
  request.freeze();
  return services_.browserWindow.openBrowserWindow(request).then(
      [](const Ref<browser_window::OpenBrowserWindowResponse>&) {});
}

// --- photos

toolkit::Future<void> PlaceAgent::showImmersiveImages(ShowLocalPlaceArgs place) {
  return ShowImmersiveImages(shared_from_this(), std::move(place));
}

// Runs detached, so every argument is owned by its frame. `asked` is the model's value at the time
// of the request and serves to recognise whether the answer still fits.
toolkit::Future<void> PlaceAgent::FetchMetadata(std::shared_ptr<PlaceAgent> self, ShowLocalPlaceArgs place,
                                                std::shared_ptr<DetailModel> detail,
                                                Ref<lp::SlideshowModel> asked) {
  Ref<geo::FetchGeoMetadataRequest> request;
  for (const auto& item : place.imageitems()) *request.mutate()->add_itemitems() = item;
  request.freeze();
  Ref<geo::FetchGeoMetadataResponse> response;
  try {
    toolkit::Future<Ref<geo::FetchGeoMetadataResponse>> fetched = self->services_.geoMetadata.fetchGeoMetadata(request);
    response = co_await fetched;
  } catch (...) {
    // A failed fetch is an empty answer.
    response = Ref<geo::FetchGeoMetadataResponse>();
  }
  // Only for the detail it was asked for.
  if (self->detailModel_ != detail || detail == nullptr || !ferrane::MessageEquals(*detail->value(), *asked)) co_return;
  // The check above found the model unchanged since the request, so building on `asked` overwrites
  // no newer update. An image index changed in the meantime is enough to fail that check, and the
  // metadata is then dropped.
  lp::SlideshowModel next = *asked;
  for (const auto& metadata : response->photometadata()) *next.add_metadatas() = metadata;
  next.set_herourl("");
  detail->setValue(std::move(next));
}

toolkit::Future<void> PlaceAgent::ShowImmersiveImages(std::shared_ptr<PlaceAgent> self, ShowLocalPlaceArgs place) {
  if (self->detailModel_ == nullptr) {
    // Nothing to merge the answer into; the request still goes out.
    FetchMetadata(self, place, nullptr, Ref<lp::SlideshowModel>()).detach();
    co_return;
  }
  // One model serves both the detail and the photo view, so the metadata reaches the open photos
  // through it.
  std::shared_ptr<DetailModel> detail = self->detailModel_;
  // Started before the push and not waited for: the photos open without the metadata, which is
  // merged in when it arrives.
  FetchMetadata(self, place, detail, detail->value()).detach();
  if (!self->canPush()) co_return;
  auto attributes = Attributes(false, nullptr);
  std::weak_ptr<PlaceAgent> weak = self;
  auto builder = [weak, detail](std::shared_ptr<SlideshowViewProxy> view) {
    return std::make_shared<ImmersiveImageViewControllerImpl>(view, detail, [weak](int index) {
      if (auto agent = weak.lock()) agent->onDisplayedImageChange(index);
    });
  };
  std::shared_ptr<activities::activity::ActivityProxy> activity = self->currentActivity_;
  toolkit::Future<std::shared_ptr<ImmersiveImageViewControllerImpl>> pushed =
      activity->pushView<lp::SlideshowModel, ImmersiveImageViewControllerImpl, ferrane::InterfaceClientBase>(
          immersiveImageViewDescriptor, builder, attributes);
  std::shared_ptr<ImmersiveImageViewControllerImpl> controller = co_await pushed;
  self->immersiveView_ = controller->limitedView();
  toolkit::Future<void> focused = RequestFocus(activity);
  co_await focused;
}

// --- map and street view

toolkit::Future<void> PlaceAgent::showImmersiveMap(ShowLocalPlaceArgs place) {
  return ShowPage(shared_from_this(), std::move(place), false);
}

toolkit::Future<void> PlaceAgent::showImmersiveStreetView(ShowLocalPlaceArgs place) {
  return ShowPage(shared_from_this(), std::move(place), true);
}

toolkit::Future<void> PlaceAgent::ShowPage(std::shared_ptr<PlaceAgent> self, ShowLocalPlaceArgs place, bool streetView) {
  // Shares the carousel's flag, so a second tap while a page is being built opens no second page.
  if (self->itemSelectionDisabled_) co_return;
  Log().info(streetView ? "Event: showImmersiveStreetView" : "Event: showImmersiveMap");
  if (!self->mapPagesEnabled_) {
    Log().warning("The map pages are off: their hosts are not https URLs");
    co_return;
  }
  // Lasts until this coroutine ends, through the load, the push and the focus, and is given back
  // on the early return and on a throw as well.
  std::shared_ptr<BusyHold> busy = self->holdBusy();
  MapModel model = MapModel::fromLocalPlace(place);
  toolkit::Future<std::string> built =
      streetView ? htmlBodyForStreetView(self->services_.skein, std::move(model), self->services_.mapPages)
                 : htmlBodyForMaps(self->services_.skein, std::move(model), self->services_.mapPages);
  std::string body = co_await built;
  // Loading the template can outlast the activity; the finished body is then discarded.
  if (!self->canPush()) co_return;

  auto attributes = Attributes(false, nullptr);
  TrustedWebViewMaker webViews = self->services_.webViews;
  visualelements::VisualElementType type(streetView ? kStreetViewVeType : kMapVeType);
  std::string fontHost = self->services_.mapPages.fontHost;
  // Captures values and no agent, so building the page does not depend on the agent's state at
  // that moment.
  auto builder = [webViews, type, body, fontHost](std::shared_ptr<HtmlViewProxy> view) {
    return HtmlViewControllerImpl::create(std::move(view), webViews, type, body, fontHost);
  };
  std::shared_ptr<activities::activity::ActivityProxy> activity = self->currentActivity_;
  toolkit::Future<std::shared_ptr<HtmlViewControllerImpl>> pushed =
      activity->pushView<lp::HtmlModel, HtmlViewControllerImpl, ferrane::InterfaceClientBase>(htmlViewDescriptor,
                                                                                            builder, attributes);
  std::shared_ptr<HtmlViewControllerImpl> controller = co_await pushed;
  // The view is already pushed while its web view is still being set up, so a failure has to take
  // it down again.
  try {
    toolkit::Future<void> ready = controller->ready();
    co_await ready;
  } catch (...) {
    // A page whose web view could not be set up does not stay on screen.
    controller->limitedView().disposeView().detach();
    throw;
  }
  // Set only once the page is ready; a page that failed was disposed of above and must not be left
  // here for removeDetailViews to find.
  self->immersiveView_ = controller->limitedView();
  // Held together with the view, and dropped with it in removeDetailViews and cleanupResources.
  self->pageController_ = controller;
  toolkit::Future<void> focused = RequestFocus(activity);
  co_await focused;
}

}  // namespace dockui::features::answers::local_place
