// The reminders view models and request on the wire, the two controller
// interfaces and the two view types.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/client/view_type.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/interface.h"
#include "dockui/features/cards/reminders/reminders_views.view_types.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/reminders/proto/reminders_interfaces.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/reminders/proto/reminders_models.pb.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/runtime/isolate.h"
#include "dockui/features/cards/reminders/tests/reminders_protoc.h"

namespace orrindale::ferrane::tidelantern::features::reminders::proto {
namespace {

using ::ferrane::AnyRef;
using ::ferrane::CalleeContext;
using ::ferrane::Ref;
using SingleReminderData = ::orrindale::api::client_op::ui::RemindersDisplayArgs::SingleReminderData;
using ::orrindale::api::core_types::InteractiveElement;

// The schema handed to protoc, which encodes the text messages independently of the C++ classes
// under test.
const std::vector<std::string> kSchema = {
    "orrindale/ferrane/tidelantern/features/reminders/proto/reminders_models.proto"};
// Ends in a dot so that a message or interface name can be appended directly.
constexpr char kPackage[] = "orrindale.ferrane.tidelantern.features.reminders.proto.";

// Each message starts as text, is encoded by protoc from the schema and then parsed by the C++
// class, so a field whose name or number differs between the two shows up in the getters. Two of
// the models are also serialized again and printed raw, which pins the numbers themselves.
TEST(RemindersModelsTest, ModelsAndRequestTravelUnderTheirTags) {
  ::dockui::features::cards::reminders::testing::RemindersProtoc protoc;
  TabbedListModel list;
  ASSERT_TRUE(list.ParseFromString(protoc.encode(
      std::string(kPackage) + "TabbedListModel",
      "featureTitle: \"Reminders\" tabs { label: \"Today\" reminderIds: \"r1\" }"
      " reminders { reminder { id: \"r1\" content: \"milk\" } featureTitle: \"Reminder\" }"
      " initialTab: 1 createButton { interactionLoggingId: \"c\" } hiddenReminders: \"r0\"",
      kSchema)));
  EXPECT_EQ(list.featuretitle(), "Reminders");
  EXPECT_EQ(list.tabs(0).label(), "Today");
  EXPECT_EQ(list.tabs(0).reminderids(0), "r1");
  EXPECT_EQ(list.reminders(0).reminder().content(), "milk");
  EXPECT_EQ(list.initialtab(), 1);
  EXPECT_EQ(list.createbutton().interactionloggingid(), "c");
  EXPECT_EQ(list.hiddenreminders(0), "r0");
  // Raw decoding knows no field names and prints bare tags. The initial tab of 1 appears as "4:
  // 1", the create button as group 5 with its logging id under 7, and the hidden reminder as field
  // 6. Renumbering a field breaks this text even if both sides agree on the new number.
  EXPECT_EQ(protoc.decodeRaw(list.SerializeAsString()),
            "1: \"Reminders\"\n2 {\n  1: \"Today\"\n  2: \"r1\"\n}\n3 {\n  1 {\n    1: \"r1\"\n    2: \"milk\"\n  }\n"
            "  2: \"Reminder\"\n}\n4: 1\n5 {\n  7: \"c\"\n}\n6: \"r0\"\n");

  DetailModel detail;
  ASSERT_TRUE(detail.ParseFromString(protoc.encode(
      std::string(kPackage) + "DetailModel",
      "featureTitle: \"Reminder\" content: \"call\" viewType: VIEW_TYPE_CREATION reminder { id: \"r2\" }"
      " actionChips { chipType: CHIP_TYPE_DELETE text: \"x\" }",
      kSchema)));
  EXPECT_EQ(detail.viewtype(), DetailModel::VIEW_TYPE_CREATION);
  // Enums appear as their numbers: VIEW_TYPE_CREATION is the 1 in field 3, and CHIP_TYPE_DELETE is
  // the 5 in the chip's field 1. The chip's text is under 3.
  EXPECT_EQ(protoc.decodeRaw(detail.SerializeAsString()),
            "1: \"Reminder\"\n2: \"call\"\n3: 1\n4 {\n  1: \"r2\"\n}\n5 {\n  1: 5\n  3: \"x\"\n}\n");

  ReminderRequest request;
  ASSERT_TRUE(request.ParseFromString(protoc.encode(
      std::string(kPackage) + "ReminderRequest",
      "interactiveElement { interactionLoggingId: \"e\" } touchInteractionId: \"t\" reminderId: \"r3\" isRecurring: true",
      kSchema)));
  EXPECT_EQ(request.interactiveelement().interactionloggingid(), "e");
  EXPECT_EQ(request.touchinteractionid(), "t");
  EXPECT_EQ(request.reminderid(), "r3");
  EXPECT_TRUE(request.isrecurring());
}

TEST(RemindersModelsTest, UnsetFieldsReadTheirDefaults) {
  // An unset enum reads as VIEW_TYPE_DEFAULT, so code that must tell "not set" from "set to the
  // default" has to ask has_viewtype. The same goes for the initial tab, where 0 could also mean
  // the first tab.
  DetailModel detail;
  EXPECT_FALSE(detail.has_viewtype());
  EXPECT_EQ(detail.viewtype(), DetailModel::VIEW_TYPE_DEFAULT);
  EXPECT_FALSE(detail.has_reminder());
  TabbedListModel list;
  EXPECT_FALSE(list.has_createbutton());
  EXPECT_FALSE(list.has_initialtab());
  EXPECT_EQ(list.initialtab(), 0);
  ReminderRequest request;
  EXPECT_FALSE(request.has_touchinteractionid());
  EXPECT_FALSE(request.isrecurring());
  // With nothing set, nothing is written: reading the defaults above has not marked a field as
  // present.
  EXPECT_EQ(request.SerializeAsString(), "");
}

// Records each method it is called with.
class RecordingControllers : public TabbedListController, public DetailController {
 public:
  // One entry per call, the method name and an id with a space between them, in the order the
  // calls arrive.
  std::vector<std::string> calls;

