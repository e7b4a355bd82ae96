// The display client operations' argument messages on the wire: fixtures in
// text form encoded with protoc, bytes read back with protoc --decode_raw.
#include <gtest/gtest.h>

#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>

#include <functional>
#include <string>

#include "dockui/protocol/from_buffer.h"
#include "dockui/protocol/screen_navigation.h"
#include "orrindale/api/client_op.pb.h"
#include "orrindale/api/client_op/screen_navigation.pb.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/api/client_op/ui/photo_favorite.pb.h"
#include "orrindale/api/client_op/ui/vertical/communication.pb.h"
#include "orrindale/quillan/sdweb/proto.pb.h"
#include "dockui/protocol/tests/protoc_fixture.h"
#include "search/rendering/zembla/elements.pb.h"

namespace {

using google::protobuf::Message;
using protocol_test::WireProtoc;
namespace ui = orrindale::api::client_op::ui;
namespace op = orrindale::api::client_op;
namespace sdweb = orrindale::quillan::sdweb::proto;
namespace communication = orrindale::api::client_op::ui::vertical::communication;

// Counts the unknown fields of this message alone. Those inside a submessage belong to that
// submessage, so a caller has to ask for the count on the nested message itself. Each occurrence
// of a repeated tag counts once.
int unknownFieldCount(const Message& m) { return m.GetReflection()->GetUnknownFields(m).field_count(); }

// Lets a row's check, which is handed a plain Message, use the generated accessors.
template <class M>
const M& as(const Message& m) {
  // The cast is not checked at run time. M has to be the class of the type name that stands just
  // before the check in the row, or the accessors read the wrong object layout.
  return static_cast<const M&>(m);
}

// Wire fixtures, each encoded by protoc, parsed, checked and written back.
TEST(ArgumentWireTest, FixturesRoundTrip) {
  // A row gives its title, the type and text that protoc encodes, the type the bytes are parsed
  // as, and a check that gets the parsed message and the raw decode of the fixture's bytes. A last
  // string, where given, is the raw decode expected after writing back, for rows whose bytes come
  // back reordered or reduced. The raw_wire types take enum fields as plain numbers, so a row can
  // put a value on the wire that the real enum lacks.
  const protocol_test::WireRow rows[] = {
      // Enum numbers that the enum does not declare read the default and stay.
      {"categoricalType 14 is kept unknown", "raw_wire.ShowLocalPlaceArgs", "categoricalType: 14",
       "orrindale.api.client_op.ui.ShowLocalPlaceArgs",
       [](const Message& m, const std::string&) {
         const auto& place = as<ui::ShowLocalPlaceArgs>(m);
         // The parser moves 14 to the unknown field set instead of storing it, so the field counts
         // as absent. The count of 1 below shows that the number was kept rather than dropped,
         // which is what lets it be written back.
         EXPECT_FALSE(place.has_categoricaltype());
         EXPECT_EQ(place.categoricaltype(), ui::ShowLocalPlaceArgs::CATEGORICAL_TYPE_UNSPECIFIED);
         EXPECT_EQ(unknownFieldCount(m), 1);
       }},
      {"categoricalType 15 is kept unknown", "raw_wire.ShowLocalPlaceArgs", "categoricalType: 15",
       "orrindale.api.client_op.ui.ShowLocalPlaceArgs",
       [](const Message& m, const std::string&) {
         // A second undeclared number next to a declared one: 14 and 15 are gaps, while 16 in the
         // next row has a name.
         EXPECT_FALSE(as<ui::ShowLocalPlaceArgs>(m).has_categoricaltype());
       }},
      {"categoricalType 16 is COVID19", "raw_wire.ShowLocalPlaceArgs", "categoricalType: 16",
       "orrindale.api.client_op.ui.ShowLocalPlaceArgs",
       [](const Message& m, const std::string&) {
         // The fixture sends the bare number, so this pins the enum's numbering and not just its
         // name.
         EXPECT_EQ(as<ui::ShowLocalPlaceArgs>(m).categoricaltype(), ui::ShowLocalPlaceArgs::COVID19);
       }},
      {"dataType 36 is kept unknown", "raw_wire.HomeScreenModule", "dataType: 36",
       "orrindale.api.client_op.ui.HomeScreenModule",
       [](const Message& m, const std::string&) {
         const auto& module = as<ui::HomeScreenModule>(m);
         // Same split as for categoricalType: absent in the field, default from the getter, and
         // one entry in the unknown fields.
         EXPECT_FALSE(module.has_datatype());
         EXPECT_EQ(module.datatype(), ui::HomeScreenModule::UNDEFINED_DATA_TYPE);
         EXPECT_EQ(unknownFieldCount(m), 1);
       }},
      {"dataType 125 is PHOTOS_MEMORIES_OPTIN", "raw_wire.HomeScreenModule", "dataType: 125",
       "orrindale.api.client_op.ui.HomeScreenModule",
       [](const Message& m, const std::string&) {
         // Pins the number 125 to this name; a renumbered enum would still compile but fail here.
         EXPECT_EQ(as<ui::HomeScreenModule>(m).datatype(), ui::HomeScreenModule::PHOTOS_MEMORIES_OPTIN);
       }},
      {"presentation layers one tag each, unknown 7 kept", "raw_wire.HomeScreenModule",
       "allowedPresentationLayers: 1 allowedPresentationLayers: 7 allowedPresentationLayers: 0",
       "orrindale.api.client_op.ui.HomeScreenModule",
       [](const Message& m, const std::string& raw) {
         const auto& module = as<ui::HomeScreenModule>(m);
         // Three values are sent, 1, 7 and 0, and 7 goes to the unknown fields, so two remain. The
         // assertion has to be fatal, because the indexed reads below are out of range on a
         // shorter list.
         ASSERT_EQ(module.allowedpresentationlayers_size(), 2);
         EXPECT_EQ(module.allowedpresentationlayers(0), ui::HomeScreenModule::BANNER_NOTIFICATION);
         // The value 0 was third on the wire and moves up to index 1 once 7 is taken out. It is a
         // declared value, so it stays in the list, unlike 7.
         EXPECT_EQ(module.allowedpresentationlayers(1), ui::HomeScreenModule::UNKNOWN);
         // This is the input as protoc wrote it, with 7 still in the middle. Three separate 59
         // entries mean the field is not packed; a packed list would show as a single
         // length-delimited entry.
         EXPECT_EQ(raw, "59: 1\n59: 7\n59: 0\n");
       },
       // The unknown value is written after the known ones.
       "59: 1\n59: 0\n59: 7\n"},
      {"knowledgeEntityType 8 is kept unknown", "raw_wire.ShowKnowledgeEntityArgs", "knowledgeEntityType: 8",
       "orrindale.api.client_op.ui.ShowKnowledgeEntityArgs",
       [](const Message& m, const std::string&) {
         const auto& entity = as<ui::ShowKnowledgeEntityArgs>(m);
         // Presence has to be checked apart from the value, since the getter gives the unspecified
         // default both for an absent field and for a field set to that default.
         EXPECT_FALSE(entity.has_knowledgeentitytype());
         EXPECT_EQ(entity.knowledgeentitytype(), orrindale::api::core_types::ui::KNOWLEDGE_ENTITY_TYPE_UNSPECIFIED);
       }},
      {"zoomDirection 3 is kept unknown and marks no member", "raw_wire.Zoom", "zoomDirection: 3",
       "orrindale.quillan.sdweb.proto.Zoom",
       [](const Message& m, const std::string&) {
         const auto& zoom = as<sdweb::Zoom>(m);
         // zoomDirection is a member of the zoomType oneof. A number that the enum lacks goes to
         // the unknown fields before the oneof is touched, so the case stays not set and the
         // getter falls back to its default.
         EXPECT_EQ(zoom.zoomType_case(), sdweb::Zoom::ZOOMTYPE_NOT_SET);
         EXPECT_EQ(zoom.zoomdirection(), sdweb::Zoom::ZOOM_DIRECTION_UNSPECIFIED);
       }},
      // Presence.
      {"an unset viewport corner reads the origin", "orrindale.api.client_op.ui.ShowLocalPlaceArgs",
       "northEast { latitude: 1.5 longitude: -2.25 } featureId: \"f\"",
       "orrindale.api.client_op.ui.ShowLocalPlaceArgs",
       [](const Message& m, const std::string&) {
         const auto& place = as<ui::ShowLocalPlaceArgs>(m);
         // Reading an unset submessage is allowed and yields its default instance, so the
         // coordinates read 0.0. Only the has_ call can tell this from a corner really placed at
         // the origin, which the next row covers.
         EXPECT_FALSE(place.has_southwest());
         EXPECT_EQ(place.southwest().latitude(), 0.0);
         EXPECT_EQ(place.southwest().longitude(), 0.0);
         EXPECT_TRUE(place.has_northeast());
         // Exact comparison works because -2.25 has an exact binary form; a fixture value such as
         // 0.1 could differ by rounding.
         EXPECT_EQ(place.northeast().longitude(), -2.25);
       }},
      {"a viewport corner at the origin is present", "orrindale.api.client_op.ui.ShowLocalPlaceArgs",
       "southWest {}", "orrindale.api.client_op.ui.ShowLocalPlaceArgs",
       [](const Message& m, const std::string& raw) {
         // An empty submessage still writes its tag and a zero length, and that alone makes it
         // present. The raw decoder knows no types, so it shows the empty content of field 14 as
         // an empty string.
         EXPECT_TRUE(as<ui::ShowLocalPlaceArgs>(m).has_southwest());
         EXPECT_EQ(raw, "14: \"\"\n");
       }},
      // A line's fields are unknown to the schema; they stay with their line
      // and are written back in place.
      {"transit lines keep their content", "raw_wire.ShowLocalPlaceArgs",
       R"(transitStation { isAccessible: true transitLines { name: "U2" color: 3 } transitLines { name: "S7" } })",
       "orrindale.api.client_op.ui.ShowLocalPlaceArgs",
       [](const Message& m, const std::string& raw) {
         const auto& place = as<ui::ShowLocalPlaceArgs>(m);
         // Setting a field inside transitStation selects that member of the placeDetails oneof.
         EXPECT_EQ(place.placeDetails_case(), ui::ShowLocalPlaceArgs::kTransitStation);
         EXPECT_TRUE(place.transitstation().isaccessible());
         ASSERT_EQ(place.transitstation().transitlines_size(), 2);
         // The first line carries a name and a color, hence 2 unknown fields, and the second only
         // a name, hence 1. Counting on each line shows that the fields were not moved up to the
         // station or mixed between lines.
         EXPECT_EQ(unknownFieldCount(place.transitstation().transitlines(0)), 2);
         EXPECT_EQ(unknownFieldCount(place.transitstation().transitlines(1)), 1);
         // Field 28 is the station, 1 its accessibility flag, and each 2 one transit line, whose
         // inner 1 and 2 are the name and color unknown to the parsed type.
         EXPECT_EQ(raw, "28 {\n  1: 1\n  2 {\n    1: \"U2\"\n    2: 3\n  }\n  2 {\n    1: \"S7\"\n  }\n}\n");
       }},
      {"a place list without items", "orrindale.api.client_op.ui.ShowLocalPlaceListArgs",
       "answerType: DIRECTIONS", "orrindale.api.client_op.ui.ShowLocalPlaceListArgs",
       [](const Message& m, const std::string&) {
         const auto& list = as<ui::ShowLocalPlaceListArgs>(m);
         // A repeated field has no presence of its own: no items on the wire reads as size 0, and
         // the answer type is read independently of it.
         EXPECT_EQ(list.items_size(), 0);
         EXPECT_EQ(list.answertype(), ui::ShowLocalPlaceListArgs::DIRECTIONS);
       }},
      {"uiStyle unset reads HORIZONTAL", "orrindale.api.client_op.ui.ShowMediaBrowseArgs", R"(title: "t")",
       "orrindale.api.client_op.ui.ShowMediaBrowseArgs",
       [](const Message& m, const std::string&) {
         const auto& media = as<ui::ShowMediaBrowseArgs>(m);
         // The default here is HORIZONTAL, not the value numbered 0, so code that needs to know
         // whether a style was sent has to ask has_uistyle().
         EXPECT_FALSE(media.has_uistyle());
         EXPECT_EQ(media.uistyle(), ui::ShowMediaBrowseArgs::HORIZONTAL);
       }},
      {"uiStyle UNKNOWN_UI_STYLE reads as set", "orrindale.api.client_op.ui.ShowMediaBrowseArgs",
       "uiStyle: UNKNOWN_UI_STYLE", "orrindale.api.client_op.ui.ShowMediaBrowseArgs",
       [](const Message& m, const std::string& raw) {
         const auto& media = as<ui::ShowMediaBrowseArgs>(m);
         // The counterpart of the row above: a 0 on the wire is a set value and overrides the
         // HORIZONTAL default. Treating 0 as absent would turn UNKNOWN_UI_STYLE into HORIZONTAL.
         EXPECT_TRUE(media.has_uistyle());
         EXPECT_EQ(media.uistyle(), ui::ShowMediaBrowseArgs::UNKNOWN_UI_STYLE);
         EXPECT_EQ(raw, "9: 0\n");
       }},
      {"a list without its list reads the productivity default", "orrindale.api.client_op.ui.UiShowListArgs", "",
       "orrindale.api.client_op.ui.UiShowListArgs",
       [](const Message& m, const std::string&) {
         const auto& args = as<ui::UiShowListArgs>(m);
         EXPECT_FALSE(args.has_list());
         EXPECT_FALSE(args.list().has_list());
         // Comparing addresses is stricter than comparing content. It shows that reading through
         // two unset levels ends at the one shared default object of the productivity List type,
         // so nothing is allocated on the way.
         EXPECT_EQ(&args.list().list(), &orrindale::api::core_types::productivity::List::default_instance());
       }},
      {"both list fields are tag 1", "orrindale.api.client_op.ui.UiShowListArgs", R"(list { list { name: "n" } })",
       "orrindale.api.client_op.ui.UiShowListArgs",
       [](const Message& m, const std::string& raw) {
         EXPECT_EQ(as<ui::UiShowListArgs>(m).list().list().name(), "n");
         // The outer list and the list inside it are different messages that each use field 1, so
         // the raw decode shows a 1 within a 1. The name is field 2 of the innermost message.
         EXPECT_EQ(raw, "1 {\n  1 {\n    2: \"n\"\n  }\n}\n");
       }},
      {"properties keep their order", "orrindale.api.client_op.ui.ShowKnowledgeEntityArgs",
       R"(properties { name: "a" textValues: "x" textValues: "y" } properties { name: "b" })",
       "orrindale.api.client_op.ui.ShowKnowledgeEntityArgs",
       [](const Message& m, const std::string&) {
         const auto& entity = as<ui::ShowKnowledgeEntityArgs>(m);
         // Fatal, since both properties are indexed below.
         ASSERT_EQ(entity.properties_size(), 2);
         EXPECT_EQ(entity.properties(0).textvalues(1), "y");
         // The first property has text values but no attributions, so its repeated fields are
         // filled independently of each other.
         EXPECT_EQ(entity.properties(0).attributions_size(), 0);
         EXPECT_EQ(entity.properties(1).name(), "b");
       }},
      {"a cancel candidate writes 1A 00 after its text", "orrindale.api.client_op.ui.SuggestedQueryCandidate",
       R"(displayText: "No thanks" cancelableInteraction {})", "orrindale.api.client_op.ui.SuggestedQueryCandidate",
       [](const Message& m, const std::string&) {
         // 0A is field 1 with a length, 09 the nine bytes of the text, 1A field 3 with a length,
         // and 00 its empty content: 2 + 9 + 2 = 13 bytes. The explicit size is needed because a
         // plain C string would end before the last zero byte.
         EXPECT_EQ(m.SerializeAsString(), std::string("\x0a\x09No thanks\x1a\x00", 13));
         EXPECT_EQ(as<ui::SuggestedQueryCandidate>(m).queryType_case(),
                   ui::SuggestedQueryCandidate::kCancelableInteraction);
       }},
      {"initialTab 0 is on the wire", "orrindale.api.client_op.ui.RemindersDisplayArgs",
       "allReminders { initialTab: 0 }", "orrindale.api.client_op.ui.RemindersDisplayArgs",
       [](const Message& m, const std::string& raw) {
         // The field tracks presence, so an explicit 0 is written as 9: 0 inside field 3 and can
         // be told from a tab that was not chosen.
         EXPECT_TRUE(as<ui::RemindersDisplayArgs>(m).allreminders().has_initialtab());
         EXPECT_EQ(raw, "3 {\n  9: 0\n}\n");
       }},
      {"initialTab absent is not", "orrindale.api.client_op.ui.RemindersDisplayArgs",
       R"(allReminders { featureTitle: "r" tabs { label: "All" reminderIds: "missing" } })",
       "orrindale.api.client_op.ui.RemindersDisplayArgs",
       [](const Message& m, const std::string& raw) {
         const auto& all = as<ui::RemindersDisplayArgs>(m).allreminders();
         EXPECT_FALSE(all.has_initialtab());
         // The getter gives 0 here too, the same as in the row above, so has_initialtab() is the
         // only way to tell the two apart.
         EXPECT_EQ(all.initialtab(), 0);
         // The id names a reminder that this message does not contain. Parsing does not resolve
         // ids, so a reader has to expect ids without a matching reminder.
         EXPECT_EQ(all.tabs(0).reminderids(0), "missing");
         // The search is over plain text and would also match a number ending in 9, such as 19:,
         // so the fixture must not gain a scalar field like that.
         EXPECT_EQ(raw.find("9:"), std::string::npos);
       }},
      {"isDone false is present", "orrindale.api.client_op.ui.RemindersDisplayArgs.Reminder", "isDone: false",
       "orrindale.api.client_op.ui.RemindersDisplayArgs.Reminder",
       [](const Message& m, const std::string& raw) {
         // A false value that was sent is present and is written as 10: 0; false alone does not
         // mean that the field was missing.
         EXPECT_TRUE(as<ui::RemindersDisplayArgs::Reminder>(m).has_isdone());
         EXPECT_EQ(raw, "10: 0\n");
       }},
      {"two profiles with one id keep their order", "orrindale.api.client_op.ui.SetUserProfileArgs",
       R"(userProfile { obfuscatedId: "u" name: "first" } userProfile { obfuscatedId: "u" name: "second" })",
       "orrindale.api.client_op.ui.SetUserProfileArgs",
       [](const Message& m, const std::string&) {
         const auto& args = as<ui::SetUserProfileArgs>(m);
         // Repeated messages are appended, not merged by id, so both profiles with the id "u"
         // remain. A reader that builds a map from them has to choose which one wins.
         ASSERT_EQ(args.userprofile_size(), 2);
         EXPECT_EQ(args.userprofile(1).name(), "second");
       }},
      {"reload alone is 12 00", "orrindale.quillan.sdweb.proto.BrowserWindowAppletData", "reload {}",
       "orrindale.quillan.sdweb.proto.BrowserWindowAppletData",
       [](const Message& m, const std::string&) {
         // 12 is field 2 with a length and 00 its empty content. The size 2 keeps the zero byte,
         // which a C string would lose.
         EXPECT_EQ(m.SerializeAsString(), std::string("\x12\x00", 2));
         EXPECT_EQ(as<sdweb::BrowserWindowAppletData>(m).action_case(), sdweb::BrowserWindowAppletData::kReload);
       }},
      {"zoom 0 percent is present", "orrindale.quillan.sdweb.proto.Zoom", "absoluteZoomPct: 0",
       "orrindale.quillan.sdweb.proto.Zoom",
       [](const Message& m, const std::string& raw) {
         // Members of a oneof track presence, so 0 percent still selects absoluteZoomPct. The raw
         // decoder prints the field as eight hex digits because it is a fixed four-byte value.
         EXPECT_EQ(as<sdweb::Zoom>(m).zoomType_case(), sdweb::Zoom::kAbsoluteZoomPct);
         EXPECT_EQ(raw, "1: 0x00000000\n");
       }},
      {"two oneof members on the wire: the last read stays", "raw_wire.BrowserWindowAppletData",
       "reload: \"\" zoom { zoomDirection: 1 }", "orrindale.quillan.sdweb.proto.BrowserWindowAppletData",
       [](const Message& m, const std::string&) {
         const auto& data = as<sdweb::BrowserWindowAppletData>(m);
         // The empty string given for reload has the same bytes as an empty message, so the parser
         // first selects reload, then drops it when zoom arrives. That is why the row's last
         // string holds only field 4: the bytes written back are shorter than those read.
         EXPECT_EQ(data.action_case(), sdweb::BrowserWindowAppletData::kZoom);
         EXPECT_EQ(data.zoom().zoomdirection(), sdweb::Zoom::IN);
       },
       "4 {\n  2: 1\n}\n"},
      {"a dialog entry without text", "orrindale.api.client_op.DialogEntry", R"(placeholder: "p")",
       "orrindale.api.client_op.DialogEntry",
       [](const Message& m, const std::string&) {
         const auto& entry = as<op::DialogEntry>(m);
         // The placeholder lies outside the content oneof, so setting it leaves the case not set,
         // while the text getter still answers with an empty string.
         EXPECT_FALSE(entry.has_textcontent());
         EXPECT_EQ(entry.textcontent(), "");
         EXPECT_EQ(entry.content_case(), op::DialogEntry::CONTENT_NOT_SET);
       }},
      {"dialog progression without state", "orrindale.api.client_op.ShowDialogProgressionArgs",
       R"(dialogTitle: "d" dialogEntry { textContent: "" })", "orrindale.api.client_op.ShowDialogProgressionArgs",
       [](const Message& m, const std::string&) {
         const auto& args = as<op::ShowDialogProgressionArgs>(m);
         EXPECT_EQ(args.state(), op::ShowDialogProgressionArgs::UNKNOWN_DIALOG_STATE);
         // An empty text that was sent selects the member, in contrast to the row above, where no
         // text was sent and the getter gives the same empty string.
         EXPECT_EQ(args.dialogentry(0).content_case(), op::DialogEntry::kTextContent);
       }},
      {"UNKNOWN_CONTROL writes nothing", "orrindale.api.client_op.ScreenNavigationArgs",
       "control: UNKNOWN_CONTROL", "orrindale.api.client_op.ScreenNavigationArgs",
       [](const Message& m, const std::string& raw) {
         // This field has no presence: its zero value is left off the wire, so the message encodes
         // to no bytes. Setting UNKNOWN_CONTROL and setting nothing cannot be told apart after
         // parsing.
         EXPECT_EQ(raw, "");
         EXPECT_EQ(as<op::ScreenNavigationArgs>(m).control(), op::ScreenNavigationArgs::UNKNOWN_CONTROL);
       }},
      {"an undeclared control stays in the field", "raw_wire.ScreenNavigationArgs", "control: 42",
       "orrindale.api.client_op.ScreenNavigationArgs",
       [](const Message& m, const std::string&) {
         const auto control = as<op::ScreenNavigationArgs>(m).control();
         // This enum is open, unlike the ones in the first rows: 42 is stored in the field itself
         // and leaves the unknown fields empty. A switch over the raw control() therefore has to
         // cope with numbers that have no name, or go through screenNavigationControl().
         EXPECT_EQ(static_cast<int>(control), 42);
         EXPECT_FALSE(op::ScreenNavigationArgs::Control_IsValid(control));
         EXPECT_EQ(unknownFieldCount(m), 0);
         // Consumers see it as UNKNOWN_CONTROL.
         EXPECT_EQ(dockui::protocol::screenNavigationControl(as<op::ScreenNavigationArgs>(m)),
                   op::ScreenNavigationArgs::UNKNOWN_CONTROL);
       }},
      {"a declared control reads as itself", "orrindale.api.client_op.ScreenNavigationArgs", "control: ENTER",
       "orrindale.api.client_op.ScreenNavigationArgs",
       [](const Message& m, const std::string& raw) {
         // The mapping to UNKNOWN_CONTROL applies to undeclared numbers only; ENTER, number 20 on
         // the wire, passes through unchanged.
         EXPECT_EQ(dockui::protocol::screenNavigationControl(as<op::ScreenNavigationArgs>(m)),
                   op::ScreenNavigationArgs::ENTER);
         EXPECT_EQ(raw, "1: 20\n");
       }},
      {"an unset active-state duration reads expiry 0", "orrindale.api.client_op.ui.HomeScreenModule",
       R"(visibilityConditions {} stackId: "communal_notes_local" dataType: RECENT_COMMUNAL_NOTES)",
       "orrindale.api.client_op.ui.HomeScreenModule",
       [](const Message& m, const std::string& raw) {
         const auto& module = as<ui::HomeScreenModule>(m);
         // The empty conditions message is present, but the duration inside it is not. The chained
         // getters then end in default instances, so an expiry of 0 here means that none was sent.
         EXPECT_TRUE(module.has_visibilityconditions());
         EXPECT_FALSE(module.visibilityconditions().has_activestateduration());
         EXPECT_EQ(module.visibilityconditions().activestateduration().activestateexpirytimestampms(), 0);
         // Searches for one line instead of comparing the whole decode, so the other fields of the
         // fixture do not matter. It pins dataType to field 26 and RECENT_COMMUNAL_NOTES to 35; on
         // failure the full decode is printed.
         EXPECT_NE(raw.find("26: 35\n"), std::string::npos) << raw;
       }},
      {"a module's content and reserved numbers", "orrindale.api.client_op.ui.HomeScreenModule",
       R"(recentCommunalNotes { name: "n" noteClassification: OVERDUE } background { color { red: 1 } })",
       "orrindale.api.client_op.ui.HomeScreenModule",
       [](const Message& m, const std::string& raw) {
         const auto& module = as<ui::HomeScreenModule>(m);
         // The module's content and the background's fill are separate oneofs in separate
         // messages, so both can be set at once.
         EXPECT_EQ(module.content_case(), ui::HomeScreenModule::kRecentCommunalNotes);
         EXPECT_EQ(module.background().fill_case(), ui::HomeScreenModule::Background::kColor);
         EXPECT_NE(raw.find("53 {"), std::string::npos) << raw;
       }},
      {"shelves keep their order and their elements output", "orrindale.api.client_op.ui.ShowShelvesArgs",
       R"(shelves { zembla { elementsOutput { elementTree { value: "\001\002" }
                                              dataStoreBatchUpdate { mutations { dataStoreKey: "k" type: DELETE } } } } }
          shelves { zembla {} })",
       "orrindale.api.client_op.ui.ShowShelvesArgs",
       [](const Message& m, const std::string&) {
         const auto& args = as<ui::ShowShelvesArgs>(m);
         ASSERT_EQ(args.shelves_size(), 2);
         const auto& output = args.shelves(0).zembla().elementsoutput();
         // The fixture is a raw string literal, so the backslashes reach protoc, which reads
         // \001\002 as two bytes. The expected string gives its length of 2 to match them byte for
         // byte.
         EXPECT_EQ(output.elementtree().value(), std::string("\x01\x02", 2));
         EXPECT_EQ(output.datastorebatchupdate().mutations(0).type(), search::rendering::zembla::elements::DELETE);
         // The second shelf has an empty zembla: the member is present although its output is not,
         // so both levels have to be checked before the output is used.
         EXPECT_TRUE(args.shelves(1).has_zembla());
         EXPECT_FALSE(args.shelves(1).zembla().has_elementsoutput());
       }},
      {"a card with an illustration and recipients", "orrindale.api.client_op.ui.vertical.communication.CommunicationArgs",
       R"(showVossiterConfirmationCard { title: "t" illustration { urlLight: "l" }
          recipients { name: "a" type: HOME } recipients { name: "b" } })",
       "orrindale.api.client_op.ui.vertical.communication.CommunicationArgs",
       [](const Message& m, const std::string&) {
         const auto& card = as<communication::CommunicationArgs>(m).showvossiterconfirmationcard();
         // The illustration is a member of the MessageType oneof, while the title and recipients
         // stand outside it and are kept beside it.
         EXPECT_EQ(card.MessageType_case(), communication::ShowVossiterConfirmationCardArgs::kIllustration);
         EXPECT_EQ(card.recipients(0).type(), communication::ShowVossiterConfirmationCardArgs::Recipient::HOME);
         // The second recipient was sent without a type and reads UNKNOWN, so the default does not
         // carry over from the recipient before it.
         EXPECT_EQ(card.recipients(1).type(), communication::ShowVossiterConfirmationCardArgs::Recipient::UNKNOWN);
         // The button was not sent. Its text then reads empty and its action absent, so a reader
         // needs has_declinebutton() to know whether there is a button to show.
         EXPECT_FALSE(card.has_declinebutton());
         EXPECT_EQ(card.declinebutton().text(), "");
         EXPECT_FALSE(card.declinebutton().has_buttonaction());
       }},
      {"photo favourite status is passed on whole", "orrindale.api.client_op.ui.ShowImagesArgs",
       R"(resultType: PIVOTS images { image { sourceUrl: "u" } })",
       "orrindale.api.client_op.ui.ShowPhotoFavoriteStatusArgs",
       [](const Message& m, const std::string&) { EXPECT_EQ(unknownFieldCount(m), 2); }},
  };
  protocol_test::expectRowsRoundTrip(rows);
}

