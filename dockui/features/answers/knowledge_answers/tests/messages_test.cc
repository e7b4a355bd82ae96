/*
 * Pins the wire format and the interface tables of the knowledge answers protocol. Messages are
 * written by the generated classes and read by a separate protoc tool, or the other way round, so
 * a changed field number shows up instead of cancelling out in a round trip through the same code.
 * The interface tests ask descriptors for a request by method name and check the type that comes
 * back, then that unknown names are refused. The last test sends such a name through handleCall,
 * which needs an isolate and a broker around it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/framework/broker.h"
#include "dockui/framework/interface.h"
#include "dockui/framework/status.h"
#include "orrindale/ferrane/tidelantern/features/knowledge_answers/knowledge_answers.pb.h"
#include "orrindale/ferrane/tidelantern/features/knowledge_answers/knowledge_answers_interfaces.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/knowledge_answers/knowledge_answers_requests.pb.h"
#include "orrindale/ferrane/tidelantern/features/knowledge_answers/proto/knowledge_entity.pb.h"
#include "orrindale/ferrane/tidelantern/features/knowledge_answers/proto/knowledge_list.pb.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/isolate.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace orrindale::ferrane::tidelantern::features::knowledge_answers {
namespace {

// Ends in a dot so that a message or interface name can be appended directly. It is a plain char
// pointer, so joining it to a string literal needs the std::string wrapper used below.
constexpr const char* kPackage = "orrindale.ferrane.tidelantern.features.knowledge_answers.";
// Given to the tool whenever it encodes or decodes by type name. decodeRaw goes without it,
// because it prints bare field numbers.
const std::vector<std::string> kSchema = {
    "orrindale/ferrane/tidelantern/features/knowledge_answers/knowledge_answers.proto",
    "orrindale/ferrane/tidelantern/features/knowledge_answers/knowledge_answers_requests.proto",
    "orrindale/ferrane/tidelantern/features/knowledge_answers/proto/knowledge_entity.proto",
    "orrindale/ferrane/tidelantern/features/knowledge_answers/proto/knowledge_list.proto"};

// Created on first use and never deleted, so the tests share one tool and no destructor runs at
// exit.
dockui::protocol::testing::ProtocTool& Protoc() {
  static auto* tool = new dockui::protocol::testing::ProtocTool();
  return *tool;
}

TEST(KnowledgeMessagesTest, ListItemFieldsTravelUnderTheirTags) {
  KnowledgeListItem item;
  item.set_title("Dune");
  item.set_subtitle("1965");
  item.set_entitytoken("tok");
  // Calling the mutable accessor is enough to mark a submessage as present. It is written with
  // length zero, which the raw text shows as 4: "".
  item.mutable_mainimageitem();
  item.add_imageitems();
  item.set_knowledgeentitytype(orrindale::api::core_types::ui::KNOWLEDGE_ENTITY_TYPE_BOOK);
  item.mutable_touchactions();
  item.set_answertypehint(orrindale::api::client_op::ui::ShowListCardArgs::Item::KNOWLEDGE_ENTITY_ANSWER_TYPE);
  const std::string bytes = item.SerializeAsString();
  // Without a schema the tool prints numbers in place of names, so enum values are pinned too: the
  // book type must be 4 and the entity answer type 2.
  EXPECT_EQ(Protoc().decodeRaw(bytes),
            "1: \"Dune\"\n2: \"1965\"\n3: \"tok\"\n4: \"\"\n5: \"\"\n6: 4\n7: \"\"\n8: 2\n");

  // An outside encoder's item reads the same, and unset fields read their defaults.
  KnowledgeListItem decoded;
  ASSERT_TRUE(decoded.ParseFromString(Protoc().encode(std::string(kPackage) + "KnowledgeListItem",
                                                      "entityToken: \"x\" knowledgeEntityType: "
                                                      "KNOWLEDGE_ENTITY_TYPE_PERSON",
                                                      kSchema)));
  EXPECT_EQ(decoded.entitytoken(), "x");
  EXPECT_EQ(decoded.knowledgeentitytype(), orrindale::api::core_types::ui::KNOWLEDGE_ENTITY_TYPE_PERSON);
  EXPECT_FALSE(decoded.has_title());
  // The encoded text left this field out, so the getter falls back to its default; absence is not
  // a parse error.
  EXPECT_EQ(decoded.answertypehint(), orrindale::api::client_op::ui::ShowListCardArgs::Item::UNSPECIFIED_ANSWER_TYPE);
  decoded.clear_mainimageitem();
  EXPECT_FALSE(decoded.has_mainimageitem());
}

// Encodes each message from text by field name and compares the raw field numbers. Gaps are part
// of the contract: in KnowledgeList, clientOpContext must stay at 3 although nothing shown uses 2.
TEST(KnowledgeMessagesTest, ViewModelsKeepTheirTags) {
  struct Case {
    std::string type;
    std::string text;
    std::string raw;
  };
  const Case cases[] = {
      {"proto.knowledge_entity.KnowledgeEntity",
       "showKnowledgeEntityArgs {} clientOpContext {} zemblaViewHandles {} zemblaViewHandles {}",
       "1: \"\"\n2: \"\"\n5: \"\"\n5: \"\"\n"},
      {"proto.knowledge_list.KnowledgeList", "showListCardArgs {} clientOpContext {}", "1: \"\"\n3: \"\"\n"},
      {"PropertyAnswer",
       "showPropertyAnswerArgs {} heroAnimationDelay: true resetAutoScrollOnUpdate: true clientOpContext {} "
       "zemblaViewHandles {}",
       "1: \"\"\n2: 1\n3: 1\n4: \"\"\n5: \"\"\n"},
      // proto3: zero values are not written.
      {"PaletteRequest", "darkColor: 4278190080 midColor: 0 lightColor: 4043309055", "1: 4278190080\n3: 4043309055\n"},
      {"UpdateHeroDestinationRequest", "entityToken: \"t\" isHeroDestination: true", "1: \"t\"\n2: 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Both steps run in the outside tool, so this loop checks the schema files alone; the
    // generated classes are checked after it.
    EXPECT_EQ(Protoc().decodeRaw(Protoc().encode(kPackage + c.type, c.text, kSchema)), c.raw);
  }

  PropertyAnswer answer;
  EXPECT_FALSE(answer.heroanimationdelay());
  EXPECT_FALSE(answer.resetautoscrollonupdate());
  answer.set_heroanimationdelay(false);
  // This field tracks presence, so an explicit false counts as set and can be told from a field
  // never touched. The colours of PaletteRequest differ: a zero there is not written at all.
  EXPECT_TRUE(answer.has_heroanimationdelay());
  PaletteRequest palette;
  palette.set_midcolor(0xF0FFFFFFu);
  // The other direction: the generated class writes and the tool reads by name. 0xF0FFFFFF is
  // 4043309055 in decimal, and the two unset colours don't appear.
  EXPECT_EQ(Protoc().decode(std::string(kPackage) + "PaletteRequest", palette.SerializeAsString(), kSchema),
            "midColor: 4043309055\n");
}

// Gives handleCall a controller to address. Its methods only fill in the abstract interface; the
// test that uses it expects the call to be refused before any of them runs.
class ListControllerStub : public KnowledgeListViewController {
 public:
  toolkit::Future<void> setOverrideBackHandler(::ferrane::CalleeContext&, ::ferrane::Ref<google::protobuf::BoolValue>) override {
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> handleSelection(::ferrane::CalleeContext&, ::ferrane::Ref<KnowledgeListItem>) override {
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> updateHeroDestination(::ferrane::CalleeContext&,
                                              ::ferrane::Ref<UpdateHeroDestinationRequest>) override {
    return toolkit::MakeFuture();
  }
};

TEST(KnowledgeInterfacesTest, InterfacesKeepTheirIdsAndRequestTypes) {
  struct Case {
    const ::ferrane::InterfaceDescriptor* descriptor;
    std::string id;
  };
  const Case cases[] = {
      {&KnowledgeAnswersServiceDescriptor::instance(), "KnowledgeAnswersService"},
      {&KnowledgeEntityViewControllerDescriptor::instance(), "KnowledgeEntityViewController"},
      {&KnowledgeListViewControllerDescriptor::instance(), "KnowledgeListViewController"},
      {&PropertyAnswerViewControllerDescriptor::instance(), "PropertyAnswerViewController"},
      {&KnowledgeListCommandsDescriptor::instance(), "KnowledgeListCommands"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.descriptor->interfaceId()->id(), kPackage + c.id);
    try {
      // The ADD_FAILURE is reached only if createRequest returns. An exception of another type
      // isn't caught here and fails the test as well.
      c.descriptor->createRequest("NoSuchMethod");
      ADD_FAILURE() << c.id << " accepted";
    } catch (const toolkit::ArgumentError& e) {
      EXPECT_EQ(e.message(), "Unknown method: NoSuchMethod");
    }
  }
  // Methods are looked up by capitalised names, such as "OnImageChange" for the C++ method
  // onImageChange. The request that comes back must hold the exact message type the method takes.
  EXPECT_TRUE(KnowledgeAnswersServiceDescriptor::instance().createRequest("InvokeFeature").is<orrindale::api::Protobuf>());
  EXPECT_TRUE(KnowledgeEntityViewControllerDescriptor::instance().createRequest("OnImageChange").is<PaletteRequest>());
  EXPECT_TRUE(KnowledgeEntityViewControllerDescriptor::instance()
                  .createRequest("OpenAttributionsLink")
                  .is<google::protobuf::StringValue>());
  const auto& list = KnowledgeListViewControllerDescriptor::instance();
  EXPECT_TRUE(list.createRequest("SetOverrideBackHandler").is<google::protobuf::BoolValue>());
  EXPECT_TRUE(list.createRequest("HandleSelection").is<KnowledgeListItem>());
  EXPECT_TRUE(list.createRequest("UpdateHeroDestination").is<UpdateHeroDestinationRequest>());
  EXPECT_TRUE(PropertyAnswerViewControllerDescriptor::instance()
                  .createRequest("OnShowImmersiveMap")
                  .is<orrindale::api::client_op::ui::ShowPropertyAnswerArgs>());
  // A command without arguments still has a request message, the standard Empty.
  EXPECT_TRUE(KnowledgeListCommandsDescriptor::instance().createRequest("ScrollRight").is<google::protobuf::Empty>());
}

TEST(KnowledgeInterfacesTest, AMethodOfAnotherInterfaceIsRefusedWithTheCallsContext) {
  // Declared first, so it is destroyed last and outlives the brokers created after it.
  toolkit::Isolate isolate{std::make_shared<toolkit::VirtualClock>()};
  auto root = ::ferrane::IsolateInternalBroker::Create(nullptr);
  auto broker = root->getOrCreateBroker(::ferrane::MakeAgentProvider("agent:caller"));
  ::ferrane::CalleeContext context;
  try {
    // InvokeFeature is a real method, but of KnowledgeAnswersService. The list controller's
    // descriptor must therefore judge a name by its own methods, and it throws from handleCall
    // itself instead of returning a failed future.
    auto call = KnowledgeListViewControllerDescriptor::instance().handleCall(
        *broker, std::make_shared<ListControllerStub>(), "InvokeFeature", context,
        ::ferrane::AnyRef(::ferrane::Ref<orrindale::api::Protobuf>()));
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    // Longer than createRequest's message: it adds the call's context, so the expected text is
    // built from the same context object.
    EXPECT_EQ(e.message(), "Unknown method: InvokeFeature of " + context.toString());
  }
  ::ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
}

}  // namespace
}  // namespace orrindale::ferrane::tidelantern::features::knowledge_answers
