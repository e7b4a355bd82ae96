// The notes view models on the wire, the controller and commands interfaces and
// the two view types.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/client/view_type.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/interface.h"
#include "dockui/features/notes/communal_notes/note_views.view_types.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/communal_notes/proto/communal_notes_tiles.pb.h"
#include "orrindale/ferrane/tidelantern/features/communal_notes/proto/note_interfaces.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/communal_notes/proto/note_models.pb.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/clock.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace orrindale::ferrane::tidelantern::features::communal_notes::proto {
namespace {

using ::ferrane::AnyRef;
using ::ferrane::CalleeContext;
using ::ferrane::Ref;
using productivity = ::orrindale::api::core_types::productivity::Note;

// The ProtocTool calls that encode or decode by field name need these schema files; decodeRaw is
// called without them because it shows only field numbers.
const std::vector<std::string> kSchema = {
    "orrindale/ferrane/tidelantern/features/communal_notes/proto/note_models.proto",
    "orrindale/ferrane/tidelantern/features/communal_notes/proto/communal_notes_tiles.proto"};
// Ends in a dot so that a message or interface name can be appended directly.
constexpr char kPackage[] = "orrindale.ferrane.tidelantern.features.communal_notes.proto.";

// The tags are checked in both directions. Text encoded from the schema must parse into the
// generated class with each value in its own field, and the bytes that class writes must then show
// the expected field numbers.
TEST(NoteModelsTest, ModelsTravelUnderTheirTags) {
  dockui::protocol::testing::ProtocTool protoc;
  NoteListModel list;
  // A failed parse ends the test here, because the indexed reads below, such as result(0), need
  // elements to be present.
  ASSERT_TRUE(list.ParseFromString(protoc.encode(
      std::string(kPackage) + "NoteListModel",
      "notes { result { note { metadata { id: \"n1\" } } } communalTab { label: \"Family\" noteId: \"n1\" } }"
      " showOnly: COMMUNAL viewState: STATE_DELETE hideToggle: true isActionableUiEnabled: true listType: TABBED"
      " deletedNotes: \"n0\" notesToDelete { content: \"milk\" } createFamilyNoteButton { }"
      " notesPendingDelete: \"n2\" pendingDelete: true selectedTabIndex: 2 displayDeprecationBanner: true"
      " bannerMessage: \"gone soon\"",
      kSchema)));
  EXPECT_EQ(list.notes().result(0).note().metadata().id(), "n1");
  EXPECT_EQ(list.notes().communaltab(0).noteid(0), "n1");
  EXPECT_EQ(list.showonly(), ::orrindale::api::core_types::productivity::CommunalNotesArgs::COMMUNAL);
  EXPECT_EQ(list.viewstate(), NoteListModel::STATE_DELETE);
  EXPECT_TRUE(list.hidetoggle());
  EXPECT_TRUE(list.isactionableuienabled());
  EXPECT_EQ(list.listtype(), NoteListModel::TABBED);
  EXPECT_EQ(list.deletednotes(0), "n0");
  EXPECT_EQ(list.notestodelete(0).content(), "milk");
  EXPECT_TRUE(list.has_createfamilynotebutton());
  EXPECT_EQ(list.notespendingdelete(0), "n2");
  EXPECT_TRUE(list.pendingdelete());
  EXPECT_EQ(list.selectedtabindex(), 2);
  EXPECT_TRUE(list.displaydeprecationbanner());
  EXPECT_EQ(list.bannermessage(), "gone soon");
  // Tag 6 is not used: the numbers the peers expect.
  const std::string raw = protoc.decodeRaw(list.SerializeAsString());
  // Each pattern starts with a newline so that it matches only at the start of a line: "\n2: 1"
  // cannot be found inside "12: 1", and the indented fields of nested messages do not match
  // either. The newline put before raw lets the first field match too. Tag 10 is the empty
  // createFamilyNoteButton message, whose zero-length content the raw decoder prints as an empty
  // string.
  for (const char* tag : {"\n1 {", "\n2: 1", "\n3: 2", "\n4: 1", "\n5: 1", "\n7: 2", "\n8: \"n0\"", "\n9 {", "\n10: \"\"",
                          "\n11: \"n2\"", "\n12: 1", "\n13: 2", "\n14: 1", "\n15: \"gone soon\""}) {
    EXPECT_NE(("\n" + raw).find(tag), std::string::npos) << tag << " in\n" << raw;
  }

  NoteDetailModel detail;
  detail.mutable_note()->set_content("call grandma");
  detail.set_index(4);
  detail.set_notestate(NoteDetailModel::STATE_CLIENT_INPUT);
  detail.set_isactionableuienabled(true);
  detail.set_headingplaceholder("Title");
  detail.set_contentplaceholder("Write here");
  detail.set_isdismissview(true);
  // Comparing the whole text also proves that no further field is written. Index 4 travels in
  // field 3 and the state travels as 3 in field 4, so swapping the two tags would give "3: 3" and
  // "4: 4" and fail.
  EXPECT_EQ(protoc.decodeRaw(detail.SerializeAsString()),
            "1 {\n  3: \"call grandma\"\n}\n3: 4\n4: 3\n5: 1\n8: \"Title\"\n9: \"Write here\"\n10: 1\n");
}

// An unset field answers false to its has method while its getter still returns a default. Code
// that must tell "unset" from "unknown" or zero therefore has to ask the has method first.
TEST(NoteModelsTest, UnsetFieldsReadTheirDefaults) {
  NoteDetailModel detail;
  EXPECT_FALSE(detail.has_notestate());
  EXPECT_EQ(detail.notestate(), NoteDetailModel::STATE_UNKNOWN);
  EXPECT_FALSE(detail.has_note());
  EXPECT_FALSE(detail.isdismissview());

  NoteListModel list;
  EXPECT_FALSE(list.has_listtype());
  EXPECT_EQ(list.listtype(), NoteListModel::UNKNOWN);
  EXPECT_EQ(list.viewstate(), NoteListModel::STATE_UNKNOWN);
  EXPECT_EQ(list.showonly(), ::orrindale::api::core_types::productivity::CommunalNotesArgs::UNKNOWN);
  EXPECT_EQ(list.selectedtabindex(), 0);

  // A set default is still written: presence is tracked.
  list.set_pendingdelete(false);
  // Field 12 stands alone in the output, so the getters called on this model above have not set
  // anything.
  EXPECT_EQ(dockui::protocol::testing::ProtocTool().decodeRaw(list.SerializeAsString()), "12: 0\n");

  EXPECT_EQ(CommunalNotes().SerializeAsString(), "");
  EXPECT_EQ(CommunalNotesSmall().SerializeAsString(), "");
  CommunalNotesSmall small;
  auto* module = small.add_notemodulessmall();
  module->set_id("conversation_starter");
  module->set_title("Leave a note");
  // This decodes with the schema, so the names id and title are checked along with the values, and
  // the nesting shows that both belong to one module.
  EXPECT_EQ(dockui::protocol::testing::ProtocTool().decode(std::string(kPackage) + "CommunalNotesSmall",
                                                 small.SerializeAsString(), kSchema),
            "noteModulesSmall {\n  id: \"conversation_starter\"\n  title: \"Leave a note\"\n}\n");
}

// Records each method it is called with.
class RecordingControllers : public NoteListController, public NoteDetailController, public NoteListViewCommands {
 public:
  // Holds one entry for each call, in call order: the C++ method name, followed by a value from
  // the request where there is one. Tests clear it between cases.
  std::vector<std::string> calls;