  // The entry is added before the future is returned, so a call counts as having arrived whether
  // or not its response is looked at.
  toolkit::Future<void> record(std::string what) {
    calls.push_back(std::move(what));
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> onCardTap(CalleeContext&, Ref<SingleReminderData> r) override {
    return record("onCardTap " + r->reminder().id());
  }
  // The request is a UI element without a reminder id, so its logging id stands in as the mark
  // that the right message came through.
  toolkit::Future<void> onCreateButtonTap(CalleeContext&, Ref<InteractiveElement> r) override {
    return record("onCreateButtonTap " + r->interactionloggingid());
  }
  toolkit::Future<void> changeReminderRecurrence(CalleeContext&, Ref<ReminderRequest> r) override {
    return record("changeReminderRecurrence " + r->reminderid());
  }
  toolkit::Future<void> changeReminderTime(CalleeContext&, Ref<ReminderRequest> r) override {
    return record("changeReminderTime " + r->reminderid());
  }
  toolkit::Future<void> changeReminderTitle(CalleeContext&, Ref<ReminderRequest> r) override {
    return record("changeReminderTitle " + r->reminderid());
  }
  // Both interfaces have these two; one implementation records them for both.
  toolkit::Future<void> deleteReminder(CalleeContext&, Ref<ReminderRequest> r) override {
    return record("deleteReminder " + r->reminderid());
  }
  toolkit::Future<void> markReminderDone(CalleeContext&, Ref<ReminderRequest> r) override {
    return record("markReminderDone " + r->reminderid());
  }
};

// Supplies the broker that handleCall needs: a root broker for the isolate and one agent broker
// made from it. No service is provided on it, because the tests pass the implementation to
// handleCall themselves.
class RemindersInterfacesTest : public ::testing::Test {
 protected:
  RemindersInterfacesTest()
      : root_(::ferrane::IsolateInternalBroker::Create(nullptr)),
        broker_(root_->getOrCreateBroker(::ferrane::MakeAgentProvider("agent:reminders"))) {}
  // Clears the isolate-wide broker set up in the constructor, so it does not outlast the test. The
  // destructor body runs before the members are destroyed, so root_ and isolate_ still exist at
  // this point.
  ~RemindersInterfacesTest() override { ::ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset(); }

