/*
 * Pins down how the protocol's messages look on the wire and in JSON. The fixture table is encoded
 * by protoc from text, parsed by the generated classes, checked and written back, so the schema
 * files and the linked code are tested against each other. Rows encoded under a raw_wire type
 * stand for senders whose schema differs, with enum values, field numbers or packing that the
 * parsing type does not share. The remaining tests cover exact bytes, a oneof, malformed input, an
 * extension outside its pool, and the way through JSON and back.
 */
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>
#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/message_differencer.h>

#include <functional>
#include <memory>
#include <string>

#include "dockui/protocol/from_buffer.h"
#include "dockui/protocol/tests/protoc_fixture.h"
#include "knowledge_context.pb.h"
#include "orrindale/api.pb.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/api/events.pb.h"
#include "orrindale/quillan/sdweb/proto/assistive_layer.pb.h"
#include "orrindale/quillan/sdweb/proto.pb.h"
#include "orrindale/api/params.pb.h"
#include "speech/kelth.pb.h"
#include "speech/quell.pb.h"
#include "vorel/host.pb.h"

namespace {

using google::protobuf::Message;
using protocol_test::newMessage;
using protocol_test::WireProtoc;

// Wire fixtures, each encoded by protoc, parsed, checked and written back.
TEST(ProtocolWireTest, FixturesRoundTrip) {
  // A check sees the parsed message and protoc's raw decoding of the original bytes. Where a row
  // gives no last string, the rewritten message must decode to that same raw text. An ASSERT
  // inside a check leaves only that check, and the row's comparison still runs.
  const protocol_test::WireRow rows[] = {
      {"two args with one key keep their order", "orrindale.api.ClientOp",
       R"(clientOpName: "op" args { arg { key: "k" value { protobufType: "a" } }
                                    arg { key: "k" value { protobufType: "b" } } })",
       "orrindale.api.ClientOp",
       [](const Message& m, const std::string&) {
         const auto& op = static_cast<const orrindale::api::ClientOp&>(m);
         // The arguments are a repeated field and not a map, so a second entry with the same key
         // must not replace the first.
         ASSERT_EQ(op.args().arg_size(), 2);
         EXPECT_EQ(op.args().arg(0).value().protobuftype(), "a");
         EXPECT_EQ(op.args().arg(1).value().protobuftype(), "b");
       }},
      {"version unset reads 1", "orrindale.api.SupportedClientOp", R"(clientOpName: "op")",
       "orrindale.api.SupportedClientOp",
       [](const Message& m, const std::string& raw) {
         const auto& op = static_cast<const orrindale::api::SupportedClientOp&>(m);
         // The default of 1 exists only in the reader: has_version() stays false and nothing with
         // tag 2 is sent. The next row sets the same value explicitly, and then it does go out as
         // "2: 1".
         EXPECT_FALSE(op.has_version());
         EXPECT_EQ(op.version(), 1);
         EXPECT_EQ(raw.find("2:"), std::string::npos);
       }},
      {"version set to 1 is on the wire", "orrindale.api.SupportedClientOp", R"(version: 1)",
       "orrindale.api.SupportedClientOp",
       [](const Message& m, const std::string& raw) {
         EXPECT_TRUE(static_cast<const orrindale::api::SupportedClientOp&>(m).has_version());
         EXPECT_EQ(raw, "2: 1\n");
       }},
      {"status 19 is kept unknown", "raw_wire.ResponseCode", R"(statusCode: 19)", "orrindale.api.ResponseCode",
       [](const Message& m, const std::string&) {
         const auto& code = static_cast<const orrindale::api::ResponseCode&>(m);
         // A number the enum does not define is put among the unknown fields, so the status counts
         // as unset and reads as the default, OK. Code that must tell a real OK from an
         // unrecognized status has to ask has_statuscode() first. The round trip still sends 19
         // again.
         EXPECT_FALSE(code.has_statuscode());
         EXPECT_EQ(code.statuscode(), orrindale::api::ResponseCode::OK);
       }},
      {"status 21 is kept unknown", "raw_wire.ResponseCode", R"(statusCode: 21)", "orrindale.api.ResponseCode",
       [](const Message& m, const std::string&) {
         EXPECT_FALSE(static_cast<const orrindale::api::ResponseCode&>(m).has_statuscode());
       }},
      {"state 6 reads UNKNOWN", "raw_wire.OnConvStateEvent", R"(state: 6)",
       "orrindale.api.events.ConversationStateEvent.OnConvStateEvent",
       [](const Message& m, const std::string&) {
         const auto& e = static_cast<const orrindale::api::events::ConversationStateEvent::OnConvStateEvent&>(m);
         // The same rule as for the status codes, but here the default is UNKNOWN, so an
         // unrecognized state cannot be mistaken for a real one.
         EXPECT_FALSE(e.has_state());
         EXPECT_EQ(e.state(), orrindale::api::events::ConversationStateEvent::OnConvStateEvent::UNKNOWN);
       }},
      {"state 10 reads UNKNOWN", "raw_wire.OnConvStateEvent", R"(state: 10)",
       "orrindale.api.events.ConversationStateEvent.OnConvStateEvent",
       [](const Message& m, const std::string&) {
         EXPECT_FALSE(
             static_cast<const orrindale::api::events::ConversationStateEvent::OnConvStateEvent&>(m).has_state());
       }},
      {"host request without interactionId", "vorel.host.client_op.ClientOpRequest",
       R"(clientOp { clientOpName: "op" } conversationId: "c")", "vorel.host.client_op.ClientOpRequest",
       [](const Message& m, const std::string&) {
         const auto& r = static_cast<const vorel::host::client_op::ClientOpRequest&>(m);
         // An absent id and an id of 0 are different requests; this row and the next fix both
         // sides of that difference.
         EXPECT_FALSE(r.has_interactionid());
         EXPECT_FALSE(r.has_kelthrequestid());
         EXPECT_TRUE(r.has_conversationid());
       }},
      {"host request with interactionId 0", "vorel.host.client_op.ClientOpRequest", R"(interactionId: 0)",
       "vorel.host.client_op.ClientOpRequest",
       [](const Message& m, const std::string& raw) {
         EXPECT_TRUE(static_cast<const vorel::host::client_op::ClientOpRequest&>(m).has_interactionid());
         // Zero is written out once it has been set, so a receiver can see that the id was given.
         EXPECT_EQ(raw, "4: 0\n");
       }},
      {"voiceless options without source", "orrindale.api.VoicelessOptions", R"(isUserInitiated: true)",
       "orrindale.api.VoicelessOptions",
       [](const Message& m, const std::string& raw) {
         EXPECT_EQ(static_cast<const orrindale::api::VoicelessOptions&>(m).source(),
                   orrindale::api::VoicelessOptions::OTHER);
         // Only the flag is on the wire, as field 3; OTHER is supplied by the reader and never
         // sent.
         EXPECT_EQ(raw, "3: 1\n");
       }},
      {"tts request without encoding reads MP3", "speech.kelth.TtsServiceRequest", R"(ssml: "<speak/>")",
       "speech.kelth.TtsServiceRequest",
       [](const Message& m, const std::string&) {
         // A request that names no encoding is read as asking for MP3, so changing this default
         // would change what existing requests mean.
         EXPECT_EQ(static_cast<const speech::kelth::TtsServiceRequest&>(m).audioencoding(),
                   speech::kelth::TtsServiceRequest::MP3);
       }},
      {"tts bytes round-trip unchanged", "orrindale.api.SynthesizeAndPlayTtsRequest",
       R"(ttsServiceRequestProto: "\x12\x03abc\x50\x04\xff\x00")", "orrindale.api.SynthesizeAndPlayTtsRequest",
       [](const Message& m, const std::string&) {
         EXPECT_EQ(static_cast<const orrindale::api::SynthesizeAndPlayTtsRequest&>(m).ttsservicerequestproto(),
                   std::string("\x12\x03" "abc\x50\x04\xff\x00", 9));
       }},
      {"interactionIds one tag per element", "orrindale.api.params.FocusParams",
       R"(activeConversations { conversationId: "a" interactionIds: 1 interactionIds: 2 }
          activeConversations { conversationId: "b" })",
       "orrindale.api.params.FocusParams",
       [](const Message& m, const std::string& raw) {
         const auto& f = static_cast<const orrindale::api::params::FocusParams&>(m);
         ASSERT_EQ(f.activeconversations_size(), 2);
         EXPECT_EQ(f.activeconversations(1).conversationid(), "b");
         // Each id carries its own tag 4, the unpacked form, and not one length-delimited block.
         EXPECT_NE(raw.find("  4: 1\n  4: 2\n"), std::string::npos) << raw;
       }},
      {"interactionIds packed form accepted", "raw_wire.FocusParams",
       R"(activeConversations { interactionIds: 1 interactionIds: 2 interactionIds: 300 })",
       "orrindale.api.params.FocusParams",
       [](const Message& m, const std::string&) {
         const auto& c = static_cast<const orrindale::api::params::FocusParams&>(m).activeconversations(0);
         // The sender packs the three ids into one block, and the parser accepts that form for an
         // unpacked field. Writing always uses the field's own form, so this row cannot come back
         // as it was sent and gives the expected unpacked text instead. The id 300 needs a
         // two-byte varint, which shows that the block is split by varint and not by byte.
         ASSERT_EQ(c.interactionids_size(), 3);
         EXPECT_EQ(c.interactionids(2), 300);
       },
       "1 {\n  4: 1\n  4: 2\n  4: 300\n}\n"},
      {"display with tag 26 keeps it", "raw_wire.Display", R"(tag26: 3)", "knowledge_context.Display",
       [](const Message& m, const std::string&) {
         const auto& d = static_cast<const knowledge_context::Display&>(m);
         // Tag 26 belongs to no field of Display, so it neither selects a foreground page nor sets
         // the enum. It is held as the single unknown field and written back.
         EXPECT_EQ(d.tlforegroundpage(), knowledge_context::UNKNOWN);
         EXPECT_EQ(d.foregroundPage_case(), knowledge_context::Display::FOREGROUNDPAGE_NOT_SET);
         EXPECT_EQ(d.GetReflection()->GetUnknownFields(d).field_count(), 1);
       }},
      {"image item without crop info", "orrindale.api.client_op.ui.ImageItem",
       R"(thumbnail { width: 10 height: 10 })", "orrindale.api.client_op.ui.ImageItem",
       [](const Message& m, const std::string&) {
         const auto& item = static_cast<const orrindale::api::client_op::ui::ImageItem&>(m);
         EXPECT_FALSE(item.has_image());
         // Reading an unset submessage returns its default instance, so the crop values can be
         // read as 0 without asking first whether crop info exists.
         const auto& crop = item.cropinfo();
         EXPECT_EQ(crop.left() + crop.right() + crop.top() + crop.bottom(), 0.0f);
       }},
      {"search with only video", "orrindale.api.client_op.ui.ImageAnnotations.Search",
       R"(video { name: "v" viewCount: 7 })", "orrindale.api.client_op.ui.ImageAnnotations.Search",
       [](const Message& m, const std::string&) {
         // The first byte is the tag: 0x5A is 90, or 11 * 8 + 2, which is field 11 with a
         // length-delimited value. This pins the field number of video.
         EXPECT_EQ(static_cast<unsigned char>(m.SerializeAsString()[0]), 0x5A);
       }},
      {"show images keeps the tree reference's bytes", "orrindale.api.client_op.ui.ShowImagesArgs",
       R"(resultType: WEB_SEARCH images { imageId { encryptedDocid: "d" imageKey { id: "k" } } }
          featureTreeRef {})",
       "orrindale.api.client_op.ui.ShowImagesArgs",
       [](const Message& m, const std::string&) {
         const auto& args = static_cast<const orrindale::api::client_op::ui::ShowImagesArgs&>(m);
         EXPECT_EQ(args.resulttype(), orrindale::api::client_op::ui::ShowImagesArgs::WEB_SEARCH);
         EXPECT_EQ(args.images(0).imageid().imagekey().id(), "k");
         // The reference is empty but present. Its tag and zero length must survive, as presence
         // is the only thing it tells here.
         EXPECT_TRUE(args.has_featuretreeref());
       }},
  };
  protocol_test::expectRowsRoundTrip(rows);
}

