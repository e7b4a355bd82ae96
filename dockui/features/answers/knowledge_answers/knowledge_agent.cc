/*
 * Turns knowledge client ops into views on screen and keeps them up to date. invoke() picks a flow
 * by the argument's type; the flow either gives a new model to a view that is already shown or
 * drops the old views, gets an activity if needed and pushes a new view. Model notifiers,
 * controllers and view proxies are kept between calls, and the flows read them to tell an update
 * from a new answer. The selection gate is shared too: a tap on a list item closes it, and a new
 * list or a failed query opens it.
 */
#include "dockui/features/answers/knowledge_answers/knowledge_agent.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/features/answers/knowledge_answers/attributions/attribution_links.h"
#include "dockui/presenter/utils/register.h"
#include "dockui/features/answers/knowledge_answers/knowledge_views.view_types.ferrane.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/runtime/timeline.h"

namespace dockui::features::answers::knowledge_answers {

namespace {

using ferrane::Ref;
namespace activity = ::dockui::activities::activity;
namespace activity_proto = ::orrindale::ferrane::tidelantern::system::activity;
namespace browser_window = ::orrindale::ferrane::tidelantern::system::browser_window;
namespace core_ui = ::orrindale::api::core_types::ui;

const toolkit::Logger& Log() { return toolkit::Logger::Get(kKnowledgeAgentLogger); }

// invoke() compares these names with the argument's protobuftype() as whole strings, so a name
// with a prefix would not match.
constexpr char kListArgsType[] = "orrindale.api.client_op.ui.ShowListCardArgs";
constexpr char kEntityArgsType[] = "orrindale.api.client_op.ui.ShowKnowledgeEntityArgs";
constexpr char kPropertyArgsType[] = "orrindale.api.client_op.ui.ShowPropertyAnswerArgs";

// Throws on data that does not parse, so that a flow never starts, and no view is removed, for a
// half-read message.
template <class M>
M Parse(const ::orrindale::api::Protobuf& argument) {
  M message;
  if (!message.ParseFromString(argument.protobufdata())) {
    throw toolkit::FormatException("The data of " + argument.protobuftype() + " does not parse");
  }
  return message;
}

bool IsShown(const presenter::LimitedActivityViewProxy& view) { return view.isShown(); }

// A missing controller counts as not shown, which lets the flows call this before the first push
// and after a removal.
template <class Controller>
bool ControllerViewShown(const std::shared_ptr<Controller>& controller) {
  return controller != nullptr && IsShown(controller->limitedView());
}

// Disposes only a view that is already DISCARDED. For a view in another state this does nothing,
// and the callers merely let go of it. The disposal is detached, so neither its end nor its
// failure holds up the caller.
template <class Controller>
void DisposeViewIfDiscarded(const std::shared_ptr<Controller>& controller) {
  if (controller == nullptr) return;
  if (controller->limitedView().viewLifecycle().value() != activity_proto::ActivityViewState::DISCARDED) return;
  controller->limitedView().disposeView().detach();
}

// The same rule for a bare view proxy. The builders store the proxy while the push is still under
// way, so it can be known when the controller is not.
void DisposeActivityViewIfDiscarded(const std::shared_ptr<activity::ActivityViewProxyCommon>& view) {
  if (view == nullptr) return;
  if (view->viewLifecycle().value() != activity_proto::ActivityViewState::DISCARDED) return;
  view->dispose().detach();
}

// Returned unfrozen, so that the caller can add its own settings before it calls freeze();
// PushEntityView() does so.
Ref<activity_proto::ActivityViewAttributes> TransientAttributes(const Ref<google::protobuf::Duration>& timeout,
                                                                const liborrindale::ClientOpContext& context) {
  Ref<activity_proto::ActivityViewAttributes> attributes;
  attributes.mutate()->set_mode(activity_proto::TRANSIENT);
  *attributes.mutate()->mutable_timeout() = *timeout;
  *attributes.mutate()->mutable_clientopcontext() = context;
  return attributes;
}

// For these types handleItemSelection() opens an entity view from the list item's own data at
// once. Any other type, including one added to the enum later, waits for the query's answer.
bool OpensEntityLocally(core_ui::KnowledgeEntityType type) {
  switch (type) {
    case core_ui::KNOWLEDGE_ENTITY_TYPE_MOVIE:
    case core_ui::KNOWLEDGE_ENTITY_TYPE_BOOK:
    case core_ui::KNOWLEDGE_ENTITY_TYPE_TV_SERIES:
    case core_ui::KNOWLEDGE_ENTITY_TYPE_PERSON:
    case core_ui::KNOWLEDGE_ENTITY_TYPE_ALBUM_OR_SONG:
      return true;
    default:
      return false;
  }
}

// Keeps the first of entries that are MessageEquals. Each entry is hashed
// once and compared only with the kept ones of its hash (comparing it with
// every one kept grew with the square of the list).
template <class T>
void RemoveRepeats(google::protobuf::RepeatedPtrField<T>& field) {
  google::protobuf::RepeatedPtrField<T> kept;
  // Maps a hash to indices in kept. For entries A, B, A the third finds index 0 under A's hash and
  // is skipped, which leaves A, B in their first order.
  std::unordered_multimap<size_t, int> keptByHash;
  for (const T& entry : field) {
    const size_t hash = ferrane::MessageHash(entry);
    const auto [first, last] = keptByHash.equal_range(hash);
    // Different entries can share a hash, so a match of the hash alone is not enough to drop one.
    const bool seen =
        std::any_of(first, last, [&](const auto& held) { return ferrane::MessageEquals(kept[held.second], entry); });
    if (seen) continue;
    // The size is read before the entry is added, which makes it the index the entry is about to
    // get.
    keptByHash.emplace(hash, kept.size());
    *kept.Add() = entry;
  }
  field.Swap(&kept);
}

// Logs the failure of work nobody waits for.
template <class T>
void LogFailure(const toolkit::Future<T>& work, std::string what) {
  work.onComplete([what = std::move(what)](const toolkit::Future<T>& done) {
    if (done.hasError()) Log().warning(what + ": " + done.error().text());
  });
}

}  // namespace

namespace internal {

// Builds the model for an entity that is shown already. Fields the update does not set keep their
// current values.
kentity::KnowledgeEntity MergedEntity(const kentity::KnowledgeEntity& current, const kentity::KnowledgeEntity& update) {
  kentity::KnowledgeEntity merged = current;
  // MergeFrom() appends repeated fields instead of replacing them: properties P1, P2 merged with
  // P2, P3 become P1, P2, P2, P3. The calls to RemoveRepeats() below bring that back to P1, P2,
  // P3.
  merged.MergeFrom(update);
  auto* args = merged.mutable_showknowledgeentityargs();
  RemoveRepeats(*args->mutable_properties());
  RemoveRepeats(*args->mutable_descriptionattributions());
  // A picture sent again is not kept twice: an answer updated with the same
  // arguments turn after turn would otherwise hold, copy and send one more
  // copy of every picture each time. New pictures still follow the old ones.
  RemoveRepeats(*args->mutable_imageitem());
  // The shelf handles stay those of the shown model.
  *merged.mutable_zemblaviewhandles() = current.zemblaviewhandles();
  return merged;
}

}  // namespace internal

// ------------------------------------------------------------------ selection gate

void ListSelectionGate::close() {
  closed_ = true;
  // Without this, the timer of an earlier closing could reopen the gate before the new wait is
  // over.
  reopen_.cancel();
  // The fallback for a query that succeeds but brings no new view: without it the list would go on
  // ignoring taps.
  reopen_ = toolkit::Timer::Run(kReopenAfter, [this] {
    if (!closed_) return;
    Log().info("No answer to the list selection; the list takes selections again");
    closed_ = false;
  });
}

// Stops the timer as well, so that no reopening is left pending for a selection that is already
// settled.
void ListSelectionGate::open() {
  closed_ = false;
  reopen_.cancel();
}

// Stops only the timer and leaves closed_ as it is. A closed gate then stays closed, however long
// the entity view is up, until open() is called.
void ListSelectionGate::holdForEntityView() { reopen_.cancel(); }

// ------------------------------------------------------------------ agent

KnowledgeAgent::KnowledgeAgent(Services services) : services_(std::move(services)) {}

toolkit::Future<void> KnowledgeAgent::init(ferrane::CalleeContext&) { return Init(shared_from_this()); }

// Takes the agent by shared pointer, which the coroutine keeps across its waits, so the agent
// lives until the registration ends. The registrations run one after another with the same
// handler; if one fails, the later ones are not made.
toolkit::Future<void> KnowledgeAgent::Init(std::shared_ptr<KnowledgeAgent> self) {
  auto handler = std::make_shared<protocol::InvokeHandler>(self);
  auto& s = self->services_;
  toolkit::Future<void> applet =
      presenter::registerAppletHandler(s.applets, kKnowledgeAnswersApplet, s.broker, handler);
  co_await applet;
  auto entity = presenter::registerClientOpHandler(s.broker, kShowKnowledgeEntityOp, s.clientOps, 6, handler);
  co_await entity;
  auto list = presenter::registerClientOpHandler(s.broker, kShowNativeListCardOp, s.clientOps, 7, handler);
  co_await list;
  auto property = presenter::registerClientOpHandler(s.broker, kShowPropertyAnswerOp, s.clientOps, 6, handler);
  co_await property;
}

toolkit::Future<void> KnowledgeAgent::dispose(ferrane::CalleeContext&) {
  // Opening the gate also cancels its timer, so it does not fire while the host is being disposed.
  selection_.open();
  return host_->dispose();
}

// Takes the same path as a client op, only with an empty context.
toolkit::Future<Ref<::orrindale::api::ClientOpResult>> KnowledgeAgent::invokeFeature(
    ferrane::CalleeContext&, Ref<::orrindale::api::Protobuf> request) {
  return invoke(*request, liborrindale::ClientOpContext());
}

// The argument and context are taken by value because they must outlive the caller's copies while
// the flow is suspended; type below refers into that argument.
toolkit::Future<Ref<::orrindale::api::ClientOpResult>> KnowledgeAgent::invoke(::orrindale::api::Protobuf argument,
                                                                              liborrindale::ClientOpContext context) {
  auto self = shared_from_this();
  // Comes before the type check, so an empty argument gives an empty result whatever its type. A
  // message with all fields at their defaults also serializes to no bytes and ends here.
  if (argument.protobufdata().empty()) co_return Ref<::orrindale::api::ClientOpResult>::DefaultInstance();
  toolkit::TimelineInstant("Knowledge - handle ClientOp");
  const std::string& type = argument.protobuftype();
  if (type == kListArgsType) {
    auto flow = ListFlow(self, Parse<ListArgs>(argument), std::move(context));
    co_await flow;
  } else if (type == kEntityArgsType) {
    auto flow = EntityFlow(self, Parse<EntityArgs>(argument), std::move(context));
    co_await flow;
  } else if (type == kPropertyArgsType) {
    auto flow = PropertyFlow(self, Parse<PropertyArgs>(argument), std::move(context));
    co_await flow;
  } else {
    throw toolkit::ArgumentError("Unexpected protobufType for KnowledgeAnswers: " + type);
  }
  co_return Ref<::orrindale::api::ClientOpResult>::DefaultInstance();
}

// False when there is no activity at all, so the flows test activity_ for null as well.
bool KnowledgeAgent::activityIsDiscarded() const {
  return activity_ != nullptr && activity_->lifecycle().value() == activity_proto::ActivityState::DISCARDED;
}

// Not the opposite of activityIsDiscarded(): with no activity, or in the UNSPECIFIED state, both
// are false.
bool KnowledgeAgent::activityExists() const {
  if (activity_ == nullptr) return false;
  const auto state = activity_->lifecycle().value();
  return state != activity_proto::ActivityState::UNSPECIFIED && state != activity_proto::ActivityState::DISCARDED;
}

// Looks at the list's current model, so the answer changes with each list update and is false once
// removeListView() has run.
bool KnowledgeAgent::inKnowledgeList(const std::string& token) const {
  if (listModel_ == nullptr) return false;
  for (const auto& item : listModel_->value()->showlistcardargs().items()) {
    if (item.entitytoken() == token) return true;
  }
  return false;
}

bool KnowledgeAgent::isListRelated(const ListArgs& args) const {
  if (listModel_ == nullptr) return false;
  std::set<std::string> current;
  for (const auto& item : listModel_->value()->showlistcardargs().items()) {
    // One shown item without a token makes the lists unrelated. It also keeps the empty token out
    // of current, so new items without a token can't count as shared.
    if (item.entitytoken().empty()) return false;
    current.insert(item.entitytoken());
  }
  // A set, so that a token repeated in the new list counts once, both as shared and in the total.
  std::set<std::string> fresh;
  for (const auto& item : args.items()) fresh.insert(item.entitytoken());
  size_t shared = 0;
  for (const auto& token : fresh) shared += current.count(token);
  return static_cast<double>(shared) > 0.2 * static_cast<double>(fresh.size());
}

// Returns true when the activity is not SHOWN yet. The flows call removeDetailViews() before this,
// because the controllers are only set to null here and could not be disposed afterwards.
toolkit::Future<bool> KnowledgeAgent::RequestActivity(std::shared_ptr<KnowledgeAgent> self, std::string entityToken) {
  Log().info("Event: Creating new Activity");
  activity_proto::ActivityTag tag;
  tag.set_knowledgeentitytoken(entityToken.empty() ? kUnknownEntityTag : entityToken);
  auto ensured = self->services_.activityManager->ensureActivity({tag});
  // If the request fails, the exception leaves here, before the old activity, controllers and
  // models are touched.
  self->activity_ = co_await ensured;
  // These belong to views of the previous activity. Kept, they could make a later flow update a
  // view that is not in the new one.
  self->listController_ = nullptr;
  self->entityController_ = nullptr;
  self->propertyAnswerController_ = nullptr;
  self->listModel_ = nullptr;
  self->entityModel_ = nullptr;
  self->propertyAnswerModel_ = nullptr;
  co_return self->activity_->lifecycle().value() != activity_proto::ActivityState::SHOWN;
}

// ------------------------------------------------------------------ flows

toolkit::Future<void> KnowledgeAgent::EntityFlow(std::shared_ptr<KnowledgeAgent> self, EntityArgs args,
                                                 Context context) {
  const std::string token = args.entitytoken();
  // The same entity, still on screen, is updated in place. An empty token is excluded, because two
  // entities without one can't be told to be the same.
  if (!token.empty() && self->entityModel_ != nullptr &&
      self->entityModel_->value()->showknowledgeentityargs().entitytoken() == token && self->activityExists() &&
      ControllerViewShown(self->entityController_)) {
    self->updateEntityView(args, context);
    co_return;
  }
  // Removes a property answer as well as an entity, so at most one detail view is tracked after
  // this. The list's model stays, as the next check needs it.
  self->removeDetailViews();
  // An entity of the current list is pushed into the list's activity; any other one gets an
  // activity of its own request.
  if (!self->inKnowledgeList(token) || self->activityIsDiscarded() || self->activity_ == nullptr) {
    auto requested = RequestActivity(self, "");
    co_await requested;
  }
  auto pushed = PushEntityView(self, std::move(args), std::move(context));
  co_await pushed;
}

toolkit::Future<void> KnowledgeAgent::ListFlow(std::shared_ptr<KnowledgeAgent> self, ListArgs args, Context context) {
  // A new list settles the selection that was waiting, so its items must take taps from the start.
  self->selection_.open();
  self->removeDetailViews();
  // A related list goes into the view that is already there. Its model is replaced as a whole, not
  // merged as an entity's is, so items missing from the new list disappear.
  if (ControllerViewShown(self->listController_) && self->isListRelated(args)) {
    Log().info("Event: Updating Knowledge List view with a proto.");
    if (self->listModel_ != nullptr) {
      Ref<klist::KnowledgeList> model;
      *model.mutate()->mutable_showlistcardargs() = args;
      *model.mutate()->mutable_clientopcontext() = context;
      model.freeze();
      self->listModel_->setValue(model);
    }
    co_return;
  }
  // Has to come before RequestActivity(), which clears listController_ without disposing the
  // discarded view behind it.
  self->removeListView();
  auto requested = RequestActivity(self, "");
  co_await requested;
  auto pushed = PushListView(self, std::move(args), std::move(context));
  co_await pushed;
}

toolkit::Future<void> KnowledgeAgent::PropertyFlow(std::shared_ptr<KnowledgeAgent> self, PropertyArgs args,
                                                   Context context) {
  const std::string token = args.entitytoken();
  // The answer for the same entity, still on screen, is refreshed in place instead of being pushed
  // again.
  if (self->propertyAnswerModel_ != nullptr &&
      self->propertyAnswerModel_->value()->showpropertyanswerargs().entitytoken() == token && self->activityExists() &&
      ControllerViewShown(self->propertyAnswerController_)) {
    self->updatePropertyView(args, context);
    co_return;
  }
  self->removeDetailViews();
  // Stays false when the list's activity is reused. It becomes true only if the requested activity
  // is not SHOWN yet, and the push then gets heroAnimationDelay false; over an activity that is
  // already up it gets true.
  bool isNew = false;
  // An answer about an entity of the list opens over it, unless the list's
  // activity is gone: a push there would fail and lose the answer.
  if (!self->inKnowledgeList(token) || self->activityIsDiscarded() || self->activity_ == nullptr) {
    auto requested = RequestActivity(self, token);
    isNew = co_await requested;
  }
  auto pushed = PushPropertyView(self, std::move(args), std::move(context), !isNew);
  co_await pushed;
}

// ------------------------------------------------------------------ pushes

toolkit::Future<void> KnowledgeAgent::PushEntityView(std::shared_ptr<KnowledgeAgent> self, EntityArgs args,
                                                     Context context) {
  Log().info("Event: Creating new Knowledge Entity view.");
  Ref<kentity::KnowledgeEntity> model;
  *model.mutate()->mutable_showknowledgeentityargs() = std::move(args);
  *model.mutate()->mutable_clientopcontext() = context;
  model.freeze();
  // The agent and the controller get the same notifier, which is how updateEntityView() later
  // reaches the view without a new push.
  auto notifier = std::make_shared<ModelNotifier<kentity::KnowledgeEntity>>(model);
  self->entityModel_ = notifier;
  auto attributes = TransientAttributes(activity::ActivityTimeout::transientMedium(), context);
  attributes.mutate()->set_herotransitiondestination(false);
  attributes.mutate()->mutable_suggestionsoptions()->set_showafterttscompletion(true);
  attributes.freeze();
  // The entity view now answers the list's selection; its disposal reopens it.
  self->selection_.holdForEntityView();
  // The agent keeps the controller, so callbacks that held the agent strongly could keep both
  // alive forever.
  std::weak_ptr<KnowledgeAgent> weak = self;
  // activity_ can be replaced while this coroutine waits. The local copy makes the push and the
  // focus request go to the same activity.
  auto activity = self->activity_;
  std::function<std::shared_ptr<KnowledgeEntityViewControllerImpl>(std::shared_ptr<EntityViewProxy>)> builder =
      [weak, notifier, activity](std::shared_ptr<EntityViewProxy> view) {
        auto agent = weak.lock();
        if (agent == nullptr) throw toolkit::StateError("The knowledge agent is gone");
        // Stored as soon as the builder runs, so an update can set the view's attributes through
        // it.
        agent->entityView_ = view;
        return KnowledgeEntityViewControllerImpl::create({.view = view,
                                                          .model = notifier,
                                                          .openAttributionsLink =
                                                              [weak](const std::string& url) {
                                                                if (auto a = weak.lock()) a->openAttributionsLink(url);
                                                              },
                                                          .enableListViewItemSelection =
                                                              [weak] {
                                                                if (auto a = weak.lock())
                                                                  a->enableListViewItemSelection();
                                                              },
                                                          .shelves = agent->shelves(),
                                                          .activity = activity});
      };
  auto pushed = activity->pushView<kentity::KnowledgeEntity, KnowledgeEntityViewControllerImpl>(
      knowledgeEntityViewDescriptor, std::move(builder), attributes);
  // Focus is requested only after the push has succeeded; a failed push throws here and leaves
  // entityController_ as it was.
  self->entityController_ = co_await pushed;
  auto focus = activity->requestFocus();
  co_await focus;
}

toolkit::Future<void> KnowledgeAgent::PushListView(std::shared_ptr<KnowledgeAgent> self, ListArgs args,
                                                   Context context) {
  Log().info("Event: Creating new Knowledge List view.");
  Ref<klist::KnowledgeList> model;
  *model.mutate()->mutable_showlistcardargs() = std::move(args);
  *model.mutate()->mutable_clientopcontext() = context;
  model.freeze();
  auto notifier = std::make_shared<ModelNotifier<klist::KnowledgeList>>(model);
  self->listModel_ = notifier;
  // The list gets the short timeout, while both detail views get the medium one.
  auto attributes = TransientAttributes(activity::ActivityTimeout::transientShort(), context);
  attributes.freeze();
  std::weak_ptr<KnowledgeAgent> weak = self;
  auto activity = self->activity_;
  // Unlike the detail builders, this one needs nothing from the agent and stores no view proxy, so
  // the list is later reached through its controller alone.
  std::function<std::shared_ptr<KnowledgeListViewControllerImpl>(std::shared_ptr<ListViewProxy>)> builder =
      [weak, notifier, context](std::shared_ptr<ListViewProxy> view) {
        return KnowledgeListViewControllerImpl::create(
            {.view = view,
             .model = notifier,
             .handleSelection =
                 [weak](ka::KnowledgeListItem item, liborrindale::ClientOpContext itemContext) {
                   auto agent = weak.lock();
                   // A tap that arrives after the agent is gone ends quietly with a finished
                   // future.
                   if (agent == nullptr) return toolkit::MakeFuture();
                   return agent->handleItemSelection(std::move(item), std::move(itemContext));
                 },
             // Nothing of the agent depends on the hero destinations.
             .updateHeroDestination = [](ka::UpdateHeroDestinationRequest) { return toolkit::MakeFuture(); },
             .clientOpContext = context});
      };
  auto pushed =
      activity->pushView<klist::KnowledgeList, KnowledgeListViewControllerImpl, ka::KnowledgeListCommandsClient>(
          knowledgeListViewDescriptor, std::move(builder), attributes);
  self->listController_ = co_await pushed;
  auto focus = activity->requestFocus();
  co_await focus;
}

toolkit::Future<void> KnowledgeAgent::PushPropertyView(std::shared_ptr<KnowledgeAgent> self, PropertyArgs args,
                                                       Context context, bool heroAnimationDelay) {
  Ref<ka::PropertyAnswer> model;
  *model.mutate()->mutable_showpropertyanswerargs() = std::move(args);
  *model.mutate()->mutable_clientopcontext() = context;
  // The caller decides on the delay from the state of the activity. The scroll reset is false for
  // a first showing; updatePropertyView() sets both the other way for a view that is already up.
  model.mutate()->set_heroanimationdelay(heroAnimationDelay);
  model.mutate()->set_resetautoscrollonupdate(false);
  model.freeze();
  auto notifier = std::make_shared<ModelNotifier<ka::PropertyAnswer>>(model);
  self->propertyAnswerModel_ = notifier;
  auto attributes = TransientAttributes(activity::ActivityTimeout::transientMedium(), context);
  attributes.freeze();
  std::weak_ptr<KnowledgeAgent> weak = self;
  auto activity = self->activity_;
  std::function<std::shared_ptr<PropertyAnswerViewControllerImpl>(std::shared_ptr<PropertyViewProxy>)> builder =
      [weak, notifier, activity](std::shared_ptr<PropertyViewProxy> view) {
        auto agent = weak.lock();
        if (agent == nullptr) throw toolkit::StateError("The knowledge agent is gone");
        agent->propertyAnswerView_ = view;
        return PropertyAnswerViewControllerImpl::create({.activity = activity,
                                                         .view = view,
                                                         .model = notifier,
                                                         .openAttributionsLink =
                                                             [weak](const std::string& url) {
                                                               if (auto a = weak.lock()) a->openAttributionsLink(url);
                                                             },
                                                         .browserWindow = agent->services_.browserWindow,
                                                         .shelves = agent->shelves(),
                                                         .mapSettings = agent->services_.mapSettings});
      };
  auto pushed = activity->pushView<ka::PropertyAnswer, PropertyAnswerViewControllerImpl>(
      propertyAnswerViewDescriptor, std::move(builder), attributes);
  self->propertyAnswerController_ = co_await pushed;
  auto focus = activity->requestFocus();
  co_await focus;
}

// ------------------------------------------------------------------ updates and removals

void KnowledgeAgent::updateEntityView(const EntityArgs& args, const Context& context) {
  Log().info("Event: Updating Knowledge Entity view with a proto.");
  kentity::KnowledgeEntity update;
  *update.mutable_showknowledgeentityargs() = args;
  *update.mutable_clientopcontext() = context;
  // entityModel_ must not be null, which EntityFlow() checks before it calls this. The current
  // message is not changed: the merge goes into a new frozen one, and setting that is what passes
  // the change on.
  entityModel_->setValue(Ref<kentity::KnowledgeEntity>::Frozen(internal::MergedEntity(*entityModel_->value(), update)));
  // The view's attributes hold their own copy of the context from the push, so the model's new
  // context does not reach them by itself.
  if (entityView_ != nullptr) {
    LogFailure(entityView_->setAttributes([context](activity_proto::ActivityViewAttributes& attributes) {
      *attributes.mutable_clientopcontext() = context;
    }),
               "The entity view kept its context");
  }
}

void KnowledgeAgent::updatePropertyView(const PropertyArgs& args, const Context& context) {
  Log().info("Event: Updating Property Answers view with a proto.");
  // Built from the new arguments alone, so nothing of the previous answer is carried over.
  // PropertyFlow() has checked that propertyAnswerModel_ is set.
  Ref<ka::PropertyAnswer> model;
  *model.mutate()->mutable_showpropertyanswerargs() = args;
  *model.mutate()->mutable_clientopcontext() = context;
  model.mutate()->set_heroanimationdelay(false);
  model.mutate()->set_resetautoscrollonupdate(true);
  model.freeze();
  propertyAnswerModel_->setValue(model);
  if (propertyAnswerView_ != nullptr) {
    LogFailure(propertyAnswerView_->setAttributes([context](activity_proto::ActivityViewAttributes& attributes) {
      *attributes.mutable_clientopcontext() = context;
    }),
               "The property answer view kept its context");
  }
}

// The disposals must come first, because they need the pointers that are cleared below. Clearing
// the models also makes the next flow push a new view instead of updating.
void KnowledgeAgent::removeDetailViews() {
  DisposeViewIfDiscarded(entityController_);
  DisposeActivityViewIfDiscarded(entityView_);
  DisposeViewIfDiscarded(propertyAnswerController_);
  DisposeActivityViewIfDiscarded(propertyAnswerView_);
  entityController_ = nullptr;
  propertyAnswerController_ = nullptr;
  entityModel_ = nullptr;
  propertyAnswerModel_ = nullptr;
  entityView_ = nullptr;
  propertyAnswerView_ = nullptr;
}

// Kept apart from removeDetailViews() because a detail view can open over a list that has to stay.
void KnowledgeAgent::removeListView() {
  DisposeViewIfDiscarded(listController_);
  listController_ = nullptr;
  listModel_ = nullptr;
}

// ------------------------------------------------------------------ selection and links

toolkit::Future<void> KnowledgeAgent::handleItemSelection(ka::KnowledgeListItem item,
                                                          liborrindale::ClientOpContext context) {
  if (selection_.isClosed()) {
    Log().info("A list selection while the last one is answered is ignored");
    return toolkit::MakeFuture();
  }
  // An item without this action sends no query and leaves the gate open, but can still open
  // locally below.
  if (item.touchactions().has_selectitem()) {
    // Closed before the query is sent, so that a second tap can't start another one. It must also
    // precede PushEntityView(), whose holdForEntityView() stops the timer started here.
    selection_.close();
    Ref<liborrindale::ExecuteUserQueryRequest> request;
    *request.mutate()->mutable_clientinput() = item.touchactions().selectitem().clientinput();
    request.freeze();
    // The query can finish after the agent is gone, so its callback must not keep the agent alive
    // or rely on it.
    std::weak_ptr<KnowledgeAgent> weak = weak_from_this();
    services_.execution.executeUserQuery(request).onComplete(
        [weak](const toolkit::Future<Ref<liborrindale::OrrindaleExecutionResult>>& done) {
          // Success does not open the gate, as the answer itself is still to come; a failure opens
          // it at once instead of after the timer.
          if (!done.hasError()) return;
          Log().warning("The list selection's query failed: " + done.error().text());
          if (auto self = weak.lock()) self->selection_.open();
        });
  }
  // Shows the entity from what the list already knows. When the query's answer arrives with the
  // same non-empty token and this view is still shown, EntityFlow() merges the answer into it.
  if (OpensEntityLocally(item.knowledgeentitytype()) && activity_ != nullptr) {
    EntityArgs args;
    args.set_title(item.title());
    args.set_knowledgeentitytype(item.knowledgeentitytype());
    args.set_entitytoken(item.entitytoken());
    *args.mutable_imageitem() = item.imageitems();
    LogFailure(PushEntityView(shared_from_this(), std::move(args), std::move(context)),
               "The chosen entity did not open");
  }
  // Returns a finished future without waiting for the query or the push, whose failures are only
  // logged.
  return toolkit::MakeFuture();
}

void KnowledgeAgent::openAttributionsLink(const std::string& url) {
  std::optional<std::string> link = attributionLinkToOpen(url);
  // Without a link to open or a browser window client the tap has no effect.
  if (!link.has_value() || !services_.browserWindow.has_value()) return;
  Ref<browser_window::OpenBrowserWindowRequest> request;
  request.mutate()->set_url(*link);
  *request.mutate()->mutable_activity() = *ActivityHandleOf(activity_);
  request.mutate()->set_source(
      ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata::KNOWLEDGE_ANSWERS);
  request.freeze();
  LogFailure(services_.browserWindow->openBrowserWindow(request), "The attribution link did not open");
}

}  // namespace dockui::features::answers::knowledge_answers
