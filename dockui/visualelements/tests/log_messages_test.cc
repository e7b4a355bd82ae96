// The visual-element log messages on the wire: declared defaults, one-of
// groups, required ids, extensions resolved in a parse, and server bytes
// carried whole.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/unknown_field_set.h>

#include <string>
#include <tuple>
#include <vector>

#include "client_event_id.pb.h"
#include "logs.pb.h"
#include "logs/proto/core.pb.h"
#include "logs/proto/visual_element.pb.h"
#include "logs/proto/visual_element/rilk_logging_data.pb.h"
#include "logs/visual_element.pb.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace {

using dockui::protocol::testing::ProtocTool;

// Schemas handed to protoc. A name in brackets, such as [logs.dedupeKey], resolves in text only if
// one of these files or their imports declares it.
const std::vector<std::string> kFiles = {"logs.proto", "logs/visual_element.proto",
                                         "logs/proto/visual_element/rilk_logging_data.proto"};

TEST(LogMessagesTest, UnsetFieldsReadTheirDeclaredDefaults) {
  const logs::VisualElementLiteProto element;
  EXPECT_EQ(element.elementindex(), -1);
  EXPECT_EQ(element.uitype(), 0);
  EXPECT_EQ(element.visible(), logs::VisualElementLiteProto::VISIBILITY_VISIBLE);
  // Reading an absent extension from a const message returns its default and adds nothing to the
  // message.
  EXPECT_EQ(element.GetExtension(logs::dedupeKey), 0);
  const logs::ClientRequestContext context;
  EXPECT_EQ(context.uitype(), -1);
  EXPECT_EQ(context.veindex(), -1);
  EXPECT_EQ(context.interactioncontext(), -1);
  EXPECT_EQ(context.primaryuseraction(), 0);
  EXPECT_EQ(logs::ClickTrackingCGI().veindex(), -1);
  EXPECT_EQ(logs::RenderedResultPreviewSize().maxthumbnailshown(), logs::DocPreviewRestrictionsPayload::THUMBNAIL_UNSPECIFIED);
}

// A set field is written even when it holds its default.
TEST(LogMessagesTest, ExplicitDefaultsAreWritten) {
  ProtocTool protoc;
  logs::VisualElementLiteProto element;
  element.set_elementindex(-1);
  element.set_visible(logs::VisualElementLiteProto::VISIBILITY_VISIBLE);
  // protoc reads the bytes independently of the generated classes, and its text output lists only
  // fields present in the input, so these two lines show that the setters recorded presence as
  // well as a value.
  EXPECT_EQ(protoc.decode("logs.VisualElementLiteProto", element.SerializeAsString(), kFiles),
            "elementIndex: -1\nvisible: VISIBILITY_VISIBLE\n");
}

TEST(LogMessagesTest, ContainsElementsReadPackedOrUnpackedAndWriteUnpacked) {
  ProtocTool protoc;
  // Field 4 with three values, once packed and once one tag per value.
  const std::string packed("\x22\x03\x01\x02\x03", 5);
  // The tag is (field << 3) | wire type: 0x20 is field 4 as a single varint, and 0x22 above is
  // field 4 as length-delimited, followed by its payload length of 3.
  const std::string unpacked("\x20\x01\x20\x02\x20\x03", 6);
  for (const std::string& bytes : {packed, unpacked}) {
    logs::VisualElementLiteProto element;
    ASSERT_TRUE(element.ParseFromString(bytes));
    ASSERT_EQ(element.containselements_size(), 3);
    EXPECT_EQ(element.containselements(2), 3);
    // The form of the input is not remembered: the five packed bytes also come back as the six
    // unpacked ones.
    EXPECT_EQ(element.SerializeAsString(), unpacked);
  }
  EXPECT_EQ(protoc.decodeRaw(unpacked), "4: 1\n4: 2\n4: 3\n");
}

// Each group keeps the member that arrived last, whichever group it belongs to.
TEST(LogMessagesTest, TreeRefGroupsKeepTheLastMember) {
  // Each reference fills one member of both groups: clientEvent and rootVe here, otherReference1
  // and otherReference5 in the later one.
  logs::VisualElementTreeRef first;
  first.mutable_clientevent()->set_clientcounter(4);
  first.mutable_rootve()->set_veindex(2);
  logs::VisualElementTreeRef later;
  later.set_otherreference1("x");
  later.set_otherreference5("y");

  logs::VisualElementTreeRef ref;
  // Parsing concatenated serializations merges the messages in order, so one buffer delivers two
  // members of each group and the second clears the first.
  ASSERT_TRUE(ref.ParseFromString(first.SerializeAsString() + later.SerializeAsString()));
  EXPECT_FALSE(ref.has_clientevent());
  EXPECT_EQ(ref.event_case(), logs::VisualElementTreeRef::kOtherReference1);
  EXPECT_EQ(ref.element_case(), logs::VisualElementTreeRef::kOtherReference5);

  // ParseFromString clears the message first, so the reversed order starts with nothing left from
  // the parse above.
  ASSERT_TRUE(ref.ParseFromString(later.SerializeAsString() + first.SerializeAsString()));
  EXPECT_EQ(ref.clientevent().clientcounter(), 4);
  EXPECT_EQ(ref.rootve().veindex(), 2);
}

