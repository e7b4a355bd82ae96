// The sticky-note card and detail page, in the tree tester at the display's
// size, in one fixed zone (set by the test's environment).
#include <gtest/gtest.h>

#include "dockui/features/notes/communal_notes/tests/notes_page_fixture.h"

#include "dockui/features/notes/communal_notes/actionable_note_card.h"
#include "dockui/features/notes/communal_notes/actionable_note_detail_page.h"
#include "dockui/features/notes/communal_notes/actionable_styles.h"
#include "dockui/features/notes/communal_notes/note_detail_page.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::notes::communal_notes {
namespace {

using orrindale::api::core_types::productivity::CommunalNoteProperties;
using orrindale::api::core_types::productivity::Note;
using testing::ControllerCall;
using testing::Local;
using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
using ListModel = notes_proto::NoteListModel;
using DetailModel = notes_proto::NoteDetailModel;
namespace styles = actionable_styles;

// A calendar date and time of day with no zone, copied field by field into the note's target time.
// Months count from 1, so 3 is March.
struct Target {
  int year, month, day, hour, minute;
};

// The defaults describe a family note last updated two days ago, with no target time, whose time
// can be changed. Tests override single fields with designated initializers, which must follow
// declaration order, so moving a field here breaks the rows that name several.
struct NoteSpec {
  bool family = true;
  // Subtracted from the fixture's Now to get the update time. The default of 48 hours is what the
  // detail page reads as "2d ago" and the card's label as "2 days ago".
  std::chrono::seconds age = std::chrono::hours(48);
  std::optional<Target> target{};
  bool offersTime = true;  // touchActions.changeTime with a client input
  std::string content = "Buy milk";
};

// Builds the note for a spec. Its id is always "note-1", which the controller tests expect back in
// the recorded calls.
Note MakeNote(const NoteSpec& spec) {
  Note note;
  note.mutable_metadata()->set_id("note-1");
  // The field holds microseconds since the epoch. With the default age the stamp falls
  // 172,800,000,000 microseconds before Now.
  note.mutable_metadata()->set_lastupdatetimemicros(
      std::chrono::duration_cast<std::chrono::microseconds>((testing::NotesPageTest::Now() - spec.age).time_since_epoch())
          .count());
  note.mutable_metadata()->mutable_privatemetadata()->mutable_communalprops()->set_visibility(
      spec.family ? CommunalNoteProperties::COMMUNAL : CommunalNoteProperties::PRIVATE);
  note.set_content(spec.content);
  // Without a target the understanding message is never touched, so the note has no target time at
  // all rather than one of zeros.
  if (spec.target) {
    auto* dt = note.mutable_understanding()->mutable_targetdatetime();
    dt->mutable_date()->set_year(spec.target->year);
    dt->mutable_date()->set_month(spec.target->month);
    dt->mutable_date()->set_day(spec.target->day);
    dt->mutable_timeofday()->set_hour(spec.target->hour);
    dt->mutable_timeofday()->set_minute(spec.target->minute);
  }
  // Calling the mutable accessors is enough to make the nested messages present, even though no
  // field inside them is set.
  if (spec.offersTime) note.mutable_touchactions()->mutable_changetime()->mutable_clientinput();
  return note;
}

// Now is Tuesday 2026-03-10 09:15.
const Target kTomorrowEvening{2026, 3, 11, 17, 0};
// 25 hours and 15 minutes before Now, so a family note with this target is overdue.
const Target kYesterdayMorning{2026, 3, 9, 8, 0};

// Adds builders that hand the fixture's list and detail clients to the widgets, so that taps end
// up in controllers_->calls.
class ActionableNotePagesTest : public testing::NotesPageTest {
 protected:
  // The Center lets the card keep its own size instead of filling the display, which the width and
  // height checks depend on.
  ComponentRef card(const Note& note, ListModel::ListType type = ListModel::SINGLE, bool deleteMode = false) {
    return Make<toolkit::Center>(Make<ActionableNoteCard>(note, listClient_, type, deleteMode));
  }
  // Overwrites the controller in the arguments, so callers leave that field out and set only what
  // their case is about.
  ComponentRef page(ActionableNoteDetailPage::Args args) {
    args.controller = detailClient_;
    return Make<ActionableNoteDetailPage>(std::move(args));
  }
  toolkit::Color pixel(int x, int y) { return binding_.renderImage().pixel(x, y); }
};

// Each row states which parts a card has, and the loop checks both that those parts are there and
// that the others are not.
TEST_F(ActionableNotePagesTest, CardsShowTheirVariantsParts) {
  // An empty optional means the part must be absent, not that it goes unchecked.
  struct Case {
    std::string name;
    NoteSpec spec;
    bool deleteMode;
    std::optional<std::string> timeLine;
    std::optional<std::string> tag;
    std::optional<std::string> footer;
    int contentLines;
  };
  // Delete mode removes the footer, and the content limit grows by two lines: from 5 to 7 for the
  // family note that offers a time, and from 3 to 5 for the overdue one.
  const std::vector<Case> cases = {
      {"family offering a time", {}, false, std::nullopt, std::nullopt, "Set a time", 5},
      {"family without a time action", {.offersTime = false}, false, std::nullopt, std::nullopt, std::nullopt, 5},
      {"time action without input", {.offersTime = false}, false, std::nullopt, std::nullopt, std::nullopt, 5},
      {"new with a time", {.age = std::chrono::hours(2), .target = kTomorrowEvening}, false,
       "Tomorrow, 5\u202fPM", "NEW", std::nullopt, 5},
      {"overdue", {.target = kYesterdayMorning}, false, "Yesterday, 8\u202fAM", "OVERDUE", "Delete", 3},
      {"overdue in delete mode", {.target = kYesterdayMorning}, true, "Yesterday, 8\u202fAM", "OVERDUE",
       std::nullopt, 5},
      {"family in delete mode", {}, true, std::nullopt, std::nullopt, std::nullopt, 7},
      // A personal note's target time does not count: no time line, no
      // "Set a time", never overdue.
      {"personal with a past time", {.family = false, .target = kYesterdayMorning}, false, std::nullopt,
       std::nullopt, std::nullopt, 5},
      {"new personal", {.family = false, .age = std::chrono::hours(1)}, false, std::nullopt, "NEW", std::nullopt, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Note note = MakeNote(c.spec);
    // NoteSpec can't express a time action that lacks its client input, so this row is picked out
    // by name. Renaming the row would turn it into a copy of the one before it. The expected
    // result is no "Set a time" footer.
    if (c.name == "time action without input") note.mutable_touchactions()->mutable_changetime();
    showThemed(light_, card(note, ListModel::SINGLE, c.deleteMode));
    // Fetches the mounted card to ask for its line limit directly, since the limit can't be read
    // from the short default text.
    const ActionableNoteCard& component =
        static_cast<const ActionableNoteCard&>(find(ByType<ActionableNoteCard>()).at(0)->component());
    EXPECT_EQ(component._maxLinesForNoteContents(), c.contentLines);
    const toolkit::Rect bounds = globalRect(ByType<ActionableNoteCard>());
    EXPECT_EQ(bounds.width(), ActionableNoteCard::kWidth);
    EXPECT_EQ(bounds.height(), ActionableNoteCard::kHeight);
    // Looks for the time line's element as well as its text, so a row without a time line fails
    // whatever wording might appear.
    EXPECT_EQ(hasType(kCardTimeLineVisualElement), c.timeLine.has_value());
    if (c.timeLine) {
      EXPECT_TRUE(shows(*c.timeLine));
    }
    // Comparing an empty optional with a string gives false, so an untagged row expects both tags
    // to be missing, and a "NEW" row also proves that "OVERDUE" is missing.
    for (const char* tag : {"NEW", "OVERDUE"}) EXPECT_EQ(shows(tag), c.tag == tag) << tag;
    for (const char* footer : {"Set a time", "Delete"}) EXPECT_EQ(shows(footer), c.footer == footer) << footer;
    // The visual elements must agree with the footer text, so that a footer can't appear under the
    // wrong element.
    EXPECT_EQ(hasType(kCardDeleteVisualElement), c.footer == "Delete");
    EXPECT_EQ(hasType(kCardAddTimeVisualElement), c.footer == "Set a time");
    EXPECT_TRUE(shows(note.content()));
  }
}

// A far-future due date shows its own year, in the time line and in its
// spoken label: past 2116 (half the system clock's nanoseconds), past 2262
// (their end), and past 32767 (where a calendar year of std::chrono wraps;
// 67562 would wrap onto 2026 and read "Today"). None is overdue.
TEST_F(ActionableNotePagesTest, FarFutureDueDatesShowTheirOwnYear) {
  // The labels count whole years of 365 days from Now. The last date is 23,936,531 full days away,
  // which divided by 365 gives 65579, although the calendar years differ by only 65536.
  struct Case {
    Target due;
    std::string timeLine;
    std::string label;
  } cases[] = {
      {{2117, 1, 1, 9, 0}, "Fri, Jan 1, 2117, 9\u202fAM", "in 90 years"},
      {{2262, 12, 31, 9, 0}, "Wed, Dec 31, 2262, 9\u202fAM", "in 236 years"},
      {{2300, 1, 1, 9, 0}, "Mon, Jan 1, 2300, 9\u202fAM", "in 273 years"},
      {{67562, 3, 10, 9, 0}, "Sat, Mar 10, 67562, 9\u202fAM", "in 65579 years"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeLine);
    showThemed(light_, card(MakeNote({.target = c.due})));
    EXPECT_TRUE(shows(c.timeLine));
    EXPECT_FALSE(shows("OVERDUE"));
    // The card reads as one node: the time line's label, the text and the age.
    const toolkit::SemanticsNode tree = toolkit::BuildSemanticsTree(binding_.renderView());
    // The spoken label replaces the displayed date, as in "in 90 years" followed by the text and
    // the age on their own lines. Exactly one match shows that the parts were merged into a single
    // node.
    EXPECT_EQ(tree.findByLabel(c.label + "\nBuy milk\n2 days ago").size(), 1u) << tree.toString();
  }
}

// MakeNote always stamps an update time, so it has to be cleared afterwards.
TEST_F(ActionableNotePagesTest, ANoteWithoutUpdateTimeIsNeverNew) {
  Note note = MakeNote({});
  note.mutable_metadata()->clear_lastupdatetimemicros();
  showThemed(light_, card(note));
  EXPECT_FALSE(shows("NEW"));
}

// The same "Delete" footer calls a different method in a single list than in a tabbed one, and
// only the single list's call carries an interaction id.
TEST_F(ActionableNotePagesTest, CardFootersCallTheListControllerByListType) {
  struct Case {
    NoteSpec spec;
    ListModel::ListType type;
    std::string footer;
    std::string method;
    bool carriesInteractionId;
  };
  const std::vector<Case> cases = {
      {{.target = kYesterdayMorning}, ListModel::SINGLE, "Delete", "OnTapDeleteNote", true},
      {{.target = kYesterdayMorning}, ListModel::TABBED, "Delete", "OnTapDeleteNoteListView", false},
      {{}, ListModel::TABBED, "Set a time", "OnTapAddTimeToNote", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    // The recorder outlives each row, so without clearing it the second row would find two calls
    // and fail the count.
    controllers_->calls.clear();
    showThemed(light_, card(MakeNote(c.spec), c.type));
    tapAt(ByText(c.footer));
    pumpUntilSettled();
    ASSERT_EQ(controllers_->calls.size(), 1u);
    EXPECT_EQ(controllers_->calls[0].method, c.method);
    EXPECT_EQ(controllers_->calls[0].noteId, "note-1");
    // The id itself isn't compared, only whether there is one.
    EXPECT_EQ(controllers_->calls[0].interactionId.empty(), !c.carriesInteractionId);
  }
}

// The two placeholders choose the form: both set gives the create form, one set replaces that part
// of the note while the other part keeps the note's own text, and none set gives the plain or
// dismiss view.
TEST_F(ActionableNotePagesTest, DetailFormsShowTheirParts) {
  struct Case {
    std::string name;
    NoteSpec spec;
    // Placeholders passed to the page, not the note's own text. An empty string means that part
    // isn't being edited.
    std::string heading, content;
    bool dismiss;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
  };
  // The content differs from the default and from every placeholder, so a match shows which source
  // the text came from.
  const NoteSpec timed{.target = kTomorrowEvening, .content = "Dentist"};
  // The create form shows "New Family Note" where its heading placeholder might be expected, and
  // nothing of the note's content. The personal row has a target time, yet neither the time nor a
  // button to change it may show.
  const std::vector<Case> cases = {
      {"create", timed, "Say a title", "Say the note", false, {"New Family Note", "Say the note"},
       {"Say a title", "Dentist", "Change title", "Delete Note", "Tomorrow, 5\u202fPM", "2d ago"}},
      {"edit the heading", timed, "Say a title", "", false, {"Say a title", "Dentist", "2d ago"},
       {"Tomorrow, 5\u202fPM", "Change title", "Dismiss"}},
      {"edit the content", timed, "", "Say the note", false, {"Tomorrow, 5\u202fPM", "Say the note", "2d ago"},
       {"Dentist", "Change title"}},
      {"view a timed note", timed, "", "", false,
       {"Tomorrow, 5\u202fPM", "Dentist", "2d ago", "Change title", "Change time", "Delete Note"},
       {"Add a time", "Dismiss"}},
      {"view an untimed note", {.content = "Dentist"}, "", "", false, {"Add a time", "Change title", "Delete Note"},
       {"Change time"}},
      {"view a personal note", {.family = false, .target = kTomorrowEvening, .content = "Dentist"}, "", "", false,
       {"Change title", "Delete Note"}, {"Add a time", "Change time", "Tomorrow, 5\u202fPM"}},
      {"dismiss an overdue note", {.target = kYesterdayMorning, .content = "Dentist"}, "", "", true,
       {"Dismiss", "Dentist"}, {"Change title", "Change time", "Delete Note"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the row named "create" gets the create state, so its name matters here and again in the
    // element check below.
    showThemed(light_, page({.note = MakeNote(c.spec),
                             .noteState = c.name == "create" ? DetailModel::STATE_CREATE : DetailModel::STATE_VIEW,
                             .headingPlaceholder = c.heading,
                             .contentPlaceholder = c.content,
                             .isDismissView = c.dismiss}));
    for (const std::string& text : c.shown) EXPECT_TRUE(shows(text)) << text;
    for (const std::string& text : c.hidden) EXPECT_FALSE(shows(text)) << text;
    EXPECT_TRUE(hasType(c.name == "create" ? kCreateNoteVisualElement : kNoteDetailVisualElement));
    // The key must be found exactly once in every form, whichever visual element wraps it.
    EXPECT_EQ(find(toolkit::testing::ByKey(toolkit::MakeValueKey(std::string(kNoteDetailPageKey)))).size(), 1u);
  }
}

// An age of 30 seconds reads "Now" and one of five minutes reads "5m ago". With no stamp the line
// must disappear, not fall back to "Now".
TEST_F(ActionableNotePagesTest, TheLastUpdateLineReadsNowForAMinuteAndNeedsAnUpdateTime) {
  showThemed(light_, page({.note = MakeNote({.age = std::chrono::seconds(30)})}));
  EXPECT_TRUE(shows("Now"));
  showThemed(light_, page({.note = MakeNote({.age = std::chrono::minutes(5)})}));
  EXPECT_TRUE(shows("5m ago"));
  Note unstamped = MakeNote({});
  unstamped.mutable_metadata()->clear_lastupdatetimemicros();
  showThemed(light_, page({.note = unstamped}));
  EXPECT_FALSE(shows("Now"));
  // Proves the page was really built, since the checks for absent text would also pass on an empty
  // screen.
  EXPECT_TRUE(find(ByText("Buy milk")).size() == 1u);
  // Only the content remains in the note block: no text with "ago".
  for (toolkit::Element* element : find(ByType<toolkit::Text>())) {
    // Searches for the bare word so that an age in any unit is caught, not just one particular
    // wording.
    EXPECT_EQ(static_cast<const toolkit::Text&>(element->component()).text().find("ago"), std::string::npos);
  }
}

// An empty header text falls back to "Family Note", while any other text is used as it is.
TEST_F(ActionableNotePagesTest, APhotoHeaderIsCaptionedWithItsTextOrFamilyNote) {
  for (const auto& [text, caption] : std::vector<std::pair<std::string, std::string>>{
           {"", "Family Note"}, {"Grandma's birthday", "Grandma's birthday"}}) {
    Note note = MakeNote({});
    auto* header = note.mutable_decoration()->mutable_header();
    // A loopback address keeps the test off outside servers. Only the caption is checked, not the
    // picture.
    header->set_imageuri("http://127.0.0.1:1/photo.png");
    header->set_headertext(text);
    showThemed(light_, page({.note = note}));
    EXPECT_TRUE(shows(caption)) << caption;
  }
}

// The calls of both pages gather in one list that isn't cleared in between, so the order of the
// taps fixes the indexes checked at the end.
TEST_F(ActionableNotePagesTest, DetailButtonsCallTheDetailController) {
  showThemed(light_, page({.note = MakeNote({.target = kTomorrowEvening})}));
  // The three buttons are tapped on one page, so each must still be showing after the tap before
  // it has settled.
  for (const char* label : {"Change title", "Change time", "Delete Note"}) {
    tapAt(ByText(label));
    pumpUntilSettled();
  }
  showThemed(light_, page({.note = MakeNote({}), .isDismissView = true}));
  tapAt(ByText("Dismiss"));
  pumpUntilSettled();
  // Must stop the test on a wrong count, because the lines below index the list up to 3.
  ASSERT_EQ(controllers_->calls.size(), 4u);
  EXPECT_EQ(controllers_->calls[0].method, "EditNote");
  EXPECT_EQ(controllers_->calls[1].method, "ChangeNoteTime");
  EXPECT_EQ(controllers_->calls[2].method, "DeleteNote");
  // Compared as a whole, so dismissing must also pass an empty interaction id, unlike the other
  // three buttons.
  EXPECT_EQ(controllers_->calls[3], (ControllerCall{"DismissNote", "note-1", ""}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(controllers_->calls[i].noteId, "note-1");
    EXPECT_FALSE(controllers_->calls[i].interactionId.empty()) << controllers_->calls[i];
  }
  // Changing the title and changing the time must be told apart by their ids, so one shared id
  // would fail.
  EXPECT_NE(controllers_->calls[0].interactionId, controllers_->calls[1].interactionId);
}

// The overdue colour appears only when an overdue note is simply viewed. Dismissing it or creating
// it brings back the ordinary background, in both themes.
TEST_F(ActionableNotePagesTest, DetailBackgroundsFollowTheColourRule) {
  struct Case {
    std::string name;
    NoteSpec spec;
    bool dismiss;
    // Passed on by filling both placeholders. The note state is left alone, so the colour has to
    // follow from the placeholders.
    bool creating;
    styles::ColorPair expected;
  };
  const std::vector<Case> cases = {
      {"family", {}, false, false, styles::Background::color},
      {"overdue", {.target = kYesterdayMorning}, false, false, styles::Background::overdueColor},
      {"overdue dismiss view", {.target = kYesterdayMorning}, true, false, styles::Background::color},
      {"overdue being created", {.target = kYesterdayMorning}, false, true, styles::Background::color},
  };
  for (const auto& [theme, themeName] : std::vector<std::pair<presenter::TLTheme, std::string>>{{light_, "light"},
                                                                                              {dark_, "dark"}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + " " + themeName);
      showThemed(theme, page({.note = MakeNote(c.spec),
                              .headingPlaceholder = c.creating ? "Title" : "",
                              .contentPlaceholder = c.creating ? "Note" : "",
                              .isDismissView = c.dismiss}));
      // Samples a point near the top right corner, which must stay bare background. Anything drawn
      // there would break the comparison.
      EXPECT_EQ(pixel(1270, 10), c.expected.extractFrom(theme));
    }
  }
}

// Goes through NoteDetailView instead of building the page directly, to check that the model's
// flag selects the page and that a model change swaps it in place.
TEST_F(ActionableNotePagesTest, TheDetailViewShowsTheActionablePageWhenTheModelAsks) {
  auto view = std::make_shared<NoteDetailView>();
  DetailModel model;
  *model.mutable_note() = MakeNote({.target = kTomorrowEvening});
  model.set_notestate(DetailModel::STATE_VIEW);
  auto notifier = view->createModelNotifier(ferrane::Ref<DetailModel>(model));
  // Initialization completes asynchronously, so the isolate has to run until idle before the view
  // can be built.
  auto initialized = view->initFrameworkInternalOnlyDoNotUseOrElse(
      notifier, detailClient_,
      std::make_shared<ferrane::client::LifecycleNotifier>(ferrane::client::impl::VIEW_LIFECYCLE_STATE_UNKNOWN));
  isolate_.runUntilIdle();
  ASSERT_TRUE(initialized.isCompleted());
  // The lambda holds its own shared pointer to the view, and builds from it again whenever the
  // tree is rebuilt.
  showThemed(light_, Make<toolkit::Builder>([view](toolkit::BuildContext& context) { return view->build(context); }));
  EXPECT_TRUE(find(ByType<ActionableNoteDetailPage>()).empty());
  EXPECT_EQ(find(ByType<NoteDetailPage>()).size(), 1u);

  // Both flags are set on the local model first and take effect only when the notifier receives
  // it. Nothing calls showThemed again, so the new page must come from the notification alone.
  model.set_isactionableuienabled(true);
  model.set_isdismissview(true);
  notifier->setModel(ferrane::Ref<DetailModel>(model));
  pumpUntilSettled();
  ASSERT_EQ(find(ByType<ActionableNoteDetailPage>()).size(), 1u);
  EXPECT_TRUE(find(ByType<NoteDetailPage>()).empty());
  // The dismiss button and the time line show that the flag and the note both reached the new
  // page, not just that its type is right.
  EXPECT_TRUE(shows("Dismiss"));
  EXPECT_TRUE(shows("Tomorrow, 5\u202fPM"));
}

// Compares six images, three for each theme, with the theme's name ending each golden's name, as
// in "actionable_cards_light".
TEST_F(ActionableNotePagesTest, CardsAndPagesMatchTheirGoldens) {
  // The four notes cover a family note offering a time, a new personal note, an overdue note and a
  // new note with a time, so one picture holds each kind of footer and tag.
  const Note family = MakeNote({.content = "Pick up the cake for grandma's birthday on Saturday"});
  const Note personal = MakeNote({.family = false, .age = std::chrono::hours(1), .content = "Call the dentist"});
  const Note overdue = MakeNote({.target = kYesterdayMorning, .content = "Water the plants in the garden"});
  const Note fresh = MakeNote({.age = std::chrono::minutes(20), .target = kTomorrowEvening,
                               .content = "Soccer practice, bring the orange slices"});
  for (const auto& [theme, name] : std::vector<std::pair<presenter::TLTheme, std::string>>{{light_, "light"},
                                                                                          {dark_, "dark"}}) {
    // The cards sit on the feature's gradient for the theme, so the image also covers how they
    // look against it.
    showThemed(theme, toolkit::Container::Make(
                          {.alignment = toolkit::Alignment::Center(),
                           .decoration = toolkit::BoxDecoration{.gradient = styles::Feature::gradient(theme)},
                           .child = toolkit::Row::Make(
                               {.mainAxisAlignment = toolkit::MainAxisAlignment::kCenter,
                                .children = {Make<ActionableNoteCard>(family, listClient_, ListModel::SINGLE, false),
                                             Make<ActionableNoteCard>(personal, listClient_, ListModel::SINGLE, false),
                                             Make<ActionableNoteCard>(overdue, listClient_, ListModel::SINGLE, false),
                                             Make<ActionableNoteCard>(fresh, listClient_, ListModel::SINGLE, false)}})}));
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "actionable_cards_" + name, 2));
    showThemed(theme, page({.note = fresh}));
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "actionable_detail_" + name, 2));
    // The overdue page gets its own image because its background colour differs from that of the
    // page before it.
    showThemed(theme, page({.note = overdue}));
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "actionable_detail_overdue_" + name, 2));
  }
}

}  // namespace
}  // namespace dockui::features::notes::communal_notes
