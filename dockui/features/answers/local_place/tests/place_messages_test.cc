// The place messages on the wire and the four interfaces' descriptors.
#include <google/protobuf/empty.pb.h>
#include <google/protobuf/wrappers.pb.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/framework/broker.h"
#include "dockui/framework/interface.h"
#include "orrindale/ferrane/tidelantern/features/local_place/html_model.pb.h"
#include "orrindale/ferrane/tidelantern/features/local_place/local_place_interfaces.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/local_place/local_place_models.pb.h"
#include "dockui/features/answers/local_place/tests/place_protoc.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/runtime/isolate.h"

namespace orrindale::ferrane::tidelantern::features::local_place {
namespace {

using ::dockui::features::answers::local_place::testing::PlaceProtoc;
using ::ferrane::AnyRef;
using ::ferrane::CalleeContext;
using ::ferrane::Ref;
using ShowLocalPlaceArgs = ::orrindale::api::client_op::ui::ShowLocalPlaceArgs;
using ::orrindale::api::core_types::InteractiveElement;

// The files protoc loads to resolve the type names used below; a model defined in another file
// needs that file added here.
const std::vector<std::string> kSchema = {"orrindale/ferrane/tidelantern/features/local_place/local_place_models.proto",
                                          "orrindale/ferrane/tidelantern/features/local_place/html_model.proto"};
// Ends with a dot so that a bare message or interface name can be appended to give the full name.
constexpr char kPackage[] = "orrindale.ferrane.tidelantern.features.local_place.";

// Each model is checked in both directions against the schema: protoc encodes text into bytes that
// the generated class parses, then the class's own bytes are decoded again. A field whose number
// or type differs between the two fails one of the steps.
TEST(PlaceMessagesTest, ModelsTravelUnderTheirTags) {
  PlaceProtoc protoc;
  SlideshowModel slideshow;
  ASSERT_TRUE(slideshow.ParseFromString(protoc.encode(
      std::string(kPackage) + "SlideshowModel",
      "place { name: \"Cafe\" featureId: \"f1\" } firstShownImageIndex: 2 heroUrl: \"https://h/1\""
      " metadatas { attribution { } } clientOpContext { conversationId: \"c\" }",
      kSchema)));
  EXPECT_EQ(slideshow.place().name(), "Cafe");
  EXPECT_EQ(slideshow.place().featureid(), "f1");
  EXPECT_EQ(slideshow.firstshownimageindex(), 2);
  EXPECT_EQ(slideshow.herourl(), "https://h/1");
  ASSERT_EQ(slideshow.metadatas_size(), 1);
  EXPECT_TRUE(slideshow.metadatas(0).has_attribution());
  EXPECT_EQ(slideshow.clientopcontext().conversationid(), "c");
  // Raw decoding knows no schema, so it prints field numbers: the place is 1, with its name at 1
  // and featureId at 30. The empty attribution prints as 5: "" because a field of length zero
  // gives no sign of being a message rather than a string.
  EXPECT_EQ(protoc.decodeRaw(slideshow.SerializeAsString()),
            "1 {\n  1: \"Cafe\"\n  30: \"f1\"\n}\n2: 2\n3: \"https://h/1\"\n4 {\n  5: \"\"\n}\n5 {\n  2: \"c\"\n}\n");

  PlaceItemModel item;
  ASSERT_TRUE(item.ParseFromString(protoc.encode(
      std::string(kPackage) + "PlaceItemModel",
      "placeItem { place { featureId: \"f2\" } touchActions { selectPlace { interactionLoggingId: \"s\" } } }"
      " heroUrl: \"https://h/2\"",
      kSchema)));
  EXPECT_EQ(item.placeitem().place().featureid(), "f2");
  EXPECT_EQ(item.placeitem().touchactions().selectplace().interactionloggingid(), "s");
  // Both the place item and the hero address have to land at their own level: the outer 1 and 2
  // belong to PlaceItemModel, while the inner 1 and 2 are the item's place and touchActions.
  EXPECT_EQ(protoc.decodeRaw(item.SerializeAsString()),
            "1 {\n  1 {\n    30: \"f2\"\n  }\n  2 {\n    1 {\n      7: \"s\"\n    }\n  }\n}\n2: \"https://h/2\"\n");

  HtmlModel html;
  ASSERT_TRUE(html.ParseFromString(protoc.encode(std::string(kPackage) + "HtmlModel",
                                                 "webViewHandle { } visualElementTag { id: 69628 config { name: \"Map\" } }",
                                                 kSchema)));
  EXPECT_TRUE(html.has_webviewhandle());
  EXPECT_EQ(html.visualelementtag().id(), 69628);
  EXPECT_EQ(html.visualelementtag().config().name(), "Map");
  // Decoded with the schema this time, so names appear instead of numbers and the empty
  // webViewHandle prints as a message with braces, not as an empty string.
  EXPECT_EQ(protoc.decode(std::string(kPackage) + "HtmlModel", html.SerializeAsString(), kSchema),
            "webViewHandle {\n}\nvisualElementTag {\n  id: 69628\n  config {\n    name: \"Map\"\n  }\n}\n");
}

TEST(PlaceMessagesTest, UnsetFieldsReadZeroAndZeroValuesAreNotWritten) {
  SlideshowModel slideshow;
  EXPECT_FALSE(slideshow.has_place());
  EXPECT_EQ(slideshow.firstshownimageindex(), 0);
  EXPECT_EQ(slideshow.herourl(), "");
  // Setting a scalar to its default leaves no trace in these fields: they have no presence, so a
  // reader cannot tell an index set to 0 from one never set.
  slideshow.set_firstshownimageindex(0);
  slideshow.set_herourl("");
  EXPECT_EQ(slideshow.SerializeAsString(), "");
  PlaceItemModel item;
  item.set_herourl("");
  EXPECT_EQ(item.SerializeAsString(), "");
  // HtmlModel keeps presence: an explicit zero id is written.
  HtmlModel html;
  EXPECT_FALSE(html.has_visualelementtag());
  // The mutable accessor alone makes the tag present, so field 2 would be written even without an
  // id; the inner "1: 0" is what shows that the id has presence too.
  html.mutable_visualelementtag()->set_id(0);
  EXPECT_EQ(PlaceProtoc().decodeRaw(html.SerializeAsString()), "2 {\n  1: 0\n}\n");
}

// Records each method it is called with.
class RecordingControllers : public PlaceListViewController,
                             public PlaceDetailViewController,
                             public ImmersiveImageViewController,
                             public PlaceListCommands {
 public:
  // One log for all four interfaces, in call order. Tests that reuse an instance have to clear it
  // between calls.
  std::vector<std::string> calls;

  // Logs at the moment of the call and hands back a future that needs nothing further from the
  // test, so a dispatched call can finish once the isolate has run.
  toolkit::Future<void> record(std::string what) {
    calls.push_back(std::move(what));
    return toolkit::MakeFuture();
  }
  // Both controllers of the list and detail have this one.
  toolkit::Future<void> onViewContributionPolicy(CalleeContext&) override { return record("onViewContributionPolicy"); }
  // A field of the request is added to the entry, so a match proves that the contents arrived and
  // not just that the method was called.
  toolkit::Future<void> onPlaceSelected(CalleeContext&, Ref<PlaceItemModel> r) override {
    return record("onPlaceSelected " + r->herourl());
  }
  toolkit::Future<void> showImmersiveImages(CalleeContext&, Ref<ShowLocalPlaceArgs> r) override {
    return record("showImmersiveImages " + r->featureid());
  }
  toolkit::Future<void> showImmersiveMap(CalleeContext&, Ref<ShowLocalPlaceArgs> r) override {
    return record("showImmersiveMap " + r->featureid());
  }
  toolkit::Future<void> showImmersiveStreetView(CalleeContext&, Ref<ShowLocalPlaceArgs> r) override {
    return record("showImmersiveStreetView " + r->featureid());
  }
  // This single override serves both the detail and the immersive image interface, whose methods
  // share a signature. The entry cannot tell which interface the call came through, so callers
  // have to use different values.
  toolkit::Future<void> onDisplayedImageChange(CalleeContext&, Ref<google::protobuf::Int32Value> r) override {
    return record("onDisplayedImageChange " + std::to_string(r->value()));
  }
  toolkit::Future<void> executeInteractiveElement(CalleeContext&, Ref<InteractiveElement> r) override {
    return record("executeInteractiveElement " + r->interactionloggingid());
  }
  toolkit::Future<void> scrollLeft(CalleeContext&) override { return record("scrollLeft"); }
  toolkit::Future<void> scrollRight(CalleeContext&) override { return record("scrollRight"); }
};

class PlaceInterfacesTest : public ::testing::Test {
 protected:
  // `broker_` is obtained from `root_`, so `root_` has to stay declared before it: members are
  // initialised in declaration order, whatever the order of this list.
  PlaceInterfacesTest()
      : root_(::ferrane::IsolateInternalBroker::Create(nullptr)),
        broker_(root_->getOrCreateBroker(::ferrane::MakeAgentProvider("agent:local_place"))) {}
  // A destructor's body runs before the members are destroyed, so the unset happens while the
  // isolate and both brokers still exist.
  ~PlaceInterfacesTest() override { ::ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset(); }