// Members arrive in any order; the wire order decides, not the field number.
TEST(ArgumentWireTest, TheOneofMemberReadLastWins) {
  WireProtoc protoc;
  // Each message is encoded on its own, because one text fixture would be written in protoc's
  // field order. Protobuf parses joined encodings as one message, so joining the strings gives
  // control over the order.
  const std::string zoom = protoc.encode("orrindale.quillan.sdweb.proto.BrowserWindowAppletData",
                                         "zoom { absoluteZoomPct: 150 }");
  const std::string reload = protoc.encode("orrindale.quillan.sdweb.proto.BrowserWindowAppletData", "reload {}");
  struct Case {
    std::string bytes;
    sdweb::BrowserWindowAppletData::ActionCase expected;
  };
  // Both orders are tried: zoom is field 4 and reload field 2, so the first case runs against the
  // field numbers and the second along with them. If the number decided, one of the two would
  // fail.
  for (const Case& c : {Case{zoom + reload, sdweb::BrowserWindowAppletData::kReload},
                        Case{reload + zoom, sdweb::BrowserWindowAppletData::kZoom}}) {
    const auto data = dockui::protocol::fromBuffer<sdweb::BrowserWindowAppletData>(c.bytes);
    EXPECT_EQ(data.action_case(), c.expected);
    // The output has to equal the winner's own encoding, which shows that the losing member leaves
    // no bytes behind, not even among the unknown fields.
    EXPECT_EQ(data.SerializeAsString(), c.expected == sdweb::BrowserWindowAppletData::kReload ? reload : zoom);
  }
  // Two members of a reminder's header: the place read last replaces the time.
  const std::string time = protoc.encode("orrindale.api.client_op.ui.RemindersDisplayArgs.Reminder",
                                         R"(time { description: "at 5" })");
  const std::string place = protoc.encode("orrindale.api.client_op.ui.RemindersDisplayArgs.Reminder",
                                          R"(location { location { name: "home" } })");
  // The same rule in another type, this time with both members carrying content: the time's
  // description must not survive beside the location.
  const auto reminder = dockui::protocol::fromBuffer<ui::RemindersDisplayArgs::Reminder>(time + place);
  EXPECT_EQ(reminder.header_case(), ui::RemindersDisplayArgs::Reminder::kLocation);
  EXPECT_EQ(reminder.location().location().name(), "home");
}

