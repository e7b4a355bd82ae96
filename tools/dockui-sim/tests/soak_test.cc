// The soak check of the dockui module: each host operation of the device
// check's cards and answers (tools/device-check.d/dockui-*.sh) is sent to one
// run of the module, in a child under systest::RunInChild, 100 times and, in
// another child, 1,000 times; the memory the child used may rise by at most
// kGrowthBound from the one to the other. A display left docked for a month
// answers the same question thousands of times: what one answer holds must
// go with the next.
//
// The module runs on its virtual clock, driven by SimHost as the device check's
// simulator drives it, with no thread of the test alive when a child forks.
// Where the device check paces its host (a dialog turn, a tap and a look at
// the page), the repetition lets the app's clock run as long, so that a card
// leaves the screen before the next comes.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "dockui/protocol/testing/protoc_tool.h"
#include "testing/systest/child.h"
#include "testing/systest/temp_dir.h"
#include "testing/systest/tool.h"
#include "tools/dockui-sim/sim_host.h"

namespace dockui_tools {
namespace {

// How far the memory of a run of 1,000 repetitions may rise above that of a
// run of 100. An answer that keeps what it showed (a controller, its view,
// its subscriptions: tens of kilobytes) passes it within a few hundred
// repetitions; the allocator's own variation between two runs stays well
// below it.
constexpr uint64_t kGrowthBound = 4 << 20;
constexpr int kFew = 100;
constexpr int kMany = 1000;

// One step of an operation: an envelope to send (its reply must come, and be
// the same every time), a stretch of the app's clock, or a tap.
struct Send {
  std::string bytes;
};
struct Advance {
  int64_t millis;
};
struct Tap {
  double x, y;
};
using Step = std::variant<Send, Advance, Tap>;

struct Operation {
  std::string name;
  std::vector<Step> setup;     // once, before the repetitions
  std::vector<Step> repeated;  // one repetition
};

// Bytes as \xNN escapes, for a bytes field inside a message text.
std::string Escaped(const std::string& bytes) {
  std::string out;
  char hex[5];
  for (unsigned char c : bytes) {
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    out += hex;
  }
  return out;
}

class Messages {
 public:
  // `text` of `type` from `file`, escaped for a bytes field.
  std::string encode(const std::string& type, const std::string& text, std::vector<std::string> files) const {
    return Escaped(protoc_.encode(type, text, files));
  }
  // The envelope of the client operation `name` with one argument of `type`.
  Send operation(const std::string& name, const std::string& type, const std::string& escaped,
                 const std::string& key = "args") const {
    return envelope("corvaneMessage { clientOpRequest { clientOp { clientOpName: \"" + name + "\" args { arg { key: \"" +
                    key + "\" value { protobufType: \"" + type + "\" protobufData: \"" + escaped +
                    "\" } } } } language: \"en-US\" } }");
  }
  // The envelope of the applet invocation `name` with a payload of `type`.
  Send applet(const std::string& name, const std::string& type, const std::string& escaped) const {
    const std::string invoke =
        encode("orrindale.api.client_op.applet.InvokeAppletArgs",
               "name: \"" + name + "\" appletDataPayload { protobufType: \"" + type + "\" protobufData: \"" + escaped +
                   "\" }",
               {"orrindale/api/client_op/applet.proto"});
    return operation("applet.INVOKE", "orrindale.api.client_op.applet.InvokeAppletArgs", invoke, "invoke_applet_args");
  }
  Send envelope(const std::string& text) const {
    return Send{protoc_.encode("vorel.host.VorelMessage", text, {"vorel/host.proto"})};
  }

 private:
  dockui::protocol::testing::ProtocTool protoc_;
};

constexpr char kUi[] = "orrindale/api/client_op/ui.proto";

// The pictures the answers show, one colour each, made by ImageMagick and
// given as data addresses: the app decodes them as it decodes a download, with
// no server, no thread and no wait on real time.
class Pictures {
 public:
  // The data address of a `width` x `height` picture of `colour`.
  std::string url(int width, int height, const std::string& colour) const {
    const std::string file = dir_.file("picture.png");
    const systest::ToolResult made = systest::RunTool(
        {"convert", "-size", std::to_string(width) + "x" + std::to_string(height), "xc:" + colour, "PNG32:" + file});
    EXPECT_TRUE(made.ok()) << made.err;
    std::ifstream in(file, std::ios::binary);
    std::stringstream png;
    png << in.rdbuf();
    return "data:image/png;base64," + Base64(png.str());
  }