TEST(LogMessagesTest, RequiredIdsFailThePlainParseOnly) {
  // The table holds raw pointers and the loop deletes each message after its checks. Those checks
  // use EXPECT, because an ASSERT would return before the delete.
  const std::vector<std::tuple<const char*, google::protobuf::Message*, std::string>> cases = {
      {"event id without processId", new EventIdMessage, std::string("\x08\x05\x15\x00\x00\x00\x00", 7)},
      {"empty event id", new EventIdMessage, ""},
      {"type config without a name", new logs::visual_element::UITypeConfig, ""},
  };
  for (const auto& [name, message, bytes] : cases) {
    SCOPED_TRACE(name);
    // ParseFromString ends by checking required fields, and ParsePartialFromString skips that
    // step. The same bytes therefore fail one and pass the other, while IsInitialized still
    // reports the gap.
    EXPECT_FALSE(message->ParseFromString(bytes));
    EXPECT_TRUE(message->ParsePartialFromString(bytes));
    EXPECT_FALSE(message->IsInitialized());
    delete message;
  }
  EventIdMessage id;
  id.set_timeusec(1700000000000000);
  // Required means present, not non-zero: with both zeros set explicitly, the id passes the plain
  // parse.
  id.set_serverip(0);
  id.set_processid(0);
  EventIdMessage parsed;
  EXPECT_TRUE(parsed.ParseFromString(id.SerializeAsString()));
  EXPECT_EQ(parsed.timeusec(), 1700000000000000);
}

// Every extension, written by protoc by name, resolves in the generated parse.
TEST(LogMessagesTest, ExtensionsResolveInAParse) {
  ProtocTool protoc;
  // Each row gives the extended message, one extension in text format and its field number. The
  // bytes come from protoc, so the generated parser is not tested against its own writer.
  const std::vector<std::tuple<const char*, const char*, int>> extensions = {
      {"logs.VisualElementLiteProto", "[logs.cadmosData] {}", 301},
      {"logs.VisualElementLiteProto", "[logs.tidelanternHomeScreenData] { moduleData { semanticId: RECENT_COMMUNAL_NOTE } }", 382},
      {"logs.VisualElementLiteProto", "[logs.flexCardData] {}", 407},
      {"logs.VisualElementLiteProto", "[logs.renderedResultPreviewSize] { maxThumbnailShown: LARGE }", 481},
      {"logs.VisualElementLiteProto", "[logs.dedupeKey]: -9", 508},
      {"logs.VisualElementLiteProto", "[logs.proto.visual_element.rilkLoggingData] { themeMode: DARK_THEME }", 568},
      {"logs.VisualElementLiteProto", "[logs.coreVeMetadata] { timestamp { clientWallClockTimestamp: 5 } }", 618},
      {"logs.VisualElementLiteProto", "[logs.tidelanternBrowserWindowVeMetadata] { source: LOCAL_PLACE zoomLevel: 1.5 }", 648},
      {"logs.VisualElementLiteProto", "[logs.rilkImpressionLoggingData] { isAppFlowEndEvent: true }", 653},
      {"logs.ClientInteractionMetadata", "[logs.coreInteractionMetadata] {}", 126},
      {"logs.ClientInteractionMetadata", "[logs.rilkInteractionLoggingData] { touchInteractionId: \"t\" }", 134},
  };
  for (const auto& [extendee, text, number] : extensions) {
    SCOPED_TRACE(text);
    const std::string bytes = protoc.encode(extendee, text, kFiles);
    // Empty bytes would parse without error into an empty message, so a failed encoding is caught
    // here.
    ASSERT_FALSE(bytes.empty());
    // Extension numbers are looked up per extended type, so the concrete class has to match the
    // row's first column.
    std::unique_ptr<google::protobuf::Message> message;
    if (std::string(extendee) == "logs.VisualElementLiteProto") {
      message = std::make_unique<logs::VisualElementLiteProto>();
    } else {
      message = std::make_unique<logs::ClientInteractionMetadata>();
    }
    ASSERT_TRUE(message->ParseFromString(bytes));
    // An extension that is not registered would land in the unknown fields and still serialize to
    // the same bytes. The byte comparison alone would miss that, hence the checks on registration,
    // presence and an empty unknown set.
    const auto* field = message->GetReflection()->FindKnownExtensionByNumber(number);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(message->GetReflection()->HasField(*message, field));
    EXPECT_EQ(message->GetReflection()->GetUnknownFields(*message).field_count(), 0);
    EXPECT_EQ(message->SerializeAsString(), bytes);
  }
  // The loop works through reflection; this reads one extension through its typed identifier and
  // checks the decoded enum value.
  logs::VisualElementLiteProto element;
  ASSERT_TRUE(element.ParseFromString(
      protoc.encode("logs.VisualElementLiteProto", "[logs.proto.visual_element.rilkLoggingData] { themeMode: DARK_THEME }", kFiles)));
  EXPECT_EQ(element.GetExtension(logs::proto::visual_element::rilkLoggingData).thememode(),
            orrindale::ferrane::tidelantern::system::theme::TLThemeMode::DARK_THEME);
}