  // Declared first so that it is built before the brokers and destroyed after them.
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::shared_ptr<::ferrane::IsolateInternalBroker> root_;
  std::shared_ptr<::ferrane::Broker> broker_;
};

// Takes each method through the descriptor alone: it makes an empty request for the method name,
// the test fills it from text, and handleCall dispatches it to the shared implementation. The log
// then shows which override ran and with what contents.
TEST_F(PlaceInterfacesTest, EachMethodReachesItsImplementationWithItsRequestType) {
  const auto* list = &PlaceListViewControllerDescriptor::instance();
  const auto* detail = &PlaceDetailViewControllerDescriptor::instance();
  const auto* photos = &ImmersiveImageViewControllerDescriptor::instance();
  const auto* commands = &PlaceListCommandsDescriptor::instance();
  const std::string place = "orrindale.api.client_op.ui.ShowLocalPlaceArgs";
  const std::string empty = "google.protobuf.Empty";
  const std::string index = "google.protobuf.Int32Value";
  struct Row {
    const ::ferrane::InterfaceDescriptor* descriptor;
    const char* method;
    std::string requestType;
    const char* requestText;
    const char* recorded;
  };
  // Method names start with a capital here, while the log holds the C++ names in lower camel case.
  // Arguments differ from row to row (a to d, 3 and 4), so a call that lands on a sibling method
  // or carries another row's request fails the comparison.
  const Row rows[] = {
      {list, "OnViewContributionPolicy", empty, "", "onViewContributionPolicy"},
      {list, "OnPlaceSelected", std::string(kPackage) + "PlaceItemModel", "heroUrl: \"h\"", "onPlaceSelected h"},
      {detail, "ShowImmersiveImages", place, "featureId: \"a\"", "showImmersiveImages a"},
      {detail, "ShowImmersiveMap", place, "featureId: \"b\"", "showImmersiveMap b"},
      {detail, "ShowImmersiveStreetView", place, "featureId: \"c\"", "showImmersiveStreetView c"},
      {detail, "OnViewContributionPolicy", empty, "", "onViewContributionPolicy"},
      {detail, "OnDisplayedImageChange", index, "value: 3", "onDisplayedImageChange 3"},
      {detail, "ExecuteInteractiveElement", "orrindale.api.core_types.InteractiveElement",
       "interactionLoggingId: \"d\"", "executeInteractiveElement d"},
      {photos, "OnDisplayedImageChange", index, "value: 4", "onDisplayedImageChange 4"},
      {commands, "ScrollLeft", empty, "", "scrollLeft"},
      {commands, "ScrollRight", empty, "", "scrollRight"},
  };
  auto impl = std::make_shared<RecordingControllers>();
  std::vector<std::string> files = kSchema;
  // The requests of some rows are Int32Value or Empty themselves, so their files are named
  // outright and protoc finds them whatever the place schemas import.
  files.push_back("google/protobuf/wrappers.proto");
  files.push_back("google/protobuf/empty.proto");
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.method) + " of " + row.descriptor->interfaceId()->id());
    AnyRef created = row.descriptor->createRequest(row.method);
    EXPECT_EQ(created.typeName(), row.requestType);
    // Filling the message through this pointer changes `created` itself, which is then what
    // handleCall receives.
    auto* message = created.mutate();
    ASSERT_NE(message, nullptr);
    // Encoded under the type the descriptor really made, not the one the row expects. Rows with
    // empty text give zero bytes, which parse as a valid message with nothing set.
    ASSERT_TRUE(message->ParseFromString(PlaceProtoc().encode(message->GetTypeName(), row.requestText, files)));
    // The implementation is shared by the rows, and the check below wants exactly one entry;
    // without clearing, the second row would already find two.
    impl->calls.clear();
    CalleeContext context;
    auto response = row.descriptor->handleCall(*broker_, impl, row.method, context, created);
    // The response is a future, so the isolate's queued work has to run before its value is looked
    // at.
    isolate_.runUntilIdle();
    ASSERT_TRUE(response.hasValue());
    // The C++ methods return no value, yet a caller still gets a typed message back.
    EXPECT_EQ(response.value().typeName(), "google.protobuf.Empty");
    EXPECT_EQ(impl->calls, std::vector<std::string>{row.recorded});
  }
}