  // Adds the entry before the future is returned, so the order of entries is the order in which
  // the methods were entered, whenever the futures complete.
  toolkit::Future<void> record(std::string what) {
    calls.push_back(std::move(what));
    return toolkit::MakeFuture();
  }
  // Like the other overrides that take a request, this puts something read from the request into
  // the entry. A matching entry thus proves that the content arrived, not just that the right
  // method was picked.
  toolkit::Future<void> onTap(CalleeContext&, Ref<google::protobuf::Int32Value> r) override {
    return record("onTap " + std::to_string(r->value()));
  }
  toolkit::Future<void> onTabbedNoteTap(CalleeContext&, Ref<productivity> r) override {
    return record("onTabbedNoteTap " + r->content());
  }
  toolkit::Future<void> onTapDeleteMode(CalleeContext&) override { return record("onTapDeleteMode"); }
  toolkit::Future<void> onTapShowStickyNotes(CalleeContext&, Ref<google::protobuf::BoolValue> r) override {
    // The explicit std::string is needed because both operands would otherwise be character
    // pointers, which C++ cannot add.
    return record(std::string("onTapShowStickyNotes ") + (r->value() ? "true" : "false"));
  }
  toolkit::Future<void> onTapCancel(CalleeContext&, Ref<NotesResultsetRequest> r) override {
    return record("onTapCancel " + r->touchinteractionid());
  }
  toolkit::Future<void> onTapCreateNote(CalleeContext&, Ref<google::protobuf::StringValue> r) override {
    return record("onTapCreateNote " + r->value());
  }
  toolkit::Future<void> onTapDeleteNote(CalleeContext&, Ref<NoteRequest> r) override {
    return record("onTapDeleteNote " + r->touchinteractionid());
  }
  toolkit::Future<void> onTapAddTimeToNote(CalleeContext&, Ref<NoteRequest> r) override {
    return record("onTapAddTimeToNote " + r->touchinteractionid());
  }
  toolkit::Future<void> onTapDeleteNotes(CalleeContext&, Ref<BatchDeleteNotesRequest> r) override {
    // Records the number of notes rather than their content, so a batch of two empty notes gives
    // "onTapDeleteNotes 2".
    return record("onTapDeleteNotes " + std::to_string(r->notes_size()));
  }
  toolkit::Future<void> onTapCancelDeleteMode(CalleeContext&) override { return record("onTapCancelDeleteMode"); }
  toolkit::Future<void> onUndoDeleteTap(CalleeContext&) override { return record("onUndoDeleteTap"); }
  toolkit::Future<void> onTapDeleteNoteListView(CalleeContext&, Ref<productivity> r) override {
    return record("onTapDeleteNoteListView " + r->content());
  }
  toolkit::Future<void> onDeprecationBannerAck(CalleeContext&) override { return record("onDeprecationBannerAck"); }
  toolkit::Future<void> deleteNote(CalleeContext&, Ref<NoteRequest> r) override {
    return record("deleteNote " + r->touchinteractionid());
  }
  toolkit::Future<void> changeNoteTime(CalleeContext&, Ref<NoteRequest> r) override {
    return record("changeNoteTime " + r->touchinteractionid());
  }
  toolkit::Future<void> editNote(CalleeContext&, Ref<NoteRequest> r) override {
    return record("editNote " + r->touchinteractionid());
  }
  toolkit::Future<void> dismissNote(CalleeContext&, Ref<productivity> r) override {
    return record("dismissNote " + r->content());
  }
  toolkit::Future<void> updateListPage(CalleeContext&, Ref<google::protobuf::Int32Value> r) override {
    return record("updateListPage " + std::to_string(r->value()));
  }
  toolkit::Future<void> toggleToast(CalleeContext&, Ref<google::protobuf::BoolValue> r) override {
    return record(std::string("toggleToast ") + (r->value() ? "true" : "false"));
  }
};

class NoteInterfacesTest : public ::testing::Test {
 protected:
  NoteInterfacesTest()
      : root_(::ferrane::IsolateInternalBroker::Create(nullptr)),
        broker_(root_->getOrCreateBroker(::ferrane::MakeAgentProvider("agent:notes"))) {}
  // The destructor body runs before the members are destroyed, so the isolate and both brokers
  // still exist while the internal broker is unset.
  ~NoteInterfacesTest() override { ::ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset(); }

