/*
 * Turns applet invocations, home tile taps, footer buttons and due notes into work on the home
 * tiles or on one notes activity. The entry points check their input and hand over to static
 * coroutines, which stop the periodic sync, open an activity and push a list or detail view into
 * it. They share the environment, the current activity and the two controllers. The environment
 * must be set before a push, because the push copies values from it, and the activity must be
 * open, because the push looks it up. When the current activity is discarded, the controllers are
 * dropped and the sync may resume.
 */
#include "dockui/features/notes/communal_notes/dispatcher.h"

#include <utility>

#include "dockui/features/notes/communal_notes/util.h"
#include "dockui/features/notes/communal_notes/note_views.view_types.ferrane.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::notes::communal_notes {

namespace {

namespace activity = ::dockui::activities::activity;
namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
using ::orrindale::api::params::TriggerParams;
using DetailModel = notes_proto::NoteDetailModel;
using ListModel = notes_proto::NoteListModel;

const toolkit::Logger& Log() { return toolkit::Logger::Get("communal_notes_dispatcher"); }

// Allocated once and never deleted, so the reference stays valid even while other statics are
// being destroyed at exit.
const ferrane::Ref<::orrindale::api::ClientOpResult>& DefaultResult() {
  static const auto* result = new ferrane::Ref<::orrindale::api::ClientOpResult>();
  return *result;
}

// The first result of `args`' list whose note has `noteId`.
const Note* FindNote(const CommunalNotesArgs& args, const std::string& noteId) {
  for (const auto& result : args.notes().resultset().result()) {
    // The pointer leads into `args`, so it is valid only while that object lives and is not
    // changed. Callers therefore pass copies of `args` on and keep the original until the note has
    // been copied too.
    if (result.note().metadata().id() == noteId) return &result.note();
  }
  // Null covers both an empty list and an unknown id. Invoke and TileTap then fall back to the
  // list view, while footerQuery does nothing.
  return nullptr;
}

}  // namespace

namespace internal {

std::string ChimeSsml(const std::string& earconUrl) {
  std::string escaped;
  // A single pass over the input, so the ampersand of an entity just written is not escaped again:
  // a&b becomes a&amp;b and stays that way. Bytes outside the five special characters are copied
  // as they are, which leaves UTF-8 sequences whole.
  for (char c : earconUrl) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&apos;"; break;
      default: escaped += c;
    }
  }
  return "<speak><audio src=\"" + escaped + "\"></audio></speak>";
}

}  // namespace internal

// Takes the parts by reference and moves out only what the dispatcher keeps. homeViewState and
// tabbedHome stay in `parts`, because create() moves them into the card manager afterwards.
Dispatcher::Dispatcher(DispatcherParts& parts)
    : broker_(std::move(parts.broker)),
      activityManager_(std::move(parts.activityManager)),
      execution_(std::move(parts.execution)),
      tts_(std::move(parts.tts)),
      env_(std::move(parts.experiments)) {}

std::shared_ptr<Dispatcher> Dispatcher::create(DispatcherParts parts, const CardManagerMaker& makeCardManager) {
  // The constructor is private, so make_shared cannot reach it. The shared pointer must exist
  // before the next statement, which derives the card manager's weak pointer from it.
  auto dispatcher = std::shared_ptr<Dispatcher>(new Dispatcher(parts));
  // The card manager gets a reference to the dispatcher's own env_, not a copy, so later changes
  // to the environment reach it without a message. The broker and execution client are copied,
  // since the dispatcher goes on using its own. cardManager_ is still null while the maker runs,
  // so the maker must not call dispatcher methods that use it.
  dispatcher->cardManager_ = makeCardManager(CardManagerParts{.dispatcher = dispatcher,
                                                              .broker = dispatcher->broker_,
                                                              .execution = dispatcher->execution_,
                                                              .homeViewState = std::move(parts.homeViewState),
                                                              .tabbedHome = std::move(parts.tabbedHome),
                                                              .env = dispatcher->env_});
  return dispatcher;
}

toolkit::Future<void> Dispatcher::dispose() { return cardManager_->dispose(); }

toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> Dispatcher::invoke(
    ::orrindale::api::Protobuf argument, protocol::liborrindale::ClientOpContext context) {
  CommunalNotesArgs args;
  if (!args.ParseFromString(argument.protobufdata())) {
    // Bad input changes nothing: not even the periodic sync is touched.
    return toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>>::Failed(
        toolkit::ArgumentError("The payload is not a CommunalNotesArgs message"));
  }
  // The shared pointer is passed by value and lives in the coroutine frame, so the dispatcher
  // survives each suspension even if its other owners let go. A member coroutine would keep only a
  // bare `this`. The other entry points with a static counterpart follow the same pattern.
  return Invoke(shared_from_this(), std::move(args), std::move(context));
}

// An explicit `listType` wins over the payload. Otherwise a payload with notes gives TABBED as
// soon as its result set has one communal tab and SINGLE when it has none. A payload without
// notes, such as one carrying a single note, resets the type to UNKNOWN rather than keeping the
// previous one.
void Dispatcher::setListTypeOnEnv(const std::optional<CommunalNotesArgs>& args,
                                  std::optional<CommunalNotesEnv::ListType> listType) {
  if (listType) {
    env_.listType = *listType;
  } else if (args && args->has_notes()) {
    env_.listType = args->notes().resultset().communaltab().empty() ? ListModel::SINGLE : ListModel::TABBED;
  } else {
    env_.listType = ListModel::UNKNOWN;
  }
}

toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> Dispatcher::Invoke(std::shared_ptr<Dispatcher> self,
                                                                                   CommunalNotesArgs args,
                                                                                   ClientOpContext context) {
  // Stopped before the first suspension, so no periodic refresh is started while this invocation
  // works. It resumes after a tile refresh below, or in onActivityDiscarded, and in both places
  // only if the environment asks for it.
  self->cardManager_->cancelPeriodicSync();
  const bool homeTile = args.clientaction() == CommunalNotesArgs::UPDATEHOMETILE;
  // A pure tile refresh can arrive while a view is open, so it leaves the UI version, list type
  // and create button as the last other invocation set them.
  if (!homeTile) {
    self->setUiVersionOnEnv(args.uiversion());
    self->setListTypeOnEnv(args);
    self->setCreateNoteClientInput(args);
  }
  // An absent field keeps the earlier choice. The value outlives this call: onActivityDiscarded
  // reads it when the activity goes away, possibly much later.
  if (args.has_shouldstartperiodicsync()) self->env_.shouldStartPeriodicSync = args.shouldstartperiodicsync();

  // The tile refresh ends the invocation. A payload that sets updatehometile and also carries
  // notes updates the tiles but opens no activity.
  if (homeTile || args.updatehometile()) {
    toolkit::Future<void> updated = self->cardManager_->updateModule(args);
    co_await updated;
    // Restarted only after the update has finished, so the periodic refresh does not begin in the
    // middle of it.
    if (self->env_.shouldStartPeriodicSync) self->cardManager_->startPeriodicSync();
    co_return DefaultResult();
  }
  if (args.clientaction() == CommunalNotesArgs::REMOVENOTE) {
    // Also when the detail view has closed on its own (its time-out) while
    // its activity stays: "delete it" still means the note it showed. The
    // list finds that note by its id, so a second removal changes nothing.
    if (self->detailController_ != nullptr) {
      // onActivityDiscarded may reset detailController_ during the await. The local pointer keeps
      // the controller alive until its own method has finished.
      std::shared_ptr<NoteDetailControllerImpl> detail = self->detailController_;
      co_await detail->removeNoteAndMaybeUpdateList();
    }
    co_return DefaultResult();
  }

  co_await self->openActivity();
  if (args.has_notes()) {
    // An id that matches no note in the list is treated like a missing id: the list is shown
    // instead of a detail view.
    const Note* selected = args.notes().has_noteid() ? FindNote(args, args.notes().noteid()) : nullptr;
    if (selected != nullptr) {
      // Temporaries stay out of co_await expressions (g++ 12 destroys them twice).
      DetailPushOptions options{.args = args, .context = context};
      toolkit::Future<void> pushed =
          self->pushNoteDetailView(DetailModel::STATE_CLIENT_INPUT, *selected, std::move(options));
      co_await pushed;
    } else {
      toolkit::Future<void> pushed = self->pushNoteListView(args, context);
      co_await pushed;
    }
  } else if (args.has_note()) {
    // A single note goes into the detail view that is already showing. A new view is pushed only
    // when there is none or its disposal has begun.
    if (!self->detailAlive()) {
      DetailPushOptions options{.args = args, .context = context};
      toolkit::Future<void> pushed =
          self->pushNoteDetailView(DetailModel::STATE_CREATE, args.note().note(), std::move(options));
      co_await pushed;
    } else {
      std::shared_ptr<NoteDetailControllerImpl> detail = self->detailController_;
      toolkit::Future<void> updated = detail->updateNoteInModel(args);
      co_await updated;
      // Checked after the await rather than before it, because the list controller may have been
      // reset in the meantime.
      if (self->listAlive()) self->listController_->updateNoteInModel(args.note().note());
    }
  }
  co_return DefaultResult();
}