 private:
  static std::string Base64(const std::string& bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
      const uint32_t n = uint8_t(bytes[i]) << 16 | uint8_t(bytes[i + 1]) << 8 | uint8_t(bytes[i + 2]);
      for (int shift : {18, 12, 6, 0}) out += kDigits[(n >> shift) & 63];
    }
    if (i < bytes.size()) {
      uint32_t n = uint8_t(bytes[i]) << 16;
      if (i + 1 < bytes.size()) n |= uint8_t(bytes[i + 1]) << 8;
      out += kDigits[(n >> 18) & 63];
      out += kDigits[(n >> 12) & 63];
      out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
      out += '=';
    }
    return out;
  }

  systest::TempDir dir_{"dockui-soak"};
};

std::vector<Operation> Operations(const Messages& m, const Pictures& pictures) {
  std::vector<Operation> ops;
  const char* colours[] = {"#1A73E8", "#E8710A", "#188038", "#D93025", "#5F6368"};
  std::vector<std::string> covers, photos;
  for (const char* colour : colours) {
    covers.push_back(pictures.url(200, 300, colour));
    photos.push_back(pictures.url(448, 250, colour));
  }

  // dockui-app: a user profile, an operation nothing registered, a
  // conversation-state event and an envelope with no request.
  ops.push_back({"app", {},
                 {m.envelope(R"(corvaneMessage { clientOpRequest { clientOp { clientOpName: "ui.SET_USER_PROFILE" args { arg { key: "profiles" value { protobufType: "orrindale.api.client_op.ui.SetUserProfileArgs" protobufData: "\n\013\n\003u-1\022\004Alex" } } } } language: "en-US" } })"),
                  m.envelope(R"(corvaneMessage { clientOpRequest { clientOp { clientOpName: "ui.NOT_A_REGISTERED_OPERATION" } } })"),
                  m.envelope(R"(corvaneMessage { onConversationStateEventRequest { event { onConvState { state: LISTENING } } } })"),
                  m.envelope("corvaneMessage { }")}});

  // dockui-blocked-page: the family settings turn websites off.
  const std::string config =
      m.encode("orrindale.ferrane.tidelantern.system.services.family_settings.proto.FamilySettingsConfig",
               "webBlockStatusResponse { blocked: true }",
               {"orrindale/ferrane/tidelantern/system/services/family_settings/proto/family_settings.proto"});
  ops.push_back({"blocked page", {},
                 {m.applet("family_settings_service",
                           "orrindale.ferrane.tidelantern.system.services.family_settings.proto.FamilySettingsConfig",
                           config)}});

  // dockui-dialog-progression: a PROMPT turn; each repetition ends the dialog
  // (CANCELLED removes the card), so that the next turn makes a new one.
  const std::string dialogType = "orrindale.api.client_op.ShowDialogProgressionArgs";
  const std::string prompt = m.encode(dialogType, R"(state: PROMPT dialogTitle: "New alarm"
      dialogEntry { icon: "AlarmTime" textContent: "7:00 AM" }
      dialogEntry { icon: "AlarmRecurrence" placeholder: "Repeat?" }
      dialogEntry { icon: "AlarmLabel" placeholder: "Label?" })", {"orrindale/api/client_op.proto"});
  const std::string cancelled = m.encode(dialogType, "state: CANCELLED", {"orrindale/api/client_op.proto"});
  ops.push_back({"dialog progression", {},
                 {m.operation("ui.SHOW_DIALOG_PROGRESSION", dialogType, prompt),
                  m.operation("ui.SHOW_DIALOG_PROGRESSION", dialogType, cancelled), Advance{1000}}});

  // dockui-image-search: four web results, then a tap on the product card
  // opens its detail page.
  const std::string fox1 = pictures.url(1200, 800, "#A142F4"), fox2 = pictures.url(800, 1200, "#F9AB00"),
                    fox3 = pictures.url(1600, 400, "#12B5CB"), fox4 = pictures.url(960, 960, "#F439A0");
  // The device check's results have no picture addresses; here they have,
  // since a picture that fails to load logs a symbolized stack trace (tens of
  // milliseconds), which a thousand repetitions cannot afford.
  const std::string images = m.encode("orrindale.api.client_op.ui.ShowImagesArgs", R"(resultType: WEB_SEARCH
      images { imageId { encryptedDocid: "fox1" } thumbnail { sourceUrl: ")" + fox1 + R"(" width: 300 height: 200 }
               image { sourceUrl: ")" + fox1 + R"(" width: 1200 height: 800 }
               attribution { sourceName: "wildlife.example" sourceTitle: "A red fox in the snow" }
               annotations { search { video { duration: "3:07" } } } }
      images { imageId { encryptedDocid: "fox2" } thumbnail { sourceUrl: ")" + fox2 + R"(" width: 200 height: 300 }
               image { sourceUrl: ")" + fox2 + R"(" width: 800 height: 1200 }
               attribution { sourceName: "shop.example" sourceTitle: "Fox plush, 30 cm" }
               annotations { search { product { name: "Fox plush" brand: "Velo" availability: true priceValue: 12.5
                                                 priceCurrency: "USD" starsRating: 4.5 reviewCount: 1234 } } } }
      images { imageId { encryptedDocid: "fox3" } thumbnail { sourceUrl: ")" + fox3 + R"(" width: 400 height: 100 }
               image { sourceUrl: ")" + fox3 + R"(" width: 1600 height: 400 }
               attribution { sourceName: "kitchen.example" sourceTitle: "Fox-shaped cookies" }
               annotations { search { recipe { name: "Cookies" } } } }
      images { imageId { encryptedDocid: "fox4" } thumbnail { sourceUrl: ")" + fox4 + R"(" width: 240 height: 240 }
               image { sourceUrl: ")" + fox4 + R"(" width: 960 height: 960 }
               attribution { sourceName: "photos.example" sourceTitle: "Fox at dusk" } })", {kUi});
  ops.push_back({"image search", {},
                 {m.operation("ui.SHOW_IMAGES", "orrindale.api.client_op.ui.ShowImagesArgs", images), Tap{536, 160}}});

  // dockui-knowledge-entity: a person with a large picture, then one shelf
  // below the answer.
  const std::string entityType = "orrindale.api.client_op.ui.ShowKnowledgeEntityArgs";
  const std::string entity = m.encode(entityType, R"(title: "Ada Lovelace" subtitle: "English mathematician" entityToken: "ada-lovelace"
      knowledgeEntityType: KNOWLEDGE_ENTITY_TYPE_PERSON
      imageItem { image { sourceUrl: ")" + pictures.url(1280, 800, "#1A237E") + R"(" width: 1280 height: 800 }
        attribution { sourceName: "Portrait Archive" } }
      properties { name: "Born" textValues: "10 December 1815" textValues: "London" }
      properties { name: "Known for" textValues: "The first published program" }
      descriptionAttributions { sourceName: "Encyclopedia" })", {kUi});
  const std::string card = m.encode("vistreo.elements.Element", R"(type { [vistreo.elements.containerType] {} }
      properties {
        [vistreo.elements.styleProperties] { backgroundColor: 0xFF2E4A62 borderRadius: 16 }
        [vistreo.elements.layoutProperties] { padding { horizontal { value: 24 unit: DIMENSION_UNIT_POINT }
          vertical { value: 24 unit: DIMENSION_UNIT_POINT } } }
      }
      childElements { type { [vistreo.elements.textType] { text { content: "People also search for"
        styleRuns { fontSize: 28 fontColor: 0xFFFFFFFF } } } } }
      childElements { type { [vistreo.elements.textType] { text { content: "Charles Babbage, Mary Somerville"
        styleRuns { fontSize: 20 fontColor: 0xFFDADCE0 } } } } })",
      {"vistreo/elements/element.proto", "vistreo/elements/container_type.proto", "vistreo/elements/text_type.proto",
       "vistreo/elements/style_properties.proto", "vistreo/elements/layout_properties.proto"});
  const std::string shelves = m.encode("orrindale.api.client_op.ui.ShowShelvesArgs",
                                       "shelves { zembla { elementsOutput { elementTree { value: \"" + card + "\" } } } }",
                                       {kUi});
  const Send showEntity = m.operation("ui.SHOW_KNOWLEDGE_ENTITY", entityType, entity);
  ops.push_back({"knowledge entity", {}, {showEntity}});
  ops.push_back({"answer shelves", {showEntity, Advance{3000}},
                 {m.operation("ui.SHOW_SHELVES", "orrindale.api.client_op.ui.ShowShelvesArgs", shelves)}});

