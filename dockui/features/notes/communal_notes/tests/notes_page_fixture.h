// A tree-tester fixture for the notes pages: the display's size, a fixed
// "now", the kit's themes, a visual-element logging service, and recording
// list and detail controllers reached through real generated clients.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dockui/features/notes/communal_notes/tests/note_test_time.h"

#include "dockui/framework/broker.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/utils/utils.h"
#include "dockui/app_assets/testing/app_assets.h"
#include "dockui/visualelements/visual_element.h"
#include "orrindale/ferrane/tidelantern/features/communal_notes/proto/note_interfaces.ferrane.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace dockui::features::notes::communal_notes::testing {

namespace notes_proto = orrindale::ferrane::tidelantern::features::communal_notes::proto;
using orrindale::api::core_types::productivity::Note;

// One controller call: the method, the note's id and the request's
// interaction id (empty when the request carries none).
struct ControllerCall {
  // Where a request has a plain value and no note, the value is part of this text, as in "OnTap
  // 2".
  std::string method;
  std::string noteId;
  std::string interactionId;
  // Compares the three fields, so a test can compare a whole vector of calls with an expected one.
  bool operator==(const ControllerCall&) const = default;
};

// GoogleTest prints a call with this when a comparison fails. It is found through the namespace of
// ControllerCall, so it has to stay in the same one.
inline std::ostream& operator<<(std::ostream& out, const ControllerCall& call) {
  return out << call.method << "(" << call.noteId << ", \"" << call.interactionId << "\")";
}

// One object implements both controllers, so the calls from list and detail pages land in a single
// list and their order across the two pages can be checked.
class RecordingNoteControllers final : public notes_proto::NoteListController, public notes_proto::NoteDetailController {
 public:
  template <class T>
  using Ref = ferrane::Ref<T>;
  using CalleeContext = ferrane::CalleeContext;

  std::vector<ControllerCall> calls;

  // The overrides below end here. The defaults let a call without a note or interaction id leave
  // them out; an empty note yields an empty id. Only the id is copied from the note, so its
  // content cannot be checked from the record.
  toolkit::Future<void> record(std::string method, const Note& note = {}, std::string interactionId = {}) {
    calls.push_back({std::move(method), note.metadata().id(), std::move(interactionId)});
    return toolkit::MakeFuture();
  }
  // Shared by the methods that take a NoteRequest, which has both the note and the interaction id.
  toolkit::Future<void> request(std::string method, const Ref<notes_proto::NoteRequest>& r) {
    return record(std::move(method), r->note(), r->touchinteractionid());
  }

  toolkit::Future<void> onTap(CalleeContext&, Ref<google::protobuf::Int32Value> r) override {
    return record("OnTap " + std::to_string(r->value()));
  }
  toolkit::Future<void> onTabbedNoteTap(CalleeContext&, Ref<Note> r) override { return record("OnTabbedNoteTap", *r); }
  toolkit::Future<void> onTapDeleteMode(CalleeContext&) override { return record("OnTapDeleteMode"); }
  toolkit::Future<void> onTapShowStickyNotes(CalleeContext&, Ref<google::protobuf::BoolValue> r) override {
    // Spelled out by hand, so false is recorded as visibly as true: "OnTapShowStickyNotes false".
    return record(std::string("OnTapShowStickyNotes ") + (r->value() ? "true" : "false"));
  }
  toolkit::Future<void> onTapCancel(CalleeContext&, Ref<notes_proto::NotesResultsetRequest> r) override {
    // No note is recorded for this request, so an empty one is passed to reach the third
    // parameter.
    return record("OnTapCancel", {}, r->touchinteractionid());
  }
  toolkit::Future<void> onTapCreateNote(CalleeContext&, Ref<google::protobuf::StringValue> r) override {
    return record("OnTapCreateNote " + r->value());
  }
  toolkit::Future<void> onTapDeleteNote(CalleeContext&, Ref<notes_proto::NoteRequest> r) override {
    return request("OnTapDeleteNote", r);
  }
  toolkit::Future<void> onTapAddTimeToNote(CalleeContext&, Ref<notes_proto::NoteRequest> r) override {
    return request("OnTapAddTimeToNote", r);
  }
  toolkit::Future<void> onTapDeleteNotes(CalleeContext&, Ref<notes_proto::BatchDeleteNotesRequest> r) override {
    // Records how many notes the batch has and not which ones: a batch of three gives
    // "OnTapDeleteNotes 3" with an empty note id.
    return record("OnTapDeleteNotes " + std::to_string(r->notes_size()), {}, r->touchinteractionid());
  }
  toolkit::Future<void> onTapCancelDeleteMode(CalleeContext&) override { return record("OnTapCancelDeleteMode"); }
  toolkit::Future<void> onUndoDeleteTap(CalleeContext&) override { return record("OnUndoDeleteTap"); }
  toolkit::Future<void> onTapDeleteNoteListView(CalleeContext&, Ref<Note> r) override {
    return record("OnTapDeleteNoteListView", *r);
  }
  toolkit::Future<void> onDeprecationBannerAck(CalleeContext&) override { return record("OnDeprecationBannerAck"); }