  // Declared first, so the isolate is built before the two brokers and destroyed after them.
  // Moving it below them would change both orders, even though the constructor's initializer list
  // does not mention it.
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::shared_ptr<::ferrane::IsolateInternalBroker> root_;
  std::shared_ptr<::ferrane::Broker> broker_;
};

// One dispatch case: the method to look up on the descriptor, the request to build for it and the
// trace it must leave in RecordingControllers.
struct MethodRow {
  const ::ferrane::InterfaceDescriptor* descriptor;
  const char* method;
  // Empty for messages of this package, whose full names are compared after the loop instead.
  const char* requestType;  // checked below for the messages of this package
  const char* requestText;  // text of the request; the default request when empty
  // The exact entry expected in calls, including the value echoed from requestText: "value: 3"
  // sent to OnTap must give "onTap 3".
  const char* recorded;
};

// Each row goes the whole way by method name: the descriptor creates the request, the row's text
// fills it, handleCall dispatches it, and the recorded entry shows which C++ method ran and with
// what. Descriptor names start with a capital while the C++ methods do not.
TEST_F(NoteInterfacesTest, EachMethodReachesItsImplementationWithItsRequestType) {
  const auto* list = &NoteListControllerDescriptor::instance();
  const auto* detail = &NoteDetailControllerDescriptor::instance();
  const auto* commands = &NoteListViewCommandsDescriptor::instance();
  // There are 13 rows for the list controller, 4 for the detail controller and 2 for the view
  // commands, one for each override in RecordingControllers. A method added to one of these
  // interfaces needs both an override there and a row here.
  const MethodRow rows[] = {
      {list, "OnTap", "google.protobuf.Int32Value", "value: 3", "onTap 3"},
      {list, "OnTabbedNoteTap", "orrindale.api.core_types.productivity.Note", "content: \"a\"", "onTabbedNoteTap a"},
      {list, "OnTapDeleteMode", "google.protobuf.Empty", "", "onTapDeleteMode"},
      {list, "OnTapShowStickyNotes", "google.protobuf.BoolValue", "value: true", "onTapShowStickyNotes true"},
      {list, "OnTapCancel", "", "touchInteractionId: \"c1\"", "onTapCancel c1"},
      {list, "OnTapCreateNote", "google.protobuf.StringValue", "value: \"t1\"", "onTapCreateNote t1"},
      {list, "OnTapDeleteNote", "", "touchInteractionId: \"t2\"", "onTapDeleteNote t2"},
      {list, "OnTapAddTimeToNote", "", "touchInteractionId: \"t3\"", "onTapAddTimeToNote t3"},
      {list, "OnTapDeleteNotes", "", "notes { } notes { }", "onTapDeleteNotes 2"},
      {list, "OnTapCancelDeleteMode", "google.protobuf.Empty", "", "onTapCancelDeleteMode"},
      {list, "OnUndoDeleteTap", "google.protobuf.Empty", "", "onUndoDeleteTap"},
      {list, "OnTapDeleteNoteListView", "orrindale.api.core_types.productivity.Note", "content: \"b\"",
       "onTapDeleteNoteListView b"},
      {list, "OnDeprecationBannerAck", "google.protobuf.Empty", "", "onDeprecationBannerAck"},
      {detail, "DeleteNote", "", "touchInteractionId: \"d1\"", "deleteNote d1"},
      {detail, "ChangeNoteTime", "", "touchInteractionId: \"d2\"", "changeNoteTime d2"},
      {detail, "EditNote", "", "touchInteractionId: \"d3\"", "editNote d3"},
      {detail, "DismissNote", "orrindale.api.core_types.productivity.Note", "content: \"c\"", "dismissNote c"},
      {commands, "UpdateListPage", "google.protobuf.Int32Value", "value: 1", "updateListPage 1"},
      {commands, "ToggleToast", "google.protobuf.BoolValue", "value: false", "toggleToast false"},
  };
  // A single object can serve all rows because it implements all three interfaces; the row's
  // descriptor decides through which of them it is called.
  auto impl = std::make_shared<RecordingControllers>();
  for (const MethodRow& row : rows) {
    SCOPED_TRACE(row.method);
    // The caller names only the method and the descriptor supplies the matching message type, so a
    // wrong pairing shows up in typeName() or when the row's text is encoded.
    AnyRef request = row.descriptor->createRequest(row.method);
    if (row.requestType[0] != '\0') {
      EXPECT_EQ(request.typeName(), row.requestType);
    }
    // The message is filled in place through this pointer, so the same request object passed to
    // handleCall below carries the content.
    auto* message = request.mutate();
    ASSERT_NE(message, nullptr);
    if (row.requestText[0] != '\0') {
      // The encoder is told the type that the request itself reports, so text with a field unknown
      // to that type cannot be encoded. The wrappers schema is listed besides the notes schema
      // because several rows use Int32Value, BoolValue or StringValue.
      ASSERT_TRUE(message->ParseFromString(dockui::protocol::testing::ProtocTool().encode(
          message->GetTypeName(), row.requestText,
          {"orrindale/ferrane/tidelantern/features/communal_notes/proto/note_models.proto",
           "google/protobuf/wrappers.proto"})));
    }
    // Emptying the list for each row lets the comparison below demand exactly one entry, so a
    // method that ran twice or a second method that ran along with it would fail the row.
    impl->calls.clear();
    CalleeContext context;
    auto response = row.descriptor->handleCall(*broker_, impl, row.method, context, request);
    // Runs the pending work of the isolate so that the response has its chance to complete before
    // hasValue() is asked.
    isolate_.runUntilIdle();
    ASSERT_TRUE(response.hasValue());
    // The implementations return Future<void>, yet the caller gets a message: a method without a
    // result is answered with Empty.
    EXPECT_EQ(response.value().typeName(), "google.protobuf.Empty");
    EXPECT_EQ(impl->calls, std::vector<std::string>{row.recorded});
  }
  // These names are joined from kPackage at run time, so they are compared here instead of in the
  // const char* fields of the rows. Cancelling, deleting one note and deleting a batch each take a
  // different request type.
  EXPECT_EQ(list->createRequest("OnTapCancel").typeName(), std::string(kPackage) + "NotesResultsetRequest");
  EXPECT_EQ(list->createRequest("OnTapDeleteNote").typeName(), std::string(kPackage) + "NoteRequest");
  EXPECT_EQ(list->createRequest("OnTapDeleteNotes").typeName(), std::string(kPackage) + "BatchDeleteNotesRequest");
}

// Checks the id under which each interface is known, and that both ways into a descriptor,
// createRequest and handleCall, throw for a name they do not have instead of returning something
// empty.
TEST_F(NoteInterfacesTest, IdsAreQualifiedAndUnknownMethodsAreRefused) {
  struct Row {
    const ::ferrane::InterfaceDescriptor* descriptor;
    const char* name;
  };
  const Row rows[] = {{&NoteListControllerDescriptor::instance(), "NoteListController"},
                      {&NoteDetailControllerDescriptor::instance(), "NoteDetailController"},
                      {&NoteListViewCommandsDescriptor::instance(), "NoteListViewCommands"}};
  auto impl = std::make_shared<RecordingControllers>();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.descriptor->interfaceId()->id(), std::string(kPackage) + row.name);
    try {
      // This is the C++ spelling. The list controller does have "OnTap", so its refusal shows that
      // the lookup is case-sensitive.
      row.descriptor->createRequest("onTap");
      // Reached only when nothing was thrown; without this line an accepted name would pass the
      // test unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const toolkit::ArgumentError& e) {
      EXPECT_EQ(e.message(), "Unknown method: onTap");
    }
    // Declared outside the try block because the handler below needs the context's text to build
    // the expected message.
    CalleeContext context;
    try {
      // One letter more than the detail controller's "EditNote", so a lookup by prefix would show
      // here. The refusal is expected as a thrown ArgumentError, not as a future that fails later.
      row.descriptor->handleCall(*broker_, impl, "EditNotes", context, AnyRef(Ref<google::protobuf::Empty>())).detach();
      ADD_FAILURE() << "accepted";
    } catch (const toolkit::ArgumentError& e) {
      EXPECT_EQ(e.message(), "Unknown method: EditNotes of " + context.toString());
    }
  }
  // One implementation was offered to all three descriptors, so an empty list proves that no
  // refused name reached a method before the error was thrown.
  EXPECT_TRUE(impl->calls.empty());
}