toolkit::Future<void> Dispatcher::openActivity() {
  std::shared_ptr<Dispatcher> self = shared_from_this();
  return activityManager_->createActivity().then([self](const std::shared_ptr<activity::ActivityProxy>& opened) {
    self->activity_ = opened;
    // A strong pointer here would close a cycle: the dispatcher holds the activity, whose
    // lifecycle holds this listener, which would hold the dispatcher.
    std::weak_ptr<Dispatcher> weak = self;
    // Held by the activity's lifecycle alone, which lets it go when the
    // activity is discarded: the dispatcher keeps nothing of the activities
    // it opened.
    opened->lifecycle().addListener(toolkit::MakeListener([weak] {
      if (auto dispatcher = weak.lock()) dispatcher->onActivityDiscarded();
    }));
  });
}

// Runs on lifecycle changes of any activity opened here, yet tests only the current one. If A is
// opened and then B, the discard of A finds activity_ pointing at B, which is not DISCARDED, and
// leaves B's controllers alone. activity_ itself is not cleared, which is why PushDetail also asks
// whether it is disposed.
void Dispatcher::onActivityDiscarded() {
  if (activity_ == nullptr || activity_->lifecycle().value() != activity::proto::ActivityState::DISCARDED) return;
  listController_.reset();
  detailController_.reset();
  if (env_.shouldStartPeriodicSync) cardManager_->startPeriodicSync();
}

toolkit::Future<void> Dispatcher::pushNoteListView(CommunalNotesArgs args, std::optional<ClientOpContext> context) {
  return PushList(shared_from_this(), std::move(args), std::move(context));
}

toolkit::Future<void> Dispatcher::PushList(std::shared_ptr<Dispatcher> self, CommunalNotesArgs args,
                                           std::optional<ClientOpContext> context) {
  // activity_ can be replaced while the push is awaited. The local copy makes sure the view and
  // the focus request go to the same activity.
  std::shared_ptr<activity::ActivityProxy> current = self->activity_;
  if (current == nullptr) throw toolkit::StateError("No notes activity is open");
  // `view` stays null until the build function below receives the proxy. The dispatcher goes in as
  // a plain pointer because it owns the controller, and a shared one would keep both alive.
  NoteListControllerInputs inputs{
      .view = nullptr,
      .execution = self->execution_,
      .dispatcher = self.get(),
      .cardManager = self->cardManager_,
      .resultSet = args.notes().resultset(),
      .showOnly = args.showonly(),
      .clientAction = args.clientaction(),
      .bannerMessage = args.bannermessage(),
      .showDeleteMode = args.showdeletemode(),
      .tabLabel = args.notes().tablabel(),
      .createNoteButton = self->env_.createNoteElement,
      .listType = self->env_.listType.value_or(ListModel::UNKNOWN),
      .actionableUi = self->env_.isActionableUi(),
      .context = std::move(context),
  };
  // The function stores the controller as soon as it is built, not after the push completes, so
  // calls arriving in between can already find it. It is mutable because it fills in the captured
  // inputs.
  std::function<std::shared_ptr<NoteListControllerImpl>(std::shared_ptr<NoteListViewProxy>)> build =
      [self, inputs](std::shared_ptr<NoteListViewProxy> view) mutable {
        inputs.view = std::move(view);
        auto controller = std::make_shared<NoteListControllerImpl>(inputs);
        self->listController_ = controller;
        return controller;
      };
  toolkit::Future<std::shared_ptr<NoteListControllerImpl>> pushed =
      current->pushView<ListModel, NoteListControllerImpl, notes_proto::NoteListViewCommandsClient>(
          noteListViewDescriptor, build);
  co_await pushed;
  co_await current->requestFocus();
}