  toolkit::Future<void> deleteNote(CalleeContext&, Ref<notes_proto::NoteRequest> r) override {
    return request("DeleteNote", r);
  }
  toolkit::Future<void> changeNoteTime(CalleeContext&, Ref<notes_proto::NoteRequest> r) override {
    return request("ChangeNoteTime", r);
  }
  toolkit::Future<void> editNote(CalleeContext&, Ref<notes_proto::NoteRequest> r) override {
    return request("EditNote", r);
  }
  // The request is the bare note, so the recorded interaction id is empty, unlike for the other
  // three detail calls.
  toolkit::Future<void> dismissNote(CalleeContext&, Ref<Note> r) override { return record("DismissNote", *r); }
};

class NotesPageTest : public toolkit::testing::WidgetTest {
 public:
  // "Now" of every test: Tuesday 2026-03-10 09:15.
  static presenter::DateInstant Now() { return Local(2026, 3, 10, 9, 15); }

 protected:
  void SetUp() override {
    savedTime_ = presenter::currentTimeProvider;
    // Installed before anything is shown, so the first build of a page already reads the fixed
    // time.
    presenter::currentTimeProvider = [] { return Now(); };
    setWindow({1280, 800});
    root_ = ferrane::IsolateInternalBroker::Create(nullptr);
    const char* agent = "agent:notes_test";
    auto broker = root_->getOrCreateBroker(ferrane::MakeAgentProvider(agent));
    // The interface has to be named because no argument gives it away; the same controller object
    // is exported once for each of its two interfaces.
    exportController<notes_proto::NoteListController>(*broker, agent,
                                                      notes_proto::NoteListControllerDescriptor::instance());
    exportController<notes_proto::NoteDetailController>(*broker, agent,
                                                        notes_proto::NoteDetailControllerDescriptor::instance());
    // A second agent stands for the page, and both clients share its broker, so calls to either
    // controller pass through the brokers.
    auto pageBroker = root_->getOrCreateBroker(ferrane::MakeAgentProvider("agent:notes_page"));
    listClient_ = std::make_shared<notes_proto::NoteListControllerClient>(pageBroker);
    detailClient_ = std::make_shared<notes_proto::NoteDetailControllerClient>(pageBroker);
    // Has no handlers, so logged interactions are not recorded on this fixture; tests look at
    // which visual elements are in the tree instead.
    logging_ = std::make_shared<visualelements::VELoggingService>(
        std::vector<std::unique_ptr<visualelements::EventHandler>>{});
  }
  void TearDown() override {
    presenter::currentTimeProvider = savedTime_;
    ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }

  void showThemed(const presenter::TLTheme& theme, toolkit::ComponentRef component) {
    show(toolkit::Make<presenter::InheritedTheme>(
        theme, toolkit::Make<visualelements::VELoggingServiceProvider>(logging_, component)));
    pumpUntilSettled();
  }
  // Keeps the order in which the finder returns the elements, and keeps repeats, so a test can
  // also count the elements of one type.
  std::vector<int> visualElementTypes() const {
    std::vector<int> types;
    for (toolkit::Element* element : find(toolkit::testing::ByType<visualelements::VisualElement>())) {
      types.push_back(static_cast<const visualelements::VisualElement&>(element->component()).args().veType.id());
    }
    return types;
  }
  // Searches the tree afresh on each call, so the answer follows the page as it changes.
  bool hasType(int type) const {
    const std::vector<int> types = visualElementTypes();
    return std::find(types.begin(), types.end(), type) != types.end();
  }
  // One match is enough; a text that appears twice gives the same answer.
  bool shows(const std::string& text) const { return !find(toolkit::testing::ByText(text)).empty(); }

  presenter::CurrentTimeProvider savedTime_;
  // The app's whole asset set: the notes icons and the kit's pictures.
  dockui::testing::ScopedAppAssets assets_;
  std::shared_ptr<ferrane::IsolateInternalBroker> root_;
  // Made before SetUp, which hands it to the exported factories; tests read the recorded calls
  // through it.
  std::shared_ptr<RecordingNoteControllers> controllers_ = std::make_shared<RecordingNoteControllers>();
  std::shared_ptr<notes_proto::NoteListControllerClient> listClient_;
  std::shared_ptr<notes_proto::NoteDetailControllerClient> detailClient_;
  std::shared_ptr<visualelements::VELoggingService> logging_;
  const presenter::TLTheme light_{presenter::lightThemeMode()};
  const presenter::TLTheme dark_{presenter::darkThemeMode()};

 private:
  template <class Interface, class Broker, class Descriptor>
  void exportController(Broker& broker, const char* agent, const Descriptor& descriptor) {
    // Turns the controller into the one interface being exported, so the cast to
    // ferrane::Interface below starts from that base and not from the class that has both. The
    // pointer shares ownership with controllers_, so the factory keeps the object alive.
    std::shared_ptr<Interface> implementation = controllers_;
    broker.registerAnnotatedInterface(ferrane::AnnotatedInterface{
        &descriptor,
        [implementation] { return toolkit::MakeFuture(std::static_pointer_cast<ferrane::Interface>(implementation)); },
        std::nullopt, true});
    ferrane::Handle handle;
    *handle.mutable_interfaceid() = *descriptor.interfaceId();
    *handle.mutable_providerid() = ferrane::MakeAgentProvider(agent);
    // The export comes after the registration, and its handle uses the ids of the same descriptor
    // and agent, which is how the two are tied together.
    root_->exportInterface(handle);
  }
};

}  // namespace dockui::features::notes::communal_notes::testing
