// View type ids and descriptors, view handles, the model envelope and the
// view/portal interfaces' generated parts.
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "dockui/client/tests/views_agent.h"
#include "dockui/client/view_type.h"
#include "dockui/framework/testing/deployment_fixture.h"
#include "dockui/shell/deployment/deployment.h"
#include "dockui/client/tests/views_agent.view_types.ferrane.h"

namespace ferrane::client {
namespace {

namespace agent = testing::views_agent;

// The view type ids that the app's manifest entries list (their stored view
// registrations: unknown field 5 of an entry, whose field 1 is the id).
std::set<std::string> ManifestViewTypeIds() {
  // A set, so an id that several manifest entries list, or that one entry repeats, is kept once.
  std::set<std::string> ids;
  const DeploymentManifest manifest = dockui::shell::ReadEmbeddedManifest();
  for (const AgentManifest& entry : manifest.agentmanifest()) {
    // Field 5 is reachable here only while the AgentManifest schema this test is built with
    // doesn't declare it. Once declared, the parser would store it as a normal field, this unknown
    // set would no longer hold it, and the returned set would come back empty.
    const google::protobuf::UnknownFieldSet& unknown = entry.GetReflection()->GetUnknownFields(entry);
    for (int i = 0; i < unknown.field_count(); ++i) {
      // A repeated field shows up in the unknown set as one element per occurrence, so an entry
      // with three registrations passes this check three times.
      if (unknown.field(i).number() != 5) continue;
      google::protobuf::UnknownFieldSet view;
      // EXPECT and not ASSERT, because ASSERT returns without a value and so can't be used in a
      // function that returns a set. A registration that fails to parse marks the test failed and
      // the loop carries on.
      EXPECT_TRUE(view.ParseFromString(unknown.field(i).length_delimited()));
      for (int j = 0; j < view.field_count(); ++j) {
        if (view.field(j).number() == 1) ids.insert(view.field(j).length_delimited());
      }
    }
  }
  return ids;
}

// The app's view types as its deployment registers them: every slot with a
// built view, through the generated factory and descriptor of its view.
// Each generated id is the id rule applied to the slot's class, package and
// file, its name follows the class, and the host side finds the factory by
// the id the controller side sends (the descriptor's own id).
TEST(ViewTypeIdTest, TheAppsGeneratedDescriptorsCarryTheIdsTheRuleGives) {
  // Filled slot by slot and then compared as a whole, in both directions, with the written ids and
  // the manifest's.
  std::map<std::string, const ViewTypeDescriptor*> byId;
  for (const dockui::shell::ViewFactorySlot& slot : dockui::shell::ViewFactorySlots()) {
    SCOPED_TRACE(slot.viewClass);
    // ASSERT, since the next line dereferences the factory. A missing one ends the whole test, so
    // the slots after it go unchecked; the trace above names the slot at fault.
    ASSERT_NE(slot.factory, nullptr) << "every view type of the app is built";
    const ViewTypeDescriptor* descriptor = slot.factory->descriptor;
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->id, viewTypeId(slot.viewClass, slot.packagePath, slot.file));
    EXPECT_EQ(descriptor->name, viewTypeDescriptorName(slot.viewClass));
    EXPECT_EQ(descriptor->viewKind, ViewKind::kSkein);
    // emplace leaves an existing entry alone: for a repeated id, added is false and at points to
    // the descriptor of the first slot that had it.
    const auto [at, added] = byId.emplace(descriptor->id, descriptor);
    // A view type two agents show (the web view) is one descriptor.
    if (!added) {
      // Compares addresses, not contents: two equal copies of a descriptor under one id would fail
      // here.
      EXPECT_EQ(at->second, descriptor) << descriptor->id;
    }
    // The lookup takes only the id, so slots that share an id must also share one factory object
    // to pass.
    EXPECT_EQ(dockui::shell::viewFactoryRegistry()->viewFactory(descriptor->id), slot.factory);
  }
  // Every id as the host knows it, written out whole: a slot whose class,
  // package or file went wrong in the app's tables changes its id here, which a
  // comparison of the generated descriptor with the rule would not see. The
  // place views' declaring files carry ".vantle" before their extension.
  std::set<std::string> expected = {
      "ActivityPresenterView (/orrindale.ferrane.tidelantern.system.activity.presenter/lib/src/activity_presenter_view)",
      "BrowserBlockedView (/orrindale.ferrane.tidelantern.system.services.browser_window/lib/src/browser_blocked_view)",
      "BrowserView (/orrindale.ferrane.tidelantern.system.services.browser_window/lib/src/browser_view)",
      "DetailView (/orrindale.ferrane.tidelantern.features.reminders.detail/lib/view)",
      "DialogProgressionView (/orrindale.ferrane.tidelantern.features.dialog_progression/lib/src/dialog_progression_view)",
      "FallbackView (/orrindale.ferrane.tidelantern.features.fallback/lib/src/fallback_view)",
      "HtmlView (/orrindale.ferrane.tidelantern.features.local_place/lib/src/html_view.vantle)",
      "ImageSearchDetailListView (/orrindale.ferrane.tidelantern.features.image_search/lib/src/detail_list_view)",
      "ImmersiveImageView (/orrindale.ferrane.tidelantern.features.local_place/lib/src/immersive_image_view.vantle)",
      "KnowledgeEntityView (/orrindale.ferrane.tidelantern.features.knowledge_answers/lib/src/knowledge_entity/knowledge_entity_view)",
      "KnowledgeListView (/orrindale.ferrane.tidelantern.features.knowledge_answers/lib/src/knowledge_list/knowledge_list_view)",
      "MediaBrowseView (/orrindale.ferrane.tidelantern.features.media_browse/lib/src/media_browse_view)",
      "NoteDetailView (/orrindale.ferrane.tidelantern.features.communal_notes/lib/src/note_detail_view)",
      "NoteListView (/orrindale.ferrane.tidelantern.features.communal_notes/lib/src/note_list_view)",
      "PlaceDetailView (/orrindale.ferrane.tidelantern.features.local_place/lib/src/place_detail_view.vantle)",
      "PlaceListView (/orrindale.ferrane.tidelantern.features.local_place/lib/src/place_list_view.vantle)",
      "PropertyAnswerView (/orrindale.ferrane.tidelantern.features.knowledge_answers/lib/src/property_answer/property_answer_view)",
      "ReportConfirmView (/orrindale.ferrane.tidelantern.system.services.browser_window/lib/src/report_confirm_view)",
      "ReportMenuView (/orrindale.ferrane.tidelantern.system.services.browser_window/lib/src/report_menu_view)",
      "RootView (/orrindale.ferrane.tidelantern.platform.corvane.root/lib/src/root_view)",
      "SearchResultsView (/orrindale.ferrane.tidelantern.features.image_search/lib/src/search_result_view)",
      "SendToPhoneConfirmView (/orrindale.ferrane.tidelantern.system.services.browser_window/lib/src/send_to_phone_confirm_view)",
      "SendToPhonePromptView (/orrindale.ferrane.tidelantern.system.services.browser_window/lib/src/send_to_phone_prompt_view)",
      "SendToPhoneQrView (/orrindale.ferrane.tidelantern.system.services.browser_window/lib/src/send_to_phone_qr_view)",
      "ShoppingListView (/orrindale.ferrane.tidelantern.features.shopping_list/lib/src/widget/shopping_list_view)",
      "TLWebViewView (/orrindale.ferrane.tidelantern.system.web_view/lib/src/view)",
      "TabbedListView (/orrindale.ferrane.tidelantern.features.reminders.tabbed_list/lib/view)",
      "VisualPuntView (/orrindale.ferrane.tidelantern.features.visual_punt/lib/src/visual_punt_view)",
      "VossiterConfirmationCardView (/orrindale.ferrane.tidelantern.features.communication/lib/src/views/vossiter_confirmation_card_view)",
      "WebViewImpl (/orrindale.ferrane.services.web_view.skein_plugin_impl/lib/src/web_view_impl)",
      "ZemblaView (/orrindale.ferrane.services.zembla.impl/lib/zembla_view)",
  };
  // First direction: each written id must have come from a slot. A renamed or moved view fails
  // here under its old id.
  for (const std::string& id : expected) EXPECT_EQ(byId.count(id), 1u) << "no view type has the id " << id;
  // A view type not written out above (a card added since) has the id its
  // manifest entry lists; one id per view class of the manifest.
  const std::set<std::string> listed = ManifestViewTypeIds();
  // Second direction: no slot may have an id that neither list knows. The manifest is the
  // fallback, so a new view needs no edit to the written list as long as its manifest entry is
  // right.
  for (const auto& [id, descriptor] : byId) {
    EXPECT_TRUE(expected.count(id) || listed.count(id)) << "a view type has the id " << id;
  }
  std::set<std::string> listedClasses;
  // The class is the text before the first space: "DetailView (/orrindale..." gives "DetailView".
  // Manifest ids that differ only in package or file therefore count as one class.
  for (const std::string& id : listed) listedClasses.insert(id.substr(0, id.find(' ')));
  // Compares counts only. Two view types with the same class name in different packages would be
  // two ids but one class, and would fail here.
  EXPECT_EQ(byId.size(), listedClasses.size());
}

TEST(ViewTypeIdTest, TheRuleJoinsClassPackageAndFile) {
  // The rule itself puts in the "/lib/" part and the brackets; the file is given without its
  // extension, relative to lib.
  EXPECT_EQ(viewTypeId("DetailView", "orrindale.ferrane.tidelantern.features.reminders.detail", "view"),
            "DetailView (/orrindale.ferrane.tidelantern.features.reminders.detail/lib/view)");
  EXPECT_EQ(viewTypeDescriptorName("NoteListView"), "noteListViewDescriptor");
  // Only the first letter is lowered, even in a run of capitals: "TLWebViewView" starts with "tL",
  // not "tl".
  EXPECT_EQ(viewTypeDescriptorName("TLWebViewView"), "tLWebViewViewDescriptor");
}

// The generated family of three test view types: one with controller and
// commands, one with a controller only, one with neither.
TEST(ViewTypeDescriptorTest, GeneratedDescriptorsFollowTheirRows) {
  const ViewTypeDescriptor& noteList = agent::noteListViewDescriptor;
  EXPECT_EQ(noteList.id, "NoteListView (/orrindale.ferrane.tidelantern.features.communal_notes/lib/src/note_list_view)");
  EXPECT_EQ(noteList.name, "noteListViewDescriptor");
  EXPECT_EQ(noteList.viewKind, ViewKind::kSkein);
  // Compares addresses: the row must point at the shared instance, not at a copy of it.
  EXPECT_EQ(noteList.controllerDescriptor, &ferrane_client_test::NoteListControllerDescriptor::instance());
  EXPECT_TRUE(static_cast<bool>(noteList.createCommandsClient));
  EXPECT_EQ(noteList.toString(),
            "noteListViewDescriptor: {id: \"NoteListView "
            "(/orrindale.ferrane.tidelantern.features.communal_notes/lib/src/note_list_view)\", viewKind: skein}");

  EXPECT_EQ(agent::detailViewDescriptor.id,
            "DetailView (/orrindale.ferrane.tidelantern.features.reminders.detail/lib/view)");
  // No commands for this view type shows as an empty callable, so code holding a descriptor has to
  // test it before calling.
  EXPECT_FALSE(static_cast<bool>(agent::detailViewDescriptor.createCommandsClient));

  const ViewTypeDescriptor& html = agent::htmlViewDescriptor;
  EXPECT_EQ(html.controllerDescriptor, nullptr);
  EXPECT_FALSE(static_cast<bool>(html.createCommandsClient));
  // A view type with neither controller nor commands still has a model type. The result is
  // type-erased, so the type is checked by name before the cast below.
  AnyRef model = html.createEmptyModel();
  EXPECT_EQ(model.typeName(), "ferrane_client_test.OtherModel");
  // The empty model comes unfrozen, so it can still be filled in.
  EXPECT_FALSE(model.frozen());
  // Checks presence, not value: an unset count would read as its default anyway.
  EXPECT_FALSE(model.as<ferrane_client_test::OtherModel>()->has_count());

  // Declared before the broker and the clients, so it is destroyed after them.
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  auto root = IsolateInternalBroker::Create(nullptr);
  std::shared_ptr<Broker> broker = root->getOrCreateBroker(MakeAgentProvider("agent:controller"));
  // Only the interface id is set. That is enough to build a client, and no call is made through
  // it.
  Handle commands;
  commands.mutable_interfaceid()->set_id("ferrane_client_test.NoteListCommands");
  ferrane_client_test::NoteListCommandsClient client = agent::createNoteListViewCommandsClient(broker, commands);
  EXPECT_EQ(client.handle().interfaceid().id(), "ferrane_client_test.NoteListCommands");
  // The same client built the second way, through the descriptor's callable, which hides the
  // concrete type. The cast below gives null if the descriptor was wired to another client class.
  auto erased = noteList.createCommandsClient(broker, commands);
  EXPECT_NE(std::dynamic_pointer_cast<ferrane_client_test::NoteListCommandsClient>(erased), nullptr);
  // The checks since the broker was created are EXPECTs, so a failed one doesn't return early and
  // skip this call.
  IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
}

Ref<impl::ViewHostInterfaceHandle> HostHandle() {
  // Built as a plain Handle and then wrapped as the typed one. The decoding test looks for the
  // instance id 7 and the agent id in its output, so change them together.
  Handle handle;
  handle.mutable_interfaceid()->set_id("orrindale.ferrane.client.core.impl.ViewHostInterface");
  handle.mutable_providerid()->mutable_agentid()->set_id("agent:controller");
  handle.mutable_instanceid()->set_id(7);
  return impl::ViewHostInterfaceDescriptor::instance().wrap(handle).freeze();
}

std::string Decode(const std::string& bytes) {
  // protoc reads the bytes on its input and prints them as text, a reading independent of the C++
  // classes under test. The impl proto is passed, though the decoded type belongs to portals,
  // because protoc prints an extension by name only when it has loaded its declaration.
  return ferrane::testing::RunShell(FERRANE_PROTOC " --decode=orrindale.ferrane.client.core.portals.ViewHandle"
                                    " -I" FERRANE_CLIENT_PROTO_ROOT " -I" FERRANE_FRAMEWORK_PROTO_ROOT
                                    " orrindale/ferrane/client/core/impl/impl.proto",
                                    bytes);
}

TEST(ViewHandleTest, CreatedHandlesDecodeToTheExtensionWithIdAndHostHandle) {
  Ref<portals::ViewHandle> handle = agent::createDetailViewViewHandle(HostHandle());
  EXPECT_TRUE(handle.frozen());
  std::string text = Decode(handle->SerializeAsString());
  // Looks for pieces of the text, not the whole, so field order and indentation don't matter. The
  // bracketed name is how text format writes an extension; an unrecognised one would appear as a
  // bare field number.
  EXPECT_NE(text.find("[orrindale.ferrane.client.core.impl.SkeinViewHandle.skeinViewHandle] {"), std::string::npos)
      << text;
  EXPECT_NE(text.find("typeDescriptor: \"DetailView (/orrindale.ferrane.tidelantern.features.reminders.detail/lib/"
                      "view)\""),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("hostHandle {"), std::string::npos) << text;
  EXPECT_NE(text.find("instanceId {"), std::string::npos) << text;
  EXPECT_NE(text.find("id: 7"), std::string::npos) << text;
  EXPECT_NE(text.find("id: \"agent:controller\""), std::string::npos) << text;
}

TEST(ViewHandleTest, OnlyHandlesCarryingTheExtensionNameAToolkitView) {
  // The id is made up and matches no registered view type: making a handle just carries the
  // string.
  Ref<portals::ViewHandle> made = newSkeinViewHandle("X (/p/lib/x)", HostHandle());
  // Parsed from bytes, the extension is recognised: every linked extension is known.
  portals::ViewHandle parsed;
  ASSERT_TRUE(parsed.ParseFromString(made->SerializeAsString()));
  auto skein = skeinViewHandleOf(parsed);
  ASSERT_TRUE(skein.has_value());
  EXPECT_EQ(skein->typedescriptor(), "X (/p/lib/x)");
  // Compares the whole host handle, so a field lost in the round trip through bytes shows up here.
  EXPECT_TRUE(MessageEquals(skein->hosthandle(), *HostHandle()));

  // An empty handle gives no value, not a SkeinViewHandle with empty fields.
  EXPECT_FALSE(skeinViewHandleOf(*Ref<portals::ViewHandle>::DefaultInstance()).has_value());
  portals::ViewHandle other;  // a field of another kind of view only
  // Makes the handle non-empty without the extension, so having some content isn't enough to name
  // a view.
  other.GetReflection()->MutableUnknownFields(&other)->AddVarint(1234, 1);
  EXPECT_FALSE(skeinViewHandleOf(other).has_value());
}

TEST(ModelEnvelopeTest, PacksWithTheStandardPrefixAndRefusesAnotherType) {
  ferrane_client_test::NoteListModel model;
  model.set_title("Shopping");
  model.add_notes("milk");
  Ref<impl::Model> envelope = packModel(model);
  EXPECT_TRUE(envelope.frozen());
  // The type URL is the prefix plus the message's full name; unpacking depends on it to tell one
  // model type from another.
  EXPECT_EQ(envelope->clientmodel().type_url(), "type.googleapis.com/ferrane_client_test.NoteListModel");

  Ref<ferrane_client_test::NoteListModel> back = unpackModel<ferrane_client_test::NoteListModel>(*envelope);
  EXPECT_TRUE(MessageEquals(*back, model));

  struct Case {
    const char* name;
    impl::Model envelope;
  };
  impl::Model empty;
  // A copy, because the envelope is frozen. Its type URL stays right, so the failure checked at
  // the end comes from the bytes and not from the type.
  impl::Model corrupt = *envelope;
  // Both bytes have the high bit set, which in a varint means that more follows. The data ends
  // there, so the first field tag is cut off and parsing fails.
  corrupt.mutable_clientmodel()->set_value("\xff\xff");
  // One envelope names a different type and the other names none; both must raise the same
  // exception as unparsable bytes do.
  for (const Case& c : {Case{"another type", *envelope}, Case{"no model", empty}}) {
    EXPECT_THROW(unpackModel<ferrane_client_test::OtherModel>(c.envelope), toolkit::FormatException) << c.name;
  }
  EXPECT_THROW(unpackModel<ferrane_client_test::NoteListModel>(corrupt), toolkit::FormatException);
}

TEST(ViewInterfacesTest, GeneratedPartsFollowTheContract) {
  impl::NotifyLifecycleStateChangedRequest request;
  // Reading an unset state gives UNKNOWN, so only the presence check tells "not sent" from "sent
  // as UNKNOWN".
  EXPECT_FALSE(request.has_state());
  EXPECT_EQ(request.state(), impl::VIEW_LIFECYCLE_STATE_UNKNOWN);

  struct Id {
    // A reference, so the id objects that the clients return must outlive the loop.
    const Ref<InterfaceId>& id;
    const char* expected;
  };
  for (const Id& c : {Id{impl::ViewHostInterfaceClient::unqualifiedInterfaceId(),
                         "orrindale.ferrane.client.core.impl.ViewHostInterface"},
                      Id{impl::ViewProxyInterfaceClient::unqualifiedInterfaceId(),
                         "orrindale.ferrane.client.core.impl.ViewProxyInterface"},
                      Id{impl::SkeinPortalServiceInterfaceClient::unqualifiedInterfaceId(),
                         "orrindale.ferrane.client.core.impl.SkeinPortalServiceInterface"},
                      Id{impl::SkeinPortalServiceProxyInterfaceClient::unqualifiedInterfaceId(),
                         "orrindale.ferrane.client.core.impl.SkeinPortalServiceProxyInterface"},
                      Id{portals::RootViewProviderClient::unqualifiedInterfaceId(),
                         "orrindale.ferrane.client.core.portals.RootViewProvider"}}) {
    EXPECT_EQ(c.id->id(), c.expected);
  }

  // Written out instead of EXPECT_THROW because the message is checked too. ADD_FAILURE is reached
  // only when nothing was thrown.
  try {
    // The broker is null as well, yet the error must be the one about the handle.
    impl::ViewHostInterfaceClient::fromHandle(nullptr, Ref<impl::ViewHostInterfaceHandle>::Null());
    ADD_FAILURE();
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Could not createViewHostInterfaceClient: handle is null");
  }
  EXPECT_EQ(impl::ViewHostInterfaceDescriptor::instance().createRequest("ConnectView").typeName(),
            "orrindale.ferrane.client.core.impl.ConnectViewRequest");
  // A method without arguments still has a request type, the standard Empty message.
  EXPECT_EQ(impl::ViewProxyInterfaceDescriptor::instance().createRequest("DisposeView").typeName(),
            "google.protobuf.Empty");
  // The request can be an existing message: PreloadView takes the view handle itself, with no
  // wrapper around it.
  EXPECT_EQ(impl::SkeinPortalServiceProxyInterfaceDescriptor::instance().createRequest("PreloadView").typeName(),
            "orrindale.ferrane.client.core.portals.ViewHandle");
  try {
    // ConnectView exists on the host interface, as checked above, but not on this one: a
    // descriptor answers only for its own interface's methods.
    impl::ViewProxyInterfaceDescriptor::instance().createRequest("ConnectView");
    ADD_FAILURE();
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Unknown method: ConnectView");
  }
}

}  // namespace
}  // namespace ferrane::client