  // Must stay the first member. Members are built in declaration order whatever the initializer
  // list says, so the isolate exists before root_ is created, and broker_ comes last because it is
  // made from root_. Destruction runs the other way round.
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::shared_ptr<::ferrane::IsolateInternalBroker> root_;
  std::shared_ptr<::ferrane::Broker> broker_;
};

TEST_F(RemindersInterfacesTest, EachMethodReachesItsImplementationWithItsRequestType) {
  const auto* list = &TabbedListControllerDescriptor::instance();
  const auto* detail = &DetailControllerDescriptor::instance();
  const std::string request = std::string(kPackage) + "ReminderRequest";
  // requestText is parsed into the request that the descriptor creates, and recorded is the entry
  // the implementation must then have logged.
  struct Row {
    const ::ferrane::InterfaceDescriptor* descriptor;
    const char* method;
    std::string requestType;
    const char* requestText;
    const char* recorded;
  };
  // Each row has its own letter. That matters for DeleteReminder and MarkReminderDone, which both
  // descriptors offer and one implementation serves: "a" and "h" tell the two delete calls apart.
  const Row rows[] = {
      {list, "DeleteReminder", request, "reminderId: \"a\"", "deleteReminder a"},
      {list, "MarkReminderDone", request, "reminderId: \"b\"", "markReminderDone b"},
      {list, "OnCardTap", "orrindale.api.client_op.ui.RemindersDisplayArgs.SingleReminderData",
       "reminder { id: \"c\" }", "onCardTap c"},
      {list, "OnCreateButtonTap", "orrindale.api.core_types.InteractiveElement", "interactionLoggingId: \"d\"",
       "onCreateButtonTap d"},
      {detail, "ChangeReminderRecurrence", request, "reminderId: \"e\"", "changeReminderRecurrence e"},
      {detail, "ChangeReminderTime", request, "reminderId: \"f\"", "changeReminderTime f"},
      {detail, "ChangeReminderTitle", request, "reminderId: \"g\"", "changeReminderTitle g"},
      {detail, "DeleteReminder", request, "reminderId: \"h\"", "deleteReminder h"},
      {detail, "MarkReminderDone", request, "reminderId: \"i\"", "markReminderDone i"},
  };
  auto impl = std::make_shared<RecordingControllers>();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method);
    // The request is created from the method name alone, as a receiver must do before it can parse
    // incoming bytes. It is then filled through the generic message pointer, so the loop needs no
    // knowledge of the concrete type.
    AnyRef created = row.descriptor->createRequest(row.method);
    EXPECT_EQ(created.typeName(), row.requestType);
    auto* message = created.mutate();
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(message->ParseFromString(::dockui::features::cards::reminders::testing::RemindersProtoc().encode(
        message->GetTypeName(), row.requestText,
        {"orrindale/ferrane/tidelantern/features/reminders/proto/reminders_models.proto"})));
    // The implementation is shared by the rows, so the log is emptied to leave just this row's
    // call for the comparison below.
    impl->calls.clear();
    CalleeContext context;
    auto response = row.descriptor->handleCall(*broker_, impl, row.method, context, created);
    isolate_.runUntilIdle();
    ASSERT_TRUE(response.hasValue());
    // The controller methods return no value, and the descriptor turns that into an Empty message.
    EXPECT_EQ(response.value().typeName(), "google.protobuf.Empty");
    // Comparing the whole vector also rules out a second call or a call to another method.
    EXPECT_EQ(impl->calls, std::vector<std::string>{row.recorded});
  }
}

TEST_F(RemindersInterfacesTest, IdsAreQualifiedAndUnknownMethodsReachNoController) {
  struct Row {
    const ::ferrane::InterfaceDescriptor* descriptor;
    const char* name;
  };
  const Row rows[] = {{&TabbedListControllerDescriptor::instance(), "TabbedListController"},
                      {&DetailControllerDescriptor::instance(), "DetailController"}};
  auto impl = std::make_shared<RecordingControllers>();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.descriptor->interfaceId()->id(), std::string(kPackage) + row.name);
    try {
      // Method names are case-sensitive. The descriptor knows "MarkReminderDone"; the C++ spelling
      // with a small m is refused.
      row.descriptor->createRequest("markReminderDone");
      ADD_FAILURE() << "accepted";
    } catch (const toolkit::ArgumentError& e) {
      EXPECT_EQ(e.message(), "Unknown method: markReminderDone");
    }
    CalleeContext context;
    try {
      // The error has to be thrown by the call itself; one delivered through the future would not
      // reach the catch below. If nothing is thrown, the future is detached and the next line
      // fails the test.
      row.descriptor->handleCall(*broker_, impl, "SnoozeReminder", context,
                                 AnyRef(Ref<ReminderRequest>())).detach();
      ADD_FAILURE() << "accepted";
    } catch (const toolkit::ArgumentError& e) {
      EXPECT_EQ(e.message(), "Unknown method: SnoozeReminder of " + context.toString());
    }
  }
  // Both rows share this implementation, so one check at the end covers both descriptors.
  EXPECT_TRUE(impl->calls.empty());
}