toolkit::Future<void> Dispatcher::pushNoteDetailView(DetailModel::State state, Note note, DetailPushOptions options) {
  return PushDetail(shared_from_this(), state, std::move(note), std::move(options), false);
}

// `mustShow` decides what a missing or disposed activity means. For an ordinary push the view is
// simply no longer wanted and the future completes. For a due note it is an error, so the caller
// learns that nothing was shown.
toolkit::Future<void> Dispatcher::PushDetail(std::shared_ptr<Dispatcher> self, DetailModel::State state, Note note,
                                             DetailPushOptions options, bool mustShow) {
  std::shared_ptr<activity::ActivityProxy> current = self->activity_;
  if (current == nullptr || current->isDisposed()) {
    if (mustShow) throw toolkit::StateError("The notes activity was discarded before the note was shown");
    co_return;
  }
  NoteDetailControllerInputs inputs{
      .view = nullptr,
      .execution = self->execution_,
      .note = std::move(note),
      .state = state,
      .dispatcher = self.get(),
      .actionableUi = self->env_.isActionableUi(),
      .listType = self->env_.listType.value_or(ListModel::UNKNOWN),
      .args = std::move(options.args),
      .context = std::move(options.context),
      .cardManager = self->cardManager_,
      .index = options.index,
      .isDismissView = options.isDismissView,
  };
  std::function<std::shared_ptr<NoteDetailControllerImpl>(std::shared_ptr<NoteDetailViewProxy>)> build =
      [self, inputs](std::shared_ptr<NoteDetailViewProxy> view) mutable {
        inputs.view = std::move(view);
        auto controller = std::make_shared<NoteDetailControllerImpl>(inputs);
        self->detailController_ = controller;
        return controller;
      };
  toolkit::Future<std::shared_ptr<NoteDetailControllerImpl>> pushed =
      current->pushView<DetailModel, NoteDetailControllerImpl>(noteDetailViewDescriptor, build);
  co_await pushed;
  // The activity can be disposed while the push is under way, so it is asked again before focus is
  // requested.
  if (!current->isDisposed()) co_await current->requestFocus();
}

toolkit::Future<void> Dispatcher::onTileTap(ferrane::CalleeContext&, std::vector<Note> notes, std::string noteId) {
  return TileTap(shared_from_this(), std::move(notes), std::move(noteId));
}

toolkit::Future<void> Dispatcher::TileTap(std::shared_ptr<Dispatcher> self, std::vector<Note> notes,
                                          std::string noteId) {
  self->cardManager_->cancelPeriodicSync();
  co_await self->openActivity();
  // These two calls must come before the push, which copies the list type and the actionable flag
  // into the controller's inputs. The explicit TABBED takes precedence over whatever the converted
  // payload would give.
  self->setUiVersionOnEnv(CommunalNotesArgs::ACTIONABLE_STICKY_V1);
  self->setListTypeOnEnv(std::nullopt, ListModel::TABBED);
  CommunalNotesArgs args = convertListToCommunalNotesArgs(notes, noteId);
  const Note* selected = FindNote(args, noteId);
  if (selected == nullptr) {
    toolkit::Future<void> pushed = self->pushNoteListView(args, std::nullopt);
    co_await pushed;
  } else {
    // `args` is copied, not moved, because `selected` still points into it when the next line
    // copies the note.
    DetailPushOptions options{.args = args};
    toolkit::Future<void> pushed = self->pushNoteDetailView(DetailModel::STATE_CLIENT_INPUT, *selected, std::move(options));
    co_await pushed;
  }
}