// A broker that keeps every call a client sends and answers it with Empty.
class SentCalls final : public ::ferrane::Broker {
 public:
  // Holds copies of the strings and the size instead of references, so the entries stay valid
  // after the call and its request are gone.
  struct Sent {
    std::string method, interfaceId, requestType;
    // The serialized size of the request; 0 means that no field was set.
    size_t requestBytes;
  };
  // The response factory and the caller context are ignored. Answering with Empty suits the
  // methods tested here, as none of them returns a result.
  toolkit::Future<AnyRef> sendRequest(Ref<::ferrane::Call> call, AnyRef request, ::ferrane::ResponseFactory,
                                      std::optional<::ferrane::CallerContext>) override {
    sent.push_back({call->methodname(), call->handle().interfaceid().id(), request.typeName(),
                    request->ByteSizeLong()});
    return toolkit::MakeFuture(AnyRef(Ref<google::protobuf::Empty>()));
  }
  void registerAnnotatedInterface(const ::ferrane::AnnotatedInterface&) override {}
  AnyRef registerInstance(const ::ferrane::InterfaceDescriptor&, std::shared_ptr<::ferrane::Interface>) override {
    // Throws, as the two resolve methods below do, so a client that starts to register or resolve
    // something makes its test fail instead of working with an invented reference.
    throw toolkit::UnimplementedError("registerInstance");
  }
  void unregisterInstance(const ::ferrane::Handle&) override {}
  AnyRef resolveInterface(const ::ferrane::InterfaceDescriptor&) override {
    throw toolkit::UnimplementedError("resolveInterface");
  }
  ::ferrane::Handle resolveExportedInterface(const ::ferrane::InterfaceId&) override {
    throw toolkit::UnimplementedError("resolveExportedInterface");
  }
  // Kept in sending order, which lets the test compare entries with its expectations by index.
  std::vector<Sent> sent;
};