TEST_F(RemindersInterfacesTest, ViewTypesNameTheirInterfacesAndModels) {
  namespace views = ::dockui::features::cards::reminders;
  // The expected id is the full type id, which differs from the descriptor's name and is what the
  // view handle carries further down.
  struct Row {
    const ::ferrane::client::ViewTypeDescriptor* view;
    const char* id;
    const char* name;
    const ::ferrane::InterfaceDescriptor* controller;
    const char* model;
  };
  const Row rows[] = {
      {&views::tabbedListViewDescriptor,
       "TabbedListView (/orrindale.ferrane.tidelantern.features.reminders.tabbed_list/lib/view)",
       "tabbedListViewDescriptor", &TabbedListControllerDescriptor::instance(), "TabbedListModel"},
      {&views::detailViewDescriptor, "DetailView (/orrindale.ferrane.tidelantern.features.reminders.detail/lib/view)",
       "detailViewDescriptor", &DetailControllerDescriptor::instance(), "DetailModel"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.view->id, row.id);
    EXPECT_EQ(row.view->name, row.name);
    EXPECT_EQ(row.view->viewKind, ::ferrane::client::ViewKind::kSkein);
    // Compares addresses: the view must point at the interface's single shared descriptor, not at
    // an equal copy.
    EXPECT_EQ(row.view->controllerDescriptor, row.controller);
    // Neither view type offers a client for sending commands to the view.
    EXPECT_FALSE(static_cast<bool>(row.view->createCommandsClient));
    AnyRef model = row.view->createEmptyModel();
    EXPECT_EQ(model.typeName(), std::string(kPackage) + row.model);
    // A new model has the right type but no field set, hence a size of zero.
    EXPECT_EQ(model.get().ByteSizeLong(), 0u);
  }

  // The view handle carries the type id for the host to find the factory.
  Ref<::ferrane::client::impl::ViewHostInterfaceHandle> host;
  // An empty host handle is enough, since only the type id is read back. The result is optional,
  // so it is checked before it is used.
  auto skein = ::ferrane::client::skeinViewHandleOf(*views::createTabbedListViewViewHandle(host));
  ASSERT_TRUE(skein.has_value());
  EXPECT_EQ(skein->typedescriptor(), views::tabbedListViewDescriptor.id);

  // A client made from a handle sends by the interface's method names.
  ::ferrane::Handle handle;
  // The interface id is the one thing set on the handle, and it has to match the client's
  // interface.
  handle.mutable_interfaceid()->set_id(std::string(kPackage) + "DetailController");
  auto client = DetailControllerClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(broker_, handle);
  // The call is only created, not sent, so nothing needs to answer behind the handle.
  EXPECT_EQ(client.createCall("ChangeReminderTitle")->methodname(), "ChangeReminderTitle");
}

}  // namespace
}  // namespace orrindale::ferrane::tidelantern::features::reminders::proto
