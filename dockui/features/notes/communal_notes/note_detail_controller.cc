/*
 * Drives one note detail view and keeps the home tiles and the note list in step with it. The
 * constructor starts the model, attribute and home screen updates without waiting, then has
 * updateDisplayContext() read the note back from the view's model. Edit, change-time and delete
 * requests share sendQuery(), which sends the client input found in the request's own note.
 * Dismissing and updating run as coroutines that hold a shared pointer to the controller and wait
 * for each step before the next.
 */
#include "dockui/features/notes/communal_notes/note_detail_controller.h"

#include <utility>

#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/features/notes/communal_notes/util.h"
#include "dockui/framework/logging.h"
#include "knowledge_context.pb.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::notes::communal_notes {

namespace {

namespace activity = ::dockui::activities::activity;
namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
using ::orrindale::api::params::TriggerParams;
using Model = notes_proto::NoteDetailModel;

const toolkit::Logger& Log() { return toolkit::Logger::Get(kNoteDetailControllerLogger); }

// The view's time-out: what the voice service chose for a note being created, else 60 s.
ferrane::Ref<google::protobuf::Duration> CreateTimeout(const std::optional<CommunalNotesArgs>& args, Model::State state) {
  if (state == Model::STATE_CREATE) {
    return activity::toProtoDuration(toolkit::Seconds(args ? args->notedetailtimeoutseconds() : 0));
  }
  return activity::ActivityTimeout::transientMedium();
}

}  // namespace

namespace internal {

::orrindale::api::params::PumiceDisplayContextParams CreateQdcParams(
    const ::attentional_entities::ClientEntityMention& mention) {
  ::orrindale::api::params::PumiceDisplayContextParams params;
  auto* entity = params.add_interactables()->mutable_entitymention();
  *entity = mention;
  // The copied mention brings its own properties along; they are dropped first so that visibility
  // is the one property the context reports.
  entity->clear_mentionproperties();
  entity->mutable_mentionproperties()->mutable_spatialproperties()->set_visibility(
      ::attentional_entities::SpatialProperties::VISIBLE);
  return params;
}

}  // namespace internal

NoteDetailControllerImpl::NoteDetailControllerImpl(NoteDetailControllerInputs inputs) : inputs_(std::move(inputs)) {
  // The inputs are copied into locals because the [=] lambdas below would capture this if they
  // named inputs_. With their own copies, the detached updates do not depend on the controller's
  // lifetime.
  const Note note = inputs_.note;
  const Model::State state = inputs_.state;
  // A missing index becomes 0, and the model cannot tell it from the first position.
  // removeNoteAndMaybeUpdateList() later passes this number on together with the note's id.
  const int index = inputs_.index.value_or(0);
  const bool actionable = inputs_.actionableUi;
  const bool dismissView = inputs_.isDismissView;
  const std::optional<CommunalNotesArgs> args = inputs_.args;
  inputs_.view->setModel([=](Model& m) {
    *m.mutable_note() = note;
    m.set_notestate(state);
    m.set_index(index);
    m.set_isactionableuienabled(actionable);
    // Without arguments both placeholders keep what the model already holds. The content
    // placeholder is filled from titleplaceholder(), a mapping that RunUpdate() repeats, so a
    // change here belongs there too.
    if (args) {
      m.set_headingplaceholder(args->detailoverrideargs().headingplaceholder());
      m.set_contentplaceholder(args->detailoverrideargs().titleplaceholder());
    }
    m.set_isdismissview(dismissView);
  }).detach();
  const ClientOpContext context = inputs_.context.value_or(ClientOpContext());
  // A dismiss view ignores the state and the arguments: it is STICKY with 60 seconds. Any other
  // view is TRANSIENT; for a note being created with notedetailtimeoutseconds of 20, the time-out
  // is 20 seconds.
  const auto timeout = dismissView ? activity::toProtoDuration(toolkit::Seconds(60)) : CreateTimeout(args, state);
  const auto qdc = internal::CreateQdcParams(note.noteentitymention());
  inputs_.view->setAttributes([=](activity::proto::ActivityViewAttributes& a) {
    a.set_mode(dismissView ? activity::proto::STICKY : activity::proto::TRANSIENT);
    *a.mutable_timeout() = *timeout;
    a.set_suggestionsenabled(true);
    *a.mutable_clientopcontext() = context;
    *a.mutable_pumicedisplaycontextparams() = qdc;
  }).detach();
  // A personal note being created is left off the home tiles, and an existing note is not added
  // again when its view opens.
  if (state == Model::STATE_CREATE && !isNotePrivate(note)) {
    inputs_.cardManager->addNoteToHomeScreen(note).detach();
  }
  // Has to follow setModel() above, since it takes the note from the view's model and not from the
  // inputs.
  updateDisplayContext();
}

void NoteDetailControllerImpl::updateDisplayContext() {
  auto model = inputs_.view->model();
  // The note's metadata carries its author's name: only its id enters the log.
  Log().info("updateDisplayContext(): note " + ferrane::redact(model->note().metadata().id()) + ", index " +
             std::to_string(model->index()));
  const auto metadata = model->note().metadata();
  // Changes the display part alone, so the mode, time-out and contexts set by the constructor stay
  // as they are. The metadata is captured by value, which frees the update from the model object.
  inputs_.view->setAttributes([metadata](activity::proto::ActivityViewAttributes& a) {
    auto* result = a.mutable_display()->mutable_detailspage()->mutable_result();
    // The type and the extension below describe the same result and have to change together.
    result->set_type(::knowledge_context::Result::NOTES_AND_LISTS_RESULT);
    *result->MutableExtension(::orrindale::api::core_types::productivity::notesAndListsResultData) = metadata;
  }).detach();
}