  // dockui-knowledge-list: five books with their covers.
  std::string items;
  const char* titles[] = {"Dune", "Emma", "Ulysses", "Beloved", "Middlemarch"};
  for (int i = 0; i < 5; ++i) {
    items += std::string(" items { title: \"") + titles[i] + "\" subtitle: \"Novel\" entityToken: \"tok-" + titles[i] +
             "\" image { sourceUrl: \"" + covers[i] +
             "\" width: 200 height: 300 } knowledgeEntityTypeInfo { knowledgeEntityType: KNOWLEDGE_ENTITY_TYPE_BOOK } }";
  }
  const std::string list = m.encode("orrindale.api.client_op.ui.ShowListCardArgs",
                                    "title: \"Novels\" subtitle: \"Classics\"" + items, {kUi});
  ops.push_back({"knowledge list", {},
                 {m.operation("ui.SHOW_NATIVE_LIST_CARD", "orrindale.api.client_op.ui.ShowListCardArgs", list)}});

  // dockui-media-browse: a carousel of five films, one live.
  // With pictures, for the reason the image results have them.
  std::string films;
  const char* filmTexts[][2] = {{"Northern Lights", "2019 · Drama"}, {"The Long Road", "2021 · Adventure"},
                                {"Harbour", "2018 · Thriller"}, {"Glass City", "2022 · Sci-fi"},
                                {"Quiet Hours", "2020 · Drama"}};
  for (int i = 0; i < 5; ++i) {
    films += std::string(" items { title: \"") + filmTexts[i][0] + "\" formattedMetadata: \"" + filmTexts[i][1] +
             "\" image { sourceUrl: \"" + photos[i] + "\" }" +
             (i == 0 ? " mediaBadge { badgeType: LIVE }" : "") + (i == 1 ? " isForFamilies: true" : "") + " }";
  }
  const std::string media = m.encode("orrindale.api.client_op.ui.ShowMediaBrowseArgs",
                                     "title: \"Trending films\" uiStyle: HORIZONTAL" + films, {kUi});
  ops.push_back({"media browse", {},
                 {m.operation("ui.SHOW_MEDIA_BROWSE", "orrindale.api.client_op.ui.ShowMediaBrowseArgs", media)}});