// Looks at the sending side alone: the client is bound to a SentCalls broker, so no implementation
// runs and the test can inspect what would have gone out.
TEST_F(NoteInterfacesTest, ClientsSendByMethodNameWithTheEmptyRequestWhereThereIsNone) {
  ::ferrane::Handle handle;
  // Only the interface id is set in the handle. The client has to carry it into each call, where
  // SentCalls reads it back.
  handle.mutable_interfaceid()->set_id(std::string(kPackage) + "NoteListController");
  auto sent = std::make_shared<SentCalls>();
  auto client = NoteListControllerClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(sent, handle);
  EXPECT_EQ(client.handle().interfaceid().id(), std::string(kPackage) + "NoteListController");
  // Creating a call must not send it: the four entries counted below all belong to the four method
  // calls that follow.
  EXPECT_EQ(client.createCall("OnUndoDeleteTap")->methodname(), "OnUndoDeleteTap");

  Ref<productivity> note;
  // Gives the request a size other than 0. The one-letter content takes 3 bytes: a tag, a length
  // and the letter.
  note.mutate()->set_content("b");
  // The futures are kept so that each answer can be checked once the isolate has run.
  std::vector<toolkit::Future<Ref<google::protobuf::Empty>>> answers;
  answers.push_back(client.onUndoDeleteTap());
  answers.push_back(client.onTapCancelDeleteMode());
  answers.push_back(client.onDeprecationBannerAck());
  answers.push_back(client.onTapDeleteNoteListView(note));  // a method with a request of its own
  isolate_.runUntilIdle();
  for (const auto& answer : answers) EXPECT_TRUE(answer.hasValue());
  // Must end the test on a mismatch, because the loop below uses the index of a sent call to read
  // the array of four expectations.
  ASSERT_EQ(sent->sent.size(), 4u);
  const struct {
    const char* method;
    const char* requestType;
    bool empty;
  } expected[] = {{"OnUndoDeleteTap", "google.protobuf.Empty", true},
                  {"OnTapCancelDeleteMode", "google.protobuf.Empty", true},
                  {"OnDeprecationBannerAck", "google.protobuf.Empty", true},
                  {"OnTapDeleteNoteListView", "orrindale.api.core_types.productivity.Note", false}};
  for (size_t i = 0; i < sent->sent.size(); ++i) {
    SCOPED_TRACE(expected[i].method);
    EXPECT_EQ(sent->sent[i].method, expected[i].method);
    EXPECT_EQ(sent->sent[i].interfaceId, std::string(kPackage) + "NoteListController");
    EXPECT_EQ(sent->sent[i].requestType, expected[i].requestType);
    // Compares two truth values, so it fails both when a method without a request sends bytes and
    // when the note arrives empty.
    EXPECT_EQ(sent->sent[i].requestBytes == 0, expected[i].empty);
  }
}