toolkit::Future<void> NoteDetailControllerImpl::sendQuery(const ::orrindale::api::ClientInput& input,
                                                         const std::string& interactionId) {
  ferrane::Ref<liborrindale::ExecuteUserQueryRequest> request;
  auto* r = request.mutate();
  *r->mutable_clientinput() = input;
  r->mutable_triggerparams()->set_triggertype(TriggerParams::TOUCH);
  r->mutable_triggerparams()->set_prefernotts(true);
  r->set_touchinteractionid(interactionId);
  // Drops the response but lets an error through; that is how editNote() fails with the query's
  // error and how the two handlers below get something to log.
  return inputs_.execution.executeUserQuery(request).then([](const auto&) {});
}

toolkit::Future<void> NoteDetailControllerImpl::editNote(ferrane::CalleeContext&,
                                                         ferrane::Ref<notes_proto::NoteRequest> request) {
  // The input comes from the note in the request, so the page has to send the note with its touch
  // actions. The page shows the edit button only when that action is present.
  return sendQuery(request->note().touchactions().editnote().clientinput(), request->touchinteractionid());
}

toolkit::Future<void> NoteDetailControllerImpl::changeNoteTime(ferrane::CalleeContext&,
                                                               ferrane::Ref<notes_proto::NoteRequest> request) {
  // The query is not awaited: the page gets its reply at once, and a failure shows up in the log
  // alone.
  sendQuery(request->note().touchactions().changetime().clientinput(), request->touchinteractionid())
      .onComplete([](const auto& sent) {
        if (sent.hasError()) Log().warning("The change-time query failed: " + toolkit::ErrorText(sent.error().error));
      });
  return toolkit::MakeFuture();
}

toolkit::Future<void> NoteDetailControllerImpl::deleteNote(ferrane::CalleeContext&,
                                                           ferrane::Ref<notes_proto::NoteRequest> request) {
  // The delete query runs on its own while the view closes and the note leaves the tiles and the
  // list. The returned future therefore reports on the list update, not on the query.
  sendQuery(request->note().touchactions().deletenote().clientinput(), request->touchinteractionid())
      .onComplete([](const auto& sent) {
        if (sent.hasError()) Log().warning("The delete query failed: " + toolkit::ErrorText(sent.error().error));
      });
  return removeNoteAndMaybeUpdateList();
}

toolkit::Future<void> NoteDetailControllerImpl::dismissNote(ferrane::CalleeContext& context, ferrane::Ref<Note> request) {
  // shared_from_this() keeps the controller alive until the coroutine ends. It requires that a
  // shared_ptr already owns the controller, as with make_shared; otherwise it throws.
  return RunDismiss(shared_from_this(), context, std::move(request));
}

toolkit::Future<void> NoteDetailControllerImpl::RunDismiss(std::shared_ptr<NoteDetailControllerImpl> self,
                                                           ferrane::CalleeContext& context, ferrane::Ref<Note> note) {
  ferrane::Ref<google::protobuf::StringValue> key;
  // Tiles are dismissed by this combined key, not by the bare note id that the list update uses.
  key.mutate()->set_value(getNoteIdWithTimeContext(*note));
  toolkit::Future<void> dismissed = self->inputs_.cardManager->onDismiss(context, key);
  // The tile goes first and the view closes after it, so a failed dismissal leaves the view open.
  co_await dismissed;
  toolkit::Future<void> closed = self->inputs_.view->dispose();
  co_await closed;
}

toolkit::Future<void> NoteDetailControllerImpl::removeNoteAndMaybeUpdateList() {
  inputs_.view->dispose().detach();
  auto model = inputs_.view->model();
  const Note note = model->note();
  inputs_.cardManager->removeNoteFromHomeScreen(note).detach();
  if (model->notestate() == Model::STATE_CREATE) return toolkit::MakeFuture();
  if (inputs_.listType == notes_proto::NoteListModel::TABBED) return inputs_.dispatcher->updateListViewWithNote(note);
  return inputs_.dispatcher->updateListView(model->index(), note.metadata().id());
}

toolkit::Future<void> NoteDetailControllerImpl::updateNoteInModel(CommunalNotesArgs args) {
  // As in dismissNote(), the shared pointer keeps the controller alive across the awaits.
  return RunUpdate(shared_from_this(), std::move(args));
}

toolkit::Future<void> NoteDetailControllerImpl::RunUpdate(std::shared_ptr<NoteDetailControllerImpl> self,
                                                          CommunalNotesArgs args) {
  const Note note = args.note().note();
  auto modelSet = self->inputs_.view->setModel([args, note](Model& m) {
    m.set_headingplaceholder(args.detailoverrideargs().headingplaceholder());
    m.set_contentplaceholder(args.detailoverrideargs().titleplaceholder());
    *m.mutable_note() = note;
  });
  // Awaited before the time-out is chosen, because that choice reads the state back from the
  // model. The update leaves the state itself untouched, so a view opened to create a note still
  // counts as one.
  co_await modelSet;
  const auto timeout = CreateTimeout(args, self->inputs_.view->model()->notestate());
  auto attributesSet = self->inputs_.view->setAttributes(
      [timeout](activities::activity::proto::ActivityViewAttributes& a) { *a.mutable_timeout() = *timeout; });
  co_await attributesSet;
  // Comes last, so the home tile is added only after the view has taken the new note and its
  // time-out.
  co_await self->inputs_.cardManager->addNoteToHomeScreen(note);
}

}  // namespace dockui::features::notes::communal_notes