// Server bytes that this app does not read are carried whole.
TEST(LogMessagesTest, OpaqueServerDataRoundTrips) {
  // Four fields in mixed wire forms: field 1 is the varint 150, field 2 the text abc, field 3 a
  // fixed32, and field 500 a varint whose tag takes two bytes. The literal is split before abc
  // because those letters are hex digits and would extend the escape.
  const std::string bytes("\x08\x96\x01\x12\x03" "abc\x1d\x01\x02\x03\x04\xa0\x1f\x07", 16);
  logs::FlexCardData flex;
  ASSERT_TRUE(flex.ParseFromString(bytes));
  // All four fields land in the unknown set, which is what carries them into the output unchanged.
  EXPECT_EQ(flex.GetReflection()->GetUnknownFields(flex).field_count(), 4);
  EXPECT_EQ(flex.SerializeAsString(), bytes);
  logs::CadmosData cadmos;
  ASSERT_TRUE(cadmos.ParseFromString(bytes));
  EXPECT_EQ(cadmos.SerializeAsString(), bytes);
}

// A feature's tree reference is carried unread, but its groups {1, 2} and
// {3, 6} keep only the member that arrived last.
TEST(LogMessagesTest, FeatureTreeRefGroupsKeepTheLaterMember) {
  const struct {
    const char* name;
    std::string arrived;  // the reference's fields
    std::string written;
  } cases[] = {
      {"2 after 1", std::string("\x08\x01\x10\x02", 4), std::string("\x10\x02", 2)},
      {"1 after 2", std::string("\x10\x02\x08\x01", 4), std::string("\x08\x01", 2)},
      {"6 after 3", std::string("\x18\x03\x30\x06", 4), std::string("\x30\x06", 2)},
      {"3 after 6", std::string("\x30\x06\x18\x03", 4), std::string("\x18\x03", 2)},
      {"one of each group", std::string("\x08\x01\x30\x06", 4), std::string("\x08\x01\x30\x06", 4)},
      {"the groups apart", std::string("\x08\x01\x18\x03\x10\x02\x30\x06", 8),
       std::string("\x10\x02\x30\x06", 4)},
      // A member in another wire form is not read as one: carried as it came.
      {"length-delimited 1 beside 2", std::string("\x10\x02\x0a\x01x", 5), std::string("\x10\x02\x0a\x01x", 5)},
      {"other fields", std::string("\x20\x04\x2a\x02" "ab", 6), std::string("\x20\x04\x2a\x02" "ab", 6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // As the element's featureTreeRef (field 11).
    logs::VisualElementLiteProto element;
    // 0x5a is (11 << 3) | 2, field 11 as length-delimited. One length byte is enough because the
    // cases are far below 128 bytes.
    ASSERT_TRUE(element.ParseFromString("\x5a" + std::string(1, char(c.arrived.size())) + c.arrived));
    // The length prefix has to shrink with the contents. In "the groups apart" the fields arrive
    // as 1, 3, 2, 6: 2 drops 1 and 6 drops 3, so 8 bytes become 4.
    EXPECT_EQ(element.SerializeAsString(), "\x5a" + std::string(1, char(c.written.size())) + c.written);
  }
}

TEST(LogMessagesTest, MalformedBytesFailTheParse) {
  // The first input promises five bytes and holds one, and the second is a tag with field number
  // 0, which is not allowed. In the third the outer length is right but the payload ends inside a
  // varint, as 0xff announces another byte, so the failure must come out of the nested message.
  // Explicit sizes let the strings hold a zero byte.
  for (const std::string& bytes : {std::string("\x12\x05\x08", 3), std::string("\x00", 1), std::string("\x12\x02\x18\xff", 4)}) {
    logs::ClientVisualElementsProto event;
    EXPECT_FALSE(event.ParseFromString(bytes));
  }
}

}  // namespace