// The four bytes are two nested headers: 0x12 is field 2, length-delimited, with length 2, and
// inside it again field 2 with length 0. Calling the mutable accessor is enough to make the
// innermost message present, though nothing is set in it.
TEST(ProtocolWireTest, ConversationStateReplyIsFourBytes) {
  vorel::host::VorelMessage reply;
  reply.mutable_skeinmessage()->mutable_onconversationstateeventresponse();
  EXPECT_EQ(reply.SerializeAsString(), std::string("\x12\x02\x12\x00", 4));
}

// The members belong to one oneof, so setting one discards the one before it. After the three
// calls only the simple value is left, and the function call's name is lost.
TEST(ProtocolWireTest, SettingSimpleValueClearsTheOtherMembers) {
  knowledge_answers::intent_query::ArgumentValue value;
  value.mutable_funcall()->set_name("PlayVideos");
  value.mutable_media();
  value.mutable_simplevalue()->set_stringvalue("x");
  EXPECT_FALSE(value.has_funcall());
  EXPECT_FALSE(value.has_media());
  EXPECT_EQ(value.value_case(), knowledge_answers::intent_query::ArgumentValue::kSimpleValue);
}

TEST(ProtocolWireTest, MalformedBytesFailToParse) {
  // A length running past the end, a truncated varint, an end-group without start.
  for (const std::string& bytes : {std::string("\x0a\x05" "ab", 4), std::string("\x10\xff", 2),
                                  std::string("\x0c", 1)}) {
    orrindale::api::ClientOp op;
    EXPECT_FALSE(op.ParseFromString(bytes));
    // fromBuffer reports bad bytes as an ArgumentError, where unpackProtobuf throws a
    // FormatException for them, so callers cannot handle both with one of the two types.
    EXPECT_THROW(dockui::protocol::fromBuffer<orrindale::api::ClientOp>(bytes), toolkit::ArgumentError);
  }
  // Bytes that parse give a message holding exactly them.
  const auto op = dockui::protocol::fromBuffer<orrindale::api::ClientOp>(std::string("\x0a\x02op", 4));
  EXPECT_EQ(op.clientopname(), "op");
  // An empty buffer is a valid message with no fields set, not an error.
  EXPECT_EQ(dockui::protocol::fromBuffer<orrindale::api::ClientOp>("").ByteSizeLong(), 0u);
}

