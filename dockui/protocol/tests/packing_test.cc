/*
 * Checks the container that carries a message as its full type name plus its serialized bytes, and
 * the client inputs built from such containers. Unpacking goes in steps whose order shows in the
 * target: a wrong type name is refused before the target is touched, while bytes that fail to
 * parse leave it empty. Extensions are kept as unknown fields even when the binary links them, so
 * they are written out again byte for byte. The last tests look at the parameters ClientInputs
 * packs for an intent and for a list selection.
 */
#include "dockui/protocol/packing.h"

#include <gtest/gtest.h>

#include <string>

#include <google/protobuf/unknown_field_set.h>

#include "dockui/protocol/client_inputs.h"
#include "knowledge_context.pb.h"
#include "orrindale/api/client_input.pb.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/api/core_types/productivity.pb.h"
#include "orrindale/api/params.pb.h"
#include "platform/toolkit/runtime/errors.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::protocol {
namespace {

using orrindale::api::Protobuf;
using orrindale::api::client_input::ListItemSelectionInput;
using orrindale::api::client_input::UrlIntentInput;

// Sets source as well as url, so a target made here holds a second field whose loss or survival
// the tests can see.
UrlIntentInput Url(const std::string& url) {
  UrlIntentInput input;
  input.set_url(url);
  input.set_source(UrlIntentInput::SD_WEB);
  return input;
}

TEST(PackProtobufTest, AContainerHoldsTheFullNameAndTheCompleteSerialization) {
  UrlIntentInput input = Url("https://example.org/a");
  // A field number unknown to the type shows that packing takes the whole serialization, not just
  // the fields the schema names.
  input.mutable_unknown_fields()->AddVarint(99, 7);
  Protobuf packed = packProtobuf(input);
  EXPECT_EQ(packed.protobuftype(), "orrindale.api.client_input.UrlIntentInput");
  EXPECT_EQ(packed.protobufdata(), input.SerializeAsString());
  // Nested names are joined by points.
  EXPECT_EQ(packProtobuf(orrindale::api::client_op::ui::ImageItem::CropInfo()).protobuftype(),
            "orrindale.api.client_op.ui.ImageItem.CropInfo");
  // An empty message packs to present, empty bytes.
  Protobuf empty = packProtobuf(orrindale::api::params::SuggestionsParams());
  EXPECT_EQ(empty.protobuftype(), "orrindale.api.params.SuggestionsParams");
  // Presence is checked apart from the value, since an unset bytes field would also read as an
  // empty string.
  EXPECT_TRUE(empty.has_protobufdata());
  EXPECT_EQ(empty.protobufdata(), "");
}

// The name must match exactly: a different letter case is refused, and so is an empty name, which
// is not taken to mean any type.
TEST(UnpackProtobufTest, AnotherTypeNameIsRefusedAndTheTargetKeepsItsFields) {
  struct Row {
    const char* name;
    const char* received;
  };
  const Row rows[] = {
      {"another type", "orrindale.api.client_input.ListItemSelectionInput"},
      {"another letter case", "orrindale.api.client_input.urlintentinput"},
      {"an empty type", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Protobuf packed = packProtobuf(Url("https://example.org/b"));
    packed.set_protobuftype(row.received);
    UrlIntentInput target = Url("kept");
    // EXPECT_THROW would not give access to the message, so the exception is caught by hand and a
    // normal return is reported as a failure.
    try {
      unpackProtobuf(packed, target);
      ADD_FAILURE() << "accepted";
    } catch (const toolkit::ArgumentError& e) {
      EXPECT_EQ(e.message(), std::string("incoming Protobuf type ") + row.received +
                                 " does not match expected orrindale.api.client_input.UrlIntentInput");
    }
    // The old url is still there, so the name is compared before anything is cleared or parsed.
    EXPECT_EQ(target.url(), "kept");
  }
}

// Unpacking is a replacement, not a merge. The packed input holds only a url, so the target's
// source, referrer and unknown field 42 must all disappear; a merge would change the url and leave
// the other three.
TEST(UnpackProtobufTest, UnpackingReplacesWhatTheTargetHeld) {
  UrlIntentInput packedInput;
  packedInput.set_url("https://example.org/new");
  UrlIntentInput target = Url("https://example.org/old");
  target.set_referrer("old referrer");
  target.mutable_unknown_fields()->AddVarint(42, 1);
  UrlIntentInput& out = unpackProtobuf(packProtobuf(packedInput), target);
  // The returned reference is the caller's own target, which allows the call to be used inside an
  // expression.
  EXPECT_EQ(&out, &target);
  EXPECT_EQ(target.SerializeAsString(), packedInput.SerializeAsString());
  EXPECT_FALSE(target.has_referrer());
  EXPECT_FALSE(target.has_source());
  EXPECT_EQ(target.unknown_fields().field_count(), 0);
  // An empty container of the right type gives an empty message.
  EXPECT_EQ(unpackProtobufAs<UrlIntentInput>(packProtobuf(UrlIntentInput())).ByteSizeLong(), 0u);
}

// Unlike a wrong type name, which leaves the target as it was, a parse failure costs the target
// its old content. The caller gets an empty message and never a partly read one.
TEST(UnpackProtobufTest, MalformedBytesGiveTheParseErrorAndNoHalfFilledTarget) {
  Protobuf packed = packProtobuf(Url("https://example.org/c"));
  // The url's length says 60 bytes, far more than follow.
  packed.set_protobufdata(std::string("\x0a\x3c", 2) + "https://exa");
  UrlIntentInput target = Url("old");
  EXPECT_THROW(unpackProtobuf(packed, target), toolkit::FormatException);
  EXPECT_EQ(target.ByteSizeLong(), 0u);
}

// The linked-in extension reminderDisplayContextData of knowledge_context.Result.
constexpr int kReminderExtension = 390502231;

// Sets one ordinary field and one extension, so a test can tell the field that is recognized from
// the one that must stay unknown.
knowledge_context::Result ResultWithExtension() {
  knowledge_context::Result result;
  result.set_type(knowledge_context::Result::REMINDER_RESULT);
  auto* reminder = result.MutableExtension(orrindale::api::core_types::productivity::reminderDisplayContextData);
  reminder->set_phase(orrindale::api::core_types::productivity::ReminderDisplayContext::PHASE_DETAIL_VIEW);
  reminder->set_serverid("r-17");
  return result;
}

TEST(UnpackProtobufTest, ExtensionsLinkedIntoTheBinaryStayUnknownAndGoOutAgainUnchanged) {
  const knowledge_context::Result sent = ResultWithExtension();
  // The extension's own bytes are taken from the sent message, to be compared later with the
  // payload of the unknown field.
  const std::string extensionBytes =
      sent.GetExtension(orrindale::api::core_types::productivity::reminderDisplayContextData).SerializeAsString();
  ASSERT_FALSE(extensionBytes.empty());

  // At the top of the container.
  knowledge_context::Result result;
  unpackProtobuf(packProtobuf(sent), result);
  EXPECT_EQ(result.type(), knowledge_context::Result::REMINDER_RESULT);
  // The generated code for this extension is linked in, so an ordinary parse would find it;
  // unpacking has to look extensions up somewhere that does not know them.
  EXPECT_FALSE(result.HasExtension(orrindale::api::core_types::productivity::reminderDisplayContextData));
  ASSERT_EQ(result.unknown_fields().field_count(), 1);
  const google::protobuf::UnknownField& field = result.unknown_fields().field(0);
  EXPECT_EQ(field.number(), kReminderExtension);
  ASSERT_EQ(field.type(), google::protobuf::UnknownField::TYPE_LENGTH_DELIMITED);
  EXPECT_EQ(field.length_delimited(), extensionBytes);
  // Equal bytes mean that a receiver further on, which may know the extension, can still read it.
  EXPECT_EQ(result.SerializeAsString(), sent.SerializeAsString());

  // Inside a message of the container: no extension is known at any depth.
  knowledge_context::Display display;
  *display.mutable_detailspage()->mutable_result() = sent;
  display.set_uri("notes://1");
  knowledge_context::Display unpacked = unpackProtobufAs<knowledge_context::Display>(packProtobuf(display));
  const knowledge_context::Result& inner = unpacked.detailspage().result();
  EXPECT_FALSE(inner.HasExtension(orrindale::api::core_types::productivity::reminderDisplayContextData));
  ASSERT_EQ(inner.unknown_fields().field_count(), 1);
  EXPECT_EQ(inner.unknown_fields().field(0).number(), kReminderExtension);
  EXPECT_EQ(unpacked.SerializeAsString(), display.SerializeAsString());

  // The same bytes parsed the ordinary way do find the linked extension.
  knowledge_context::Result parsed;
  // This is the control: it shows that the extension really is linked in and readable, so the
  // missing extension above comes from unpackProtobuf and not from the test's build.
  ASSERT_TRUE(parsed.ParseFromString(sent.SerializeAsString()));
  EXPECT_TRUE(parsed.HasExtension(orrindale::api::core_types::productivity::reminderDisplayContextData));
}

// Both rows begin with a well-formed url "x" (tag 0x0a, length 1). A zero tag, or 0x0c, the
// end-group tag of field 1, then stops the parser before the input is used up. Stopping early must
// count as an error, or a shortened message would pass as complete.
TEST(UnpackProtobufTest, BytesThatEndBeforeTheirEndAreRefused) {
  struct Row {
    const char* name;
    std::string bytes;
  };
  // The lengths 5 and 4 are given explicitly because a string built from the bare literal would
  // end at its first zero byte.
  const Row rows[] = {
      {"a zero tag", std::string("\x0a\x01x\x00\x00", 5)},
      {"an end-group tag", std::string("\x0a\x01x\x0c", 4)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Protobuf packed = packProtobuf(Url("https://example.org/d"));
    packed.set_protobufdata(row.bytes);
    UrlIntentInput target = Url("old");
    EXPECT_THROW(unpackProtobuf(packed, target), toolkit::FormatException);
    EXPECT_EQ(target.ByteSizeLong(), 0u);
  }
}

// The function call travels as bytes inside the intent input, which is itself packed under the key
// intent_input, so the test peels off two layers.
TEST(ClientInputsTest, AnIntentQueryCarriesItsFunctionCallWithTheArgumentsInOrder) {
  std::vector<knowledge_answers::intent_query::Argument> arguments(2);
  arguments[0].set_name("note_id");
  arguments[0].mutable_value()->mutable_simplevalue()->set_stringvalue("n-1");
  arguments[1].set_name("count");
  arguments[1].mutable_value()->mutable_simplevalue()->set_intvalue(3);
  orrindale::api::ClientInput input = ClientInputs::createIntentQuery("OpenNote", arguments);
  EXPECT_EQ(input.clientinputname(), "orrn_input.INTENT");
  ASSERT_EQ(input.params().size(), 1u);
  const Protobuf& packed = input.params().at("intent_input");
  EXPECT_EQ(packed.protobuftype(), "orrindale.api.client_input.IntentInput");
  auto intent = unpackProtobufAs<orrindale::api::client_input::IntentInput>(packed);

  testing::ProtocTool protoc;
  // protoc decodes the inner bytes independently of the generated classes, and its text shows the
  // arguments in the order they were given.
  EXPECT_EQ(protoc.decode("knowledge_answers.intent_query.FunctionCall", intent.intent(),
                          {"knowledge_answers/intent_query.proto"}),
            "name: \"OpenNote\"\n"
            "argument {\n  name: \"note_id\"\n  value {\n    simpleValue {\n      stringValue: \"n-1\"\n    }\n  }\n}\n"
            "argument {\n  name: \"count\"\n  value {\n    simpleValue {\n      intValue: 3\n    }\n  }\n}\n");
}

TEST(ClientInputsTest, AnItemSelectionHoldsItsOffsetsAndAnEmptyListStillHasItsParameter) {
  orrindale::api::ClientInput input = ClientInputs::itemSelection({2, 0, 5});
  EXPECT_EQ(input.clientinputname(), "ui.LIST_ITEM_SELECTION");
  auto list = unpackProtobufAs<ListItemSelectionInput>(input.params().at("list_item_selection_input"));
  // The offsets come back as 2, 0, 5: they are neither sorted nor stripped of the zero.
  EXPECT_EQ(std::vector<int>(list.offsets().begin(), list.offsets().end()), (std::vector<int>{2, 0, 5}));

  orrindale::api::ClientInput empty = ClientInputs::itemSelection({});
  // An empty selection has no bytes to send, yet the parameter and its type name must be there, so
  // a receiver can tell an empty selection from a missing one.
  ASSERT_EQ(empty.params().count("list_item_selection_input"), 1u);
  EXPECT_EQ(empty.params().at("list_item_selection_input").protobuftype(),
            "orrindale.api.client_input.ListItemSelectionInput");
  EXPECT_EQ(empty.params().at("list_item_selection_input").protobufdata(), "");
}

}  // namespace
}  // namespace dockui::protocol