// Checks how a view type ties together its id, its controller interface, its model and, for the
// list view only, a commands client.
TEST_F(NoteInterfacesTest, ViewTypesNameTheirInterfacesAndModels) {
  namespace views = ::dockui::features::notes::communal_notes;
  const ::ferrane::client::ViewTypeDescriptor& list = views::noteListViewDescriptor;
  EXPECT_EQ(list.id, "NoteListView (/orrindale.ferrane.tidelantern.features.communal_notes/lib/src/note_list_view)");
  EXPECT_EQ(list.name, "noteListViewDescriptor");
  EXPECT_EQ(list.viewKind, ::ferrane::client::ViewKind::kSkein);
  // Compared by address: the view type must refer to the shared descriptor instance, not to an
  // equal copy.
  EXPECT_EQ(list.controllerDescriptor, &NoteListControllerDescriptor::instance());
  // Has to hold before createCommandsClient is called below, since the detail view shows that it
  // may be left empty.
  ASSERT_TRUE(static_cast<bool>(list.createCommandsClient));
  ::ferrane::Handle commands;
  commands.mutable_interfaceid()->set_id(std::string(kPackage) + "NoteListViewCommands");
  // The cast checks the concrete client class, which the returned base pointer alone would not
  // reveal.
  EXPECT_NE(std::dynamic_pointer_cast<NoteListViewCommandsClient>(list.createCommandsClient(broker_, commands)),
            nullptr);
  AnyRef listModel = list.createEmptyModel();
  EXPECT_EQ(listModel.typeName(), std::string(kPackage) + "NoteListModel");
  // Zero bytes mean that a fresh model has no field set, so the view's first model carries no
  // presets.
  EXPECT_EQ(listModel.as<NoteListModel>()->ByteSizeLong(), 0u);

  const ::ferrane::client::ViewTypeDescriptor& detail = views::noteDetailViewDescriptor;
  EXPECT_EQ(detail.id,
            "NoteDetailView (/orrindale.ferrane.tidelantern.features.communal_notes/lib/src/note_detail_view)");
  EXPECT_EQ(detail.name, "noteDetailViewDescriptor");
  EXPECT_EQ(detail.controllerDescriptor, &NoteDetailControllerDescriptor::instance());
  // The detail view takes no commands, so there is no function to call here. Code that handles
  // view types in general must test for this before calling it.
  EXPECT_FALSE(static_cast<bool>(detail.createCommandsClient));
  EXPECT_EQ(detail.createEmptyModel().typeName(), std::string(kPackage) + "NoteDetailModel");

  // The view handle carries the type id for the host to find the factory.
  Ref<::ferrane::client::impl::ViewHostInterfaceHandle> host;
  auto handle = views::createNoteDetailViewViewHandle(host);
  auto skein = ::ferrane::client::skeinViewHandleOf(*handle);
  // Ends the test when the handle is not of the skein kind, because the optional is dereferenced
  // on the next line.
  ASSERT_TRUE(skein.has_value());
  EXPECT_EQ(skein->typedescriptor(), detail.id);
}