  // dockui-notes: a family note in the plain and the sticky-note look, the
  // home tiles with the periodic sync and a note due at the next minute, and
  // six notes on two tabs.
  const std::string notesType = "orrindale.api.core_types.productivity.CommunalNotesArgs";
  const std::vector<std::string> notesFile = {"orrindale/api/core_types/productivity.proto"};
  auto note = [](const std::string& id, const std::string& content, const std::string& updated, int year, int month,
                 int day, int hour, int minute) {
    return "metadata { id: \"" + id + "\" encodedId: \"enc-" + id + "\" lastUpdateTimeMicros: " + updated +
           " privateMetadata { communalProps { visibility: COMMUNAL userName: \"Ann\" } } } content: \"" + content +
           "\" understanding { targetDatetime { date { year: " + std::to_string(year) + " month: " +
           std::to_string(month) + " day: " + std::to_string(day) + " } timeOfDay { hour: " + std::to_string(hour) +
           " minute: " + std::to_string(minute) + " } } } touchActions { editNote { clientInput { clientInputName: \"edit " +
           id + "\" } } deleteNote { clientInput { clientInputName: \"delete " + id + "\" } } }";
  };
  const std::string cake = note("n-1", "Pick up the cake for grandma's birthday", "1704066900000000", 2024, 1, 1, 17, 0);
  auto notes = [&](const std::string& args) { return m.applet("communal_notes", notesType, m.encode(notesType, args, notesFile)); };
  ops.push_back({"notes", {},
                 {notes("note { note { " + cake + " } }"),
                  notes("uiVersion: ACTIONABLE_STICKY_V1 note { note { " + cake + " } }"),
                  notes("clientAction: UPDATEHOMETILE shouldStartPeriodicSync: true notes { resultSet { result { note { " +
                        note("n-2", "Take the bread out of the oven", "1704060000000000", 2023, 12, 31, 16, 1) +
                        " } } } }"),
                  Advance{1000}}});
  std::string results;
  const char* contents[] = {"Buy birthday candles", "Call the plumber about the sink", "Soccer practice moved to 5",
                            "Return the library books", "Water the tomatoes", "Take out the recycling"};
  for (int i = 1; i <= 6; ++i) {
    results += "result { note { " +
               note("t-" + std::to_string(i), contents[i - 1], std::to_string(1704060000000000 - i * 3600000000LL), 2024,
                    1, i + 1, 9, 30) +
               " } } ";
  }
  ops.push_back({"tabbed notes", {},
                 {notes("uiVersion: ACTIONABLE_STICKY_V1 showOnly: COMMUNAL notes { resultSet { " + results +
                        R"(communalTab { label: "Family" noteId: "t-1" noteId: "t-2" noteId: "t-3" noteId: "t-4" } communalTab { label: "Chores" noteId: "t-5" noteId: "t-6" } } })")}});