// Setting one member of a oneof clears the member set before; fields outside
// the oneof stay.
TEST(ArgumentWireTest, SettingAOneofMemberClearsTheOther) {
  // The lambdas differ in type, so std::function gives them one common type for the table.
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"transit station after gas station",
       [] {
         ui::ShowLocalPlaceArgs place;
         place.mutable_gasstation()->add_gasprices()->set_price("1.99");
         // Set between the two oneof members on purpose, so that the switch to the transit station
         // happens after it and would show if it cleared more than the oneof.
         place.set_featureid("f");
         place.mutable_transitstation()->set_isaccessible(true);
         EXPECT_FALSE(place.has_gasstation());
         EXPECT_EQ(place.placeDetails_case(), ui::ShowLocalPlaceArgs::kTransitStation);
         EXPECT_EQ(place.featureid(), "f");
       }},
      {"local entity after knowledge entity",
       [] {
         ui::ShowPropertyAnswerArgs answer;
         answer.mutable_knowledgeentity()->set_title("k");
         // The text answer lies outside the entity oneof and is set before the switch, so its
         // value must still be there afterwards.
         answer.mutable_textanswer()->set_answer("42");
         answer.mutable_localentity()->set_name("place");
         EXPECT_FALSE(answer.has_knowledgeentity());
         EXPECT_EQ(answer.entity_case(), ui::ShowPropertyAnswerArgs::kLocalEntity);
         EXPECT_EQ(answer.textanswer().answer(), "42");
       }},
      {"interactive element after cancelable interaction",
       [] {
         ui::SuggestedQueryCandidate candidate;
         EXPECT_EQ(candidate.queryType_case(), ui::SuggestedQueryCandidate::QUERYTYPE_NOT_SET);
         candidate.set_displaytext("d");
         // Calling the mutable_ accessor is enough to select the member, even though nothing is
         // set in it.
         candidate.mutable_cancelableinteraction();
         candidate.mutable_interactiveelement()->set_interactionloggingid("i");
         EXPECT_FALSE(candidate.has_cancelableinteraction());
         // 0A 01 is the one-byte text "d"; 12 03 is field 2 with three bytes, which are 3A 01 "i",
         // field 7 of the element. That makes 3 + 5 = 8 bytes, with no 1A 00 left from the cancel
         // member. The literal is split before "d" because d is a hex digit and would otherwise
         // extend the \x01 escape.
         EXPECT_EQ(candidate.SerializeAsString(), std::string("\x0a\x01" "d\x12\x03\x3a\x01i", 8));
       }},
      {"single reminder after create reminder",
       [] {
         ui::RemindersDisplayArgs args;
         args.mutable_createreminder()->set_title("new");
         // The data intent is independent of the displayData oneof, so it keeps its value when the
         // member changes.
         args.set_dataintent(ui::RemindersDisplayArgs::DATA_INTENT_FEATURE);
         args.mutable_singlereminder()->mutable_reminder()->set_id("r");
         EXPECT_FALSE(args.has_createreminder());
         EXPECT_EQ(args.displayData_case(), ui::RemindersDisplayArgs::kSingleReminder);
         EXPECT_EQ(args.dataintent(), ui::RemindersDisplayArgs::DATA_INTENT_FEATURE);
       }},
      {"location after time",
       [] {
         ui::RemindersDisplayArgs::Reminder reminder;
         reminder.mutable_time()->set_description("at 5");
         reminder.mutable_location()->mutable_location()->set_address("street");
         EXPECT_FALSE(reminder.has_time());
         // The cleared time reads as the default instance, so the old text "at 5" is gone and not
         // merely hidden behind the case.
         EXPECT_EQ(reminder.time().description(), "");
       }},
      {"illustration after transcription",
       [] {
         communication::ShowVossiterConfirmationCardArgs card;
         card.mutable_transcription()->set_text("hi");
         card.mutable_declinebutton()->set_text("No");
         card.mutable_illustration()->set_urldark("d");
         EXPECT_FALSE(card.has_transcription());
         EXPECT_EQ(card.MessageType_case(), communication::ShowVossiterConfirmationCardArgs::kIllustration);
         // The decline button is outside the MessageType oneof and was set before the switch, so
         // it stays.
         EXPECT_TRUE(card.has_declinebutton());
       }},
      {"client op after client input",
       [] {
         sdweb::Suggestion suggestion;
         suggestion.mutable_clientinput()->set_clientinputname("orrn_input.INTENT");
         // Placed between the two actions so that the check below covers a field that lives
         // through the switch.
         suggestion.set_veid(124169);
         suggestion.mutable_clientop()->set_clientopname("applet.INVOKE");
         EXPECT_FALSE(suggestion.has_clientinput());
         EXPECT_EQ(suggestion.action_case(), sdweb::Suggestion::kClientOp);
         EXPECT_EQ(suggestion.veid(), 124169);
       }},
  };
  for (const Case& c : cases) {
    // Adds the case name to a failure message, since the assertions inside the lambdas do not say
    // which case they belong to.
    SCOPED_TRACE(c.name);
    c.run();
  }
}