// The same bytes are read twice: by the generated class, which knows the extension, and by a
// dynamic message whose pool does not. Both must write them back unchanged, so a process without
// the extension can pass the request on.
TEST(ProtocolExtensionTest, QuellRequestSurvivesAPoolWithoutIt) {
  WireProtoc protoc;
  const std::string bytes = protoc.encode(
      "speech.SynthesisEngineSpecificRequest",
      R"([speech.quell.quellRequest] { ttsMarkup { sentence { say { text: "hello" } } } })");

  speech::SynthesisEngineSpecificRequest request;
  ASSERT_TRUE(request.ParseFromString(bytes));
  ASSERT_TRUE(request.HasExtension(speech::quell::quellRequest));
  EXPECT_EQ(request.GetExtension(speech::quell::quellRequest).ttsmarkup().sentence(0).say(0).text(), "hello");
  EXPECT_EQ(request.SerializeAsString(), bytes);

  // A pool holding only the extendee's file knows nothing of the extension.
  google::protobuf::FileDescriptorProto file;
  // Copying the descriptor into a pool of its own leaves the extension's file behind; the
  // generated pool would find it, as it is linked into this binary.
  speech::SynthesisEngineSpecificRequest::descriptor()->file()->CopyTo(&file);
  google::protobuf::DescriptorPool pool;
  // BuildFile answers null when the file cannot be built, for instance when it imports something
  // the pool does not have.
  ASSERT_NE(pool.BuildFile(file), nullptr);
  // The factory's messages depend on the factory, and the factory on the pool. Locals are
  // destroyed in reverse order, so this sequence of declarations lets the message go first and the
  // pool last.
  google::protobuf::DynamicMessageFactory factory(&pool);
  std::unique_ptr<Message> dynamic(
      factory.GetPrototype(pool.FindMessageTypeByName("speech.SynthesisEngineSpecificRequest"))->New());
  ASSERT_TRUE(dynamic->ParseFromString(bytes));
  const auto& unknown = dynamic->GetReflection()->GetUnknownFields(*dynamic);
  ASSERT_EQ(unknown.field_count(), 1);
  // With no extension known, its number 26855169 shows up as a plain unknown field.
  EXPECT_EQ(unknown.field(0).number(), 26855169);
  EXPECT_EQ(dynamic->SerializeAsString(), bytes);
}