  // dockui-places: four restaurants, then the detail page of the second.
  auto place = [&](const std::string& name, std::vector<int> shown) {
    std::string images;
    for (int i : shown) images += "imageItems { image { sourceUrl: \"" + photos[i] + "\" width: 448 height: 250 } } ";
    std::string id = name;
    for (char& c : id) c = c == ' ' ? '-' : c;
    return "name: \"" + name + "\" featureId: \"fid-" + id +
           "\" categoricalType: DINING category: \"Bakery\" priceLevel: \"$$\" distance: \"1.2 km\" rating: 4.5 "
           "numReviews: 1234 address { formattedAddress: \"600 Guerrero St\" } detailedOpeningHours { currentStatus { "
           "rawText: \"Open now\" } } " +
           images;
  };
  const std::string placeList = m.encode(
      "orrindale.api.client_op.ui.ShowLocalPlaceListArgs",
      "answerType: CATEGORICAL items { place { " + place("Tartine Bakery", {0}) + " } } items { place { " +
          place("Arsicault Bakery", {1, 2}) + " } } items { place { " + place("Jane on Larkin", {3}) +
          " } } items { place { " + place("Mister Jiu's", {4}) + " } }",
      {kUi});
  const std::string onePlace = m.encode(
      "orrindale.api.client_op.ui.ShowLocalPlaceArgs",
      place("Arsicault Bakery", {1, 2}) +
          " phoneNumber: \"+1 415-750-9460\" description: \"Croissants baked through the morning.\" "
          "mapLocationImage { sourceUrl: \"" + pictures.url(444, 344, "#81C995") + "\" } streetViewParams { panoThumbnail { "
          "sourceUrl: \"" + pictures.url(210, 344, "#669DF6") + "\" } }",
      {kUi});
  ops.push_back({"places", {},
                 {m.operation("ui.SHOW_LOCAL_PLACE_LIST", "orrindale.api.client_op.ui.ShowLocalPlaceListArgs", placeList),
                  m.operation("ui.SHOW_LOCAL_PLACE", "orrindale.api.client_op.ui.ShowLocalPlaceArgs", onePlace)}});

  // dockui-reminders: all reminders in two tabs.
  const std::string reminders = m.encode("orrindale.api.client_op.ui.RemindersDisplayArgs", R"(dataIntent: DATA_INTENT_FEATURE
      allReminders {
        featureTitle: "Reminders"
        tabs { label: "Upcoming" reminderIds: "r1" reminderIds: "r2" }
        tabs { label: "Repeating" reminderIds: "r2" }
        reminders { reminder { id: "r1" content: "Buy oat milk on the way home" time { description: "Today, 5:00 PM" } }
          actionChips { chipType: CHIP_TYPE_MARK_AS_DONE } }
        reminders { reminder { id: "r2" content: "Put the bins out" recurrence { description: "Every Monday" } }
          actionChips { chipType: CHIP_TYPE_MARK_AS_DONE } }
        createInteractiveElement { clientInput { clientInputName: "create" } } })", {kUi});
  ops.push_back({"reminders", {},
                 {m.operation("ui.REMINDERS_DISPLAY", "orrindale.api.client_op.ui.RemindersDisplayArgs", reminders)}});

  // dockui-shopping-list: four items, one ticked, one just created.
  const std::string shopping = m.encode("orrindale.api.client_op.ui.UiShowListArgs", R"(list { list { name: "Groceries"
      itemList { metadata { id: "1" } content: "Oat milk" state: CHECKED }
      itemList { metadata { id: "2" } content: "Apples" state: UNCHECKED }
      itemList { metadata { id: "3" } content: "Sourdough bread" }
      itemList { metadata { id: "4" operation: OPERATION_CREATED } content: "Coffee beans" } } })", {kUi});
  ops.push_back({"shopping list", {},
                 {m.operation("ui.SHOW_LIST", "orrindale.api.client_op.ui.UiShowListArgs", shopping)}});
  return ops;
}