// Zero bytes are a valid message of every argument type: all defaults, no
// oneof member.
TEST(ArgumentWireTest, ZeroBytesReadTheDefaults) {
  const auto entity = dockui::protocol::fromBuffer<ui::ShowKnowledgeEntityArgs>("");
  EXPECT_EQ(entity.title(), "");
  EXPECT_EQ(entity.imageitem_size(), 0);
  EXPECT_FALSE(entity.has_rating());
  // The rating was not sent, so this score of 0.0 comes from the default instance and is not a
  // real rating of zero.
  EXPECT_EQ(entity.rating().normalizedscore(), 0.0);
  EXPECT_EQ(entity.knowledgeentitytype(), orrindale::api::core_types::ui::KNOWLEDGE_ENTITY_TYPE_UNSPECIFIED);

  const auto fallback = dockui::protocol::fromBuffer<ui::ShowFallbackOptionArgs>("");
  EXPECT_EQ(fallback.title(), "");
  EXPECT_EQ(fallback.querycandidates_size(), 0);
  // This string tracks presence, so an absent subtitle can be told from an empty one although both
  // read "".
  EXPECT_FALSE(fallback.has_viewsubtitle());
  EXPECT_EQ(fallback.viewsubtitle(), "");

  const auto reminders = dockui::protocol::fromBuffer<ui::RemindersDisplayArgs>("");
  EXPECT_EQ(reminders.displayData_case(), ui::RemindersDisplayArgs::DISPLAYDATA_NOT_SET);
  EXPECT_EQ(reminders.dataintent(), ui::RemindersDisplayArgs::DATA_INTENT_DEFAULT);

  const auto applet = dockui::protocol::fromBuffer<sdweb::BrowserWindowAppletData>("");
  EXPECT_EQ(applet.action_case(), sdweb::BrowserWindowAppletData::ACTION_NOT_SET);

  const auto communicationArgs = dockui::protocol::fromBuffer<communication::CommunicationArgs>("");
  EXPECT_EQ(communicationArgs.card_case(), communication::CommunicationArgs::CARD_NOT_SET);

  const auto disambiguation = dockui::protocol::fromBuffer<op::ShowVoiceDisambiguationCardArgs>("");
  // An unset punt is read through the shared default object, so the address check also confirms
  // which message type the field has.
  EXPECT_EQ(&disambiguation.visualpunt(), &orrindale::api::core_types::ui::VisualPunt::default_instance());

  const auto layer = dockui::protocol::fromBuffer<orrindale::quillan::sdweb::proto::AssistiveLayerData>("");
  EXPECT_EQ(layer.suggestions_size(), 0);
  EXPECT_EQ(layer.displayedtext(), "");
}