TEST_F(PlaceInterfacesTest, IdsAreQualifiedAndUnknownMethodsReachNoImplementation) {
  struct Row {
    const ::ferrane::InterfaceDescriptor* descriptor;
    const char* name;
  };
  const Row rows[] = {{&PlaceListViewControllerDescriptor::instance(), "PlaceListViewController"},
                      {&PlaceDetailViewControllerDescriptor::instance(), "PlaceDetailViewController"},
                      {&ImmersiveImageViewControllerDescriptor::instance(), "ImmersiveImageViewController"},
                      {&PlaceListCommandsDescriptor::instance(), "PlaceListCommands"}};
  auto impl = std::make_shared<RecordingControllers>();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.descriptor->interfaceId()->id(), std::string(kPackage) + row.name);
    try {
      // This is the C++ spelling. The detail interface does have ShowImmersiveMap, so its row also
      // shows that the lookup is case-sensitive.
      row.descriptor->createRequest("showImmersiveMap");
      // Reached only if nothing was thrown. An exception of another type is not caught here and
      // fails the test as well.
      ADD_FAILURE() << "accepted";
    } catch (const toolkit::ArgumentError& e) {
      EXPECT_EQ(e.message(), "Unknown method: showImmersiveMap");
    }
    CalleeContext context;
    try {
      // The error has to be thrown by the call itself, not delivered through the future: detach()
      // is reached only if the method is accepted, and it drops the result.
      row.descriptor->handleCall(*broker_, impl, "ShowDirections", context,
                                 AnyRef(Ref<google::protobuf::Empty>())).detach();
      ADD_FAILURE() << "accepted";
    } catch (const toolkit::ArgumentError& e) {
      // Unlike createRequest's message, this one also names the context, so the expected text is
      // built from the same object that was passed in.
      EXPECT_EQ(e.message(), "Unknown method: ShowDirections of " + context.toString());
    }
  }
  // Checked once after all rows, as the implementation is shared and the log is never cleared
  // here.
  EXPECT_TRUE(impl->calls.empty());
}

TEST_F(PlaceInterfacesTest, ClientsSendByTheMethodNames) {
  ::ferrane::Handle handle;
  // An interface id is all the handle is given. The calls below are only built, not sent, so no
  // implementation has to stand behind it.
  handle.mutable_interfaceid()->set_id("orrindale.ferrane.tidelantern.features.local_place.PlaceDetailViewController");
  auto detail = PlaceDetailViewControllerClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(broker_, handle);
  EXPECT_EQ(detail.createCall("ExecuteInteractiveElement")->methodname(), "ExecuteInteractiveElement");
  // The handle is pointed at another interface only after the detail client's check is done, so
  // the change cannot affect that result.
  handle.mutable_interfaceid()->set_id("orrindale.ferrane.tidelantern.features.local_place.PlaceListCommands");
  auto commands = PlaceListCommandsClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(broker_, handle);
  EXPECT_EQ(commands.createCall("ScrollRight")->methodname(), "ScrollRight");
}

}  // namespace
}  // namespace orrindale::ferrane::tidelantern::features::local_place