// Shared by both footer buttons. `remove` picks the note's delete input and also takes the note
// off the home screen; otherwise the change-time input is sent. An id not in `notes` sends no
// query.
void Dispatcher::footerQuery(const std::vector<Note>& notes, const std::string& noteId, bool remove) {
  CommunalNotesArgs args = convertListToCommunalNotesArgs(notes, noteId);
  const Note* note = FindNote(args, noteId);
  if (note == nullptr) return;
  // Detached, so the tile removal neither waits for the query below nor depends on its success.
  if (remove) cardManager_->removeNoteFromHomeScreen(*note).detach();
  ferrane::Ref<liborrindale::ExecuteUserQueryRequest> request;
  auto* r = request.mutate();
  *r->mutable_clientinput() =
      remove ? note->touchactions().deletenote().clientinput() : note->touchactions().changetime().clientinput();
  r->mutable_triggerparams()->set_triggertype(TriggerParams::TOUCH);
  r->mutable_triggerparams()->set_prefernotts(true);
  // The callback captures nothing, so it can run after the dispatcher is gone. A failure is only
  // logged, as the button's future has already completed by itself.
  execution_.executeUserQuery(request).onComplete([](const auto& sent) {
    if (sent.hasError()) Log().warning("A home tile query failed: " + toolkit::ErrorText(sent.error().error));
  });
}

toolkit::Future<void> Dispatcher::onFooterTapDelete(ferrane::CalleeContext&, std::vector<Note> notes,
                                                    std::string noteId) {
  footerQuery(notes, noteId, true);
  return toolkit::MakeFuture();
}

toolkit::Future<void> Dispatcher::onFooterTapSetATime(ferrane::CalleeContext&, std::vector<Note> notes,
                                                      std::string noteId) {
  footerQuery(notes, noteId, false);
  return toolkit::MakeFuture();
}

toolkit::Future<void> Dispatcher::triggerNote(Note note, DetailModel::State) {
  return Trigger(shared_from_this(), std::move(note));
}

toolkit::Future<void> Dispatcher::playChimeTts() {
  ferrane::Ref<liborrindale::PlayTtsRequest> request;
  request.mutate()->set_text(internal::ChimeSsml(notesStaticContentUrl(kNoteEarconPath)));
  // The reply carries nothing the caller needs, so it is dropped to give a future without a value.
  return tts_.playTts(request).then([](const auto&) {});
}

toolkit::Future<void> Dispatcher::Trigger(std::shared_ptr<Dispatcher> self, Note note) {
  self->cardManager_->cancelPeriodicSync();
  co_await self->openActivity();
  // A failed chime must not keep the due note off the screen.
  toolkit::Future<void> chime = self->playChimeTts();
  // outcome() hands a failure back as a value. A plain co_await would raise it here and end the
  // coroutine before the push. Waiting also means the view appears only after the chime request
  // has finished.
  auto played = co_await chime.outcome();
  if (!played.ok()) Log().warning("The note chime failed: " + toolkit::ErrorText(played.error().error));
  DetailPushOptions options{.isDismissView = true};
  // The activity may be discarded while the chime is awaited, so this passes true for `mustShow`:
  // the trigger then fails instead of passing for a shown note.
  toolkit::Future<void> pushed = PushDetail(self, DetailModel::STATE_VIEW, std::move(note), std::move(options), true);
  co_await pushed;
}

// Without a live list this does nothing and still succeeds. With one, the update is started but
// not awaited, so the returned future says nothing about its result and an error appears only in
// the log.
toolkit::Future<void> Dispatcher::updateListView(int index, std::string noteId) {
  if (listAlive()) {
    ferrane::Ref<google::protobuf::Int32Value> value;
    value.mutate()->set_value(index);
    listController_->updateList(value, std::move(noteId)).onComplete([](const auto& done) {
      if (done.hasError()) Log().warning("The list update failed: " + toolkit::ErrorText(done.error().error));
    });
  }
  return toolkit::MakeFuture();
}

toolkit::Future<void> Dispatcher::updateListViewWithNote(Note note) {
  // listAlive() also guards against a null controller. The removal is detached, so the caller
  // continues before the list has changed.
  if (listAlive()) listController_->removeSingleNoteFromTabbedList(std::move(note)).detach();
  return toolkit::MakeFuture();
}

}  // namespace dockui::features::notes::communal_notes