// Malformed bytes throw the runtime's parse error, naming the type; no
// half-filled message comes back.
TEST(ArgumentWireTest, MalformedBytesThrowForEveryArgumentType) {
  // A title whose length runs past the end, after a complete field.
  const std::string truncated("\x22\x02" "ab" "\x0a\x09" "abc", 9);
  // The input breaks down as 22 02 "ab", a whole field 4, then 0A 09 "abc", where field 1 promises
  // nine bytes and only three follow: 4 + 5 = 9 bytes in all. The parser must get past the first
  // field before it fails.
  const auto expectThrows = [&](auto parse, const char* type) {
    try {
      parse();
      // Reached only when parsing did not throw; without this line such a case would pass
      // silently.
      ADD_FAILURE() << type << " parsed";
    } catch (const toolkit::ArgumentError& e) {
      // The expected name is the full protobuf name with dots, not the C++ class name. Only
      // ArgumentError is caught, so an exception of another type leaves the lambda and fails the
      // test.
      EXPECT_EQ(e.name(), type);
    }
  };
  expectThrows([&] { dockui::protocol::fromBuffer<ui::ShowLocalPlaceArgs>(truncated); },
               "orrindale.api.client_op.ui.ShowLocalPlaceArgs");
  expectThrows([&] { dockui::protocol::fromBuffer<ui::RemindersDisplayArgs>(truncated); },
               "orrindale.api.client_op.ui.RemindersDisplayArgs");
  expectThrows([&] { dockui::protocol::fromBuffer<sdweb::AssistiveLayerData>(truncated); },
               "orrindale.quillan.sdweb.proto.AssistiveLayerData");
  // A different kind of damage: 08 opens field 1 as a varint, and FF has its continuation bit set,
  // so another byte has to follow, but the input ends there.
  expectThrows([&] { dockui::protocol::fromBuffer<op::ScreenNavigationArgs>(std::string("\x08\xff", 2)); },
               "orrindale.api.client_op.ScreenNavigationArgs");
}

}  // namespace