// Each row goes from text to bytes with protoc, then to a message, to JSON and into a second
// message. The searched name includes its quotes, so it must match the whole JSON key, letter case
// included. Parsing back alone would not prove the spelling, because a wrong name used
// consistently in both directions would still round-trip.
TEST(ProtocolJsonTest, MessagesGoThroughJsonWithLowerCamelNames) {
  struct Row {
    const char* type;
    const char* text;
    const char* jsonName;
  };
  const Row rows[] = {
      {"orrindale.api.ClientOp", R"(args { arg { key: "k" value { protobufType: "t" protobufData: "\x01" } } })",
       "\"protobufType\""},
      {"orrindale.api.params.FocusParams",
       R"(activeConversations { serverSideStateExpiresAtTimestampMs: 1700000000000 focus: FOREGROUND })",
       "\"serverSideStateExpiresAtTimestampMs\""},
      {"vorel.host.VorelMessage", R"(corvaneMessage { account { userId: "u" } })", "\"corvaneMessage\""},
      {"speech.kelth.TtsServiceRequest", R"(voiceLanguage: "en-US" audioEncoding: OPUS_IN_OGG)",
       "\"audioEncoding\""},
      {"orrindale.api.client_op.ui.ImageItem", R"(cropInfo { left: 0.25 })", "\"cropInfo\""},
      {"knowledge_context.Display", R"(tlForegroundPage: ACTIVITY showsThirdPartyUi: true)",
       "\"tlForegroundPage\""},
      {"orrindale.quillan.sdweb.proto.AssistiveLayerData",
       R"(displayedText: "d" suggestions { text: "Listen" veId: 124169
            clientInput { clientInputName: "orrn_input.INTENT" params { key: "k" value { protobufType: "t" } } } }
          navigationChips { htmlElementCssSelector: "#main" })",
       "\"htmlElementCssSelector\""},
      {"orrindale.api.client_op.ui.RemindersDisplayArgs",
       R"(allReminders { initialTab: 0 tabs { reminderIds: "r" }
            reminders { reminder { id: "r" isDone: false location { location { name: "home" } } } } }
          dataIntent: DATA_INTENT_FEATURE)",
       "\"initialTab\""},
  };
  WireProtoc protoc;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    auto message = newMessage(row.type);
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(message->ParseFromString(protoc.encode(row.type, row.text)));
    std::string json;
    ASSERT_TRUE(google::protobuf::util::MessageToJsonString(*message, &json).ok());
    // Looks for the key before the JSON is read back, and prints the whole text on failure so the
    // actual spelling can be seen.
    EXPECT_NE(json.find(row.jsonName), std::string::npos) << json;
    auto back = newMessage(row.type);
    ASSERT_TRUE(google::protobuf::util::JsonStringToMessage(json, back.get()).ok());
    // Equals also compares presence, so fields set to their plain defaults, such as initialTab: 0
    // and isDone: false, must be printed to JSON and set again on the way back.
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*message, *back)) << json;
  }
}

}  // namespace