// Covers the side that builds views: a factory must point back to its view type's descriptor and
// create the concrete view, its empty model and the client for its controller.
TEST_F(NoteInterfacesTest, TheViewFactoriesMakeTheHostViews) {
  namespace views = ::dockui::features::notes::communal_notes;
  const ::ferrane::client::ViewFactoryInternal& list = views::noteListViewFactory;
  // The same object is required, so the factory and the view handle cannot disagree about the type
  // id.
  EXPECT_EQ(list.descriptor, &views::noteListViewDescriptor);
  EXPECT_EQ(list.commandsDescriptor, &NoteListViewCommandsDescriptor::instance());
  auto listView = list.createView();
  // Also guards the cast below, which needs a view that exists.
  ASSERT_NE(std::dynamic_pointer_cast<views::NoteListView>(listView), nullptr);
  // The view itself serves the commands its controller sends.
  EXPECT_NE(dynamic_cast<NoteListViewCommands*>(listView.get()), nullptr);
  EXPECT_EQ(list.createEmptyModel().typeName(), std::string(kPackage) + "NoteListModel");
  ::ferrane::Handle controller;
  controller.mutable_interfaceid()->set_id(std::string(kPackage) + "NoteListController");
  EXPECT_NE(std::dynamic_pointer_cast<NoteListControllerClient>(list.createControllerClient(broker_, controller)),
            nullptr);

  const ::ferrane::client::ViewFactoryInternal& detail = views::noteDetailViewFactory;
  EXPECT_EQ(detail.descriptor, &views::noteDetailViewDescriptor);
  // Null where the list factory has a descriptor, in step with the empty createCommandsClient of
  // the detail view type.
  EXPECT_EQ(detail.commandsDescriptor, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<views::NoteDetailView>(detail.createView()), nullptr);
}

}  // namespace
}  // namespace orrindale::ferrane::tidelantern::features::communal_notes::proto