// Exit statuses of a soak child besides 0.
constexpr int kNotLoaded = 2, kNotStarted = 3, kNoReply = 4, kOtherReply = 5, kBadTap = 6;

// The child's body: one run of the module, `op`'s setup and then its
// repetition `count` times. Every reply must come and be the one the first
// repetition got.
int Soak(const Operation& op, int count, const std::string& deviceRoot) {
  // A thousand answers log a great deal; the child's output goes nowhere.
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  setenv("DEVICE_ROOT", deviceRoot.c_str(), 1);
  // The notes' times are Los Angeles times, as in the device check.
  setenv("TZ", "America/Los_Angeles", 1);
  tzset();
  SimHost host;
  if (!host.load(DOCKUI_MODULE_PATH)) return kNotLoaded;
  if (!host.start()) return kNotStarted;
  std::vector<std::string> replies;
  auto run = [&](const Step& step, size_t index, bool first) -> int {
    if (const auto* send = std::get_if<Send>(&step)) {
      const SimReply reply = host.send(send->bytes);
      if (!reply.received || !reply.present) return kNoReply;
      if (first) {
        replies.resize(std::max(replies.size(), index + 1));
        replies[index] = reply.bytes;
      } else if (reply.bytes != replies[index]) {
        return kOtherReply;
      }
    } else if (const auto* advance = std::get_if<Advance>(&step)) {
      host.advance(advance->millis);
    } else if (const auto* tap = std::get_if<Tap>(&step)) {
      if (!host.tap(tap->x, tap->y)) return kBadTap;
    }
    return 0;
  };
  for (const Step& step : op.setup) {
    if (const auto* send = std::get_if<Send>(&step)) {
      if (!host.send(send->bytes).received) return kNoReply;
    } else if (int failed = run(step, 0, true); failed != 0) {
      return failed;
    }
  }
  for (int i = 0; i < count; ++i) {
    for (size_t s = 0; s < op.repeated.size(); ++s) {
      if (int failed = run(op.repeated[s], s, i == 0); failed != 0) return failed;
    }
  }
  host.stop();
  return 0;
}

class SoakTest : public ::testing::Test {
 protected:
  Pictures pictures_;
  Messages messages_;
  systest::TempDir deviceRoot_{"dockui-soak-root"};
};

TEST_F(SoakTest, EveryCardAndAnswerKeepsItsMemoryFlatOverAThousandRepetitions) {
  SYSTEST_REQUIRE_TOOL("convert");
  const std::vector<Operation> ops = Operations(messages_, pictures_);
  ASSERT_FALSE(::testing::Test::HasFailure()) << "the operations do not encode";
  for (const Operation& op : ops) {
    SCOPED_TRACE(op.name);
    const auto began = std::chrono::steady_clock::now();
    // The deadlines only catch a child that never ends: a run takes seconds
    // in the plain build and several times that under a sanitizer.
    const systest::ChildResult few = systest::RunInChild([&] { return Soak(op, kFew, deviceRoot_.path()); },
                                                         {.deadline = std::chrono::seconds(300)});
    const systest::ChildResult many = systest::RunInChild([&] { return Soak(op, kMany, deviceRoot_.path()); },
                                                          {.deadline = std::chrono::seconds(900)});
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    EXPECT_TRUE(few.ok()) << few.Describe();
    EXPECT_TRUE(many.ok()) << many.Describe();
    if (!few.ok() || !many.ok()) continue;
    const uint64_t growth =
        many.PeakMemoryGrowth() > few.PeakMemoryGrowth() ? many.PeakMemoryGrowth() - few.PeakMemoryGrowth() : 0;
    std::printf("%-20s %4d: %6llu KiB, %4d: %6llu KiB, growth %6llu KiB (%lld ms)\n", op.name.c_str(), kFew,
                static_cast<unsigned long long>(few.PeakMemoryGrowth() >> 10), kMany,
                static_cast<unsigned long long>(many.PeakMemoryGrowth() >> 10),
                static_cast<unsigned long long>(growth >> 10), static_cast<long long>(took.count()));
    EXPECT_LE(growth, kGrowthBound) << kFew << " repetitions: " << few.Describe() << "\n"
                                    << kMany << " repetitions: " << many.Describe();
  }
}

}  // namespace
}  // namespace dockui_tools
