// The plain note card and the plain detail page, in the tree tester at the
// display's size, in one fixed zone (set by the test's environment).
#include <gtest/gtest.h>

#include "dockui/features/notes/communal_notes/tests/notes_page_fixture.h"

#include "dockui/features/notes/communal_notes/note_card.h"
#include "dockui/features/notes/communal_notes/note_detail_page.h"
#include "dockui/features/notes/communal_notes/note_texts.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.buttons/tl_action_button.h"
#include "dockui/presenter/utils/utils.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace dockui::features::notes::communal_notes {
namespace {

using orrindale::api::core_types::productivity::CommunalNoteProperties;
using orrindale::api::core_types::productivity::Note;
using presenter::TLTheme;
using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
NoteTime FixtureNow() { return testing::NotesPageTest::Now(); }

// Builds a note whose age is counted back from the fixture's clock, so an age of 5 minutes reads
// "5m ago" in the titles. The id is the same for all notes, and no touch actions are set, so tests
// that want buttons must add them.
Note MakePlainNote(bool family, std::chrono::minutes age, std::string author, std::string content) {
  Note note;
  note.mutable_metadata()->set_id("note-1");
  // The field holds microseconds since the epoch, so the time point is converted explicitly; hours
  // passed as the age become minutes at the call.
  note.mutable_metadata()->set_lastupdatetimemicros(
      std::chrono::duration_cast<std::chrono::microseconds>((FixtureNow() - age).time_since_epoch()).count());
  auto* props = note.mutable_metadata()->mutable_privatemetadata()->mutable_communalprops();
  props->set_visibility(family ? CommunalNoteProperties::COMMUNAL : CommunalNoteProperties::PRIVATE);
  props->set_username(std::move(author));
  note.set_content(std::move(content));
  return note;
}

class NotePagesTest : public testing::NotesPageTest {
 protected:
  // Binds the page to the fixture's detail client; the button test reads the resulting calls from
  // controllers_.
  ComponentRef page(const Note& note, notes_proto::NoteDetailModel::State state) {
    return Make<NoteDetailPage>(note, detailClient_, state);
  }
};

TEST_F(NotePagesTest, OnlyRecentFamilyNotesAreNew) {
  struct Case {
    bool family;
    std::chrono::minutes age;
    bool isNew;
  };
  // The ages of 23 and 25 hours enclose the point where a family note stops being new. The
  // personal note is only an hour old, so its missing label can come only from its visibility.
  for (const Case& c : std::vector<Case>{{true, std::chrono::hours(23), true},
                                         {true, std::chrono::hours(25), false},
                                         {false, std::chrono::hours(1), false}}) {
    showThemed(light_, Make<NoteCard>(MakePlainNote(c.family, c.age, "Ann", "Milk")));
    EXPECT_EQ(find(ByText("NEW")).size(), c.isNew ? 1u : 0u) << c.family << " " << c.age.count();
  }
}

TEST_F(NotePagesTest, CardTitlesNameTheAuthorOfFamilyNotesOnly) {
  struct Case {
    bool family;
    std::string author;
    std::string title;
  };
  // Without an author the separator goes too, leaving "5m ago". A personal note shows "Note" even
  // though its author is set to Ann.
  for (const Case& c : std::vector<Case>{{true, "Ann", "Ann · 5m ago"},
                                         {true, "", "5m ago"},
                                         {false, "Ann", "Note · 5m ago"}}) {
    showThemed(light_, Make<NoteCard>(MakePlainNote(c.family, std::chrono::minutes(5), c.author, "Milk")));
    EXPECT_EQ(find(ByText(c.title)).size(), 1u) << c.title;
  }
}

TEST_F(NotePagesTest, DetailTitlesJoinOnlyTheirNonEmptyParts) {
  struct Case {
    bool family;
    std::string author;
    notes_proto::NoteDetailModel::State state;
    std::string title;
    int veType;
  };
  // The parts are author, age and kind of note. STATE_CREATE leaves out the age, so a personal
  // note without an author keeps just "Personal Note". The expected element type follows the state
  // and not the visibility: both create rows share one number, and the view and input rows share
  // the other.
  const std::vector<Case> cases = {
      {true, "Ann", notes_proto::NoteDetailModel::STATE_VIEW, "Ann · 5m ago · Family Note", 85562},
      {true, "", notes_proto::NoteDetailModel::STATE_CLIENT_INPUT, "5m ago · Family Note", 85562},
      {false, "", notes_proto::NoteDetailModel::STATE_CREATE, "Personal Note", 85561},
      {true, "Ann", notes_proto::NoteDetailModel::STATE_CREATE, "Ann · Family Note", 85561},
  };
  for (const Case& c : cases) {
    showThemed(light_, page(MakePlainNote(c.family, std::chrono::minutes(5), c.author, "Milk"), c.state));
    EXPECT_EQ(find(ByText(c.title)).size(), 1u) << c.title;
    EXPECT_TRUE(hasType(c.veType)) << c.title;
    EXPECT_EQ(find(toolkit::testing::ByKey(toolkit::MakeValueKey(std::string(kNoteDetailPageKey)))).size(), 1u);
  }
}

// The buttons depend on which touch actions the note carries. The first page has neither action
// and the second has both, with the same state and content otherwise.
TEST_F(NotePagesTest, ButtonsFollowTheNotesTouchActions) {
  Note bare = MakePlainNote(true, std::chrono::minutes(5), "Ann", "Milk");
  showThemed(light_, page(bare, notes_proto::NoteDetailModel::STATE_VIEW));
  EXPECT_TRUE(find(ByType<presenter::TLActionButton>()).empty());
  EXPECT_TRUE(hasType(kEditNoteVisualElement)) << "the edit element stays without its button";
  EXPECT_FALSE(hasType(kDeleteNoteVisualElement));

  Note actionable = bare;
  // Calling the mutable accessor is enough: it marks the action as present even though the message
  // stays empty.
  actionable.mutable_touchactions()->mutable_editnote();
  actionable.mutable_touchactions()->mutable_deletenote();
  showThemed(light_, page(actionable, notes_proto::NoteDetailModel::STATE_VIEW));
  EXPECT_EQ(find(ByType<presenter::TLActionButton>()).size(), 2u);
  // Each tap is settled before the next, so the calls are recorded in the order of the taps and
  // can be checked by index.
  tapAt(ByText("Edit Note"));
  pumpUntilSettled();
  tapAt(ByText("Delete Note"));
  pumpUntilSettled();
  const auto& calls = controllers_->calls;
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].method, "EditNote");
  EXPECT_EQ(calls[1].method, "DeleteNote");
  for (const auto& call : calls) {
    EXPECT_EQ(call.noteId, "note-1") << call;
    EXPECT_FALSE(call.interactionId.empty()) << call;
  }
  // Two taps on the same note must be distinguishable, so an interaction id may not be reused or
  // derived from the note id alone.
  EXPECT_NE(calls[0].interactionId, calls[1].interactionId);
}

// Takes the view through its life in order: create the notifier, initialize with it, let the
// isolate finish, build, and then replace the model.
TEST_F(NotePagesTest, TheDetailViewShowsThePageOfEachModel) {
  auto view = std::make_shared<NoteDetailView>();
  notes_proto::NoteDetailModel model;
  *model.mutable_note() = MakePlainNote(true, std::chrono::minutes(5), "Ann", "Milk");
  model.set_notestate(notes_proto::NoteDetailModel::STATE_VIEW);
  auto notifier = view->createModelNotifier(ferrane::Ref<notes_proto::NoteDetailModel>(model));
  auto initialized = view->initFrameworkInternalOnlyDoNotUseOrElse(
      notifier, detailClient_, std::make_shared<ferrane::client::LifecycleNotifier>(ferrane::client::impl::VIEW_LIFECYCLE_STATE_UNKNOWN));
  // Initialization returns a future, and its completion is checked before the view is built.
  isolate_.runUntilIdle();
  ASSERT_TRUE(initialized.isCompleted());
  // The builder captures the shared pointer by value, so the view lives at least as long as the
  // widget that builds it.
  showThemed(light_, Make<toolkit::Builder>([view](toolkit::BuildContext& context) { return view->build(context); }));
  EXPECT_EQ(find(ByText("Milk")).size(), 1u);
  EXPECT_TRUE(hasType(kNoteDetailVisualElement));

  // A new model (a note being created) is shown as it comes.
  model.mutable_note()->set_content("Eggs");
  model.set_notestate(notes_proto::NoteDetailModel::STATE_CREATE);
  // showThemed is not called again: the tree already on screen has to rebuild because of the
  // notifier alone.
  notifier->setModel(ferrane::Ref<notes_proto::NoteDetailModel>(model));
  pumpUntilSettled();
  EXPECT_EQ(find(ByText("Milk")).size(), 0u);
  EXPECT_EQ(find(ByText("Eggs")).size(), 1u);
  // The age is gone from the title although the note still has its update time, because the state
  // is now STATE_CREATE.
  EXPECT_EQ(find(ByText("Ann · Family Note")).size(), 1u);
  EXPECT_TRUE(hasType(kCreateNoteVisualElement));
}

// Compares three pictures in each of two themes, six in all. The theme name completes the golden's
// name, as in "note_detail_family_light".
TEST_F(NotePagesTest, PagesAndCardsMatchTheirGoldens) {
  Note family =
      MakePlainNote(true, std::chrono::minutes(5), "Ann", "Pick up the cake for grandma's birthday on Saturday");
  family.mutable_touchactions()->mutable_editnote();
  family.mutable_touchactions()->mutable_deletenote();
  // Differs from the family note in visibility, age, author and touch actions, so the two detail
  // pictures cover different titles and one of them has no buttons.
  const Note personal = MakePlainNote(false, std::chrono::hours(30), "", "Call the dentist about Tuesday");
  for (const auto& [theme, name] : std::vector<std::pair<TLTheme, std::string>>{{light_, "light"}, {dark_, "dark"}}) {
    showThemed(theme, page(family, notes_proto::NoteDetailModel::STATE_VIEW));
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "note_detail_family_" + name, 2));
    showThemed(theme, page(personal, notes_proto::NoteDetailModel::STATE_CLIENT_INPUT));
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "note_detail_personal_" + name, 2));
    // Cards are shown here without a page around them, so the container supplies the padding and a
    // background chosen by theme. The family card is two hours old and within the range of new
    // notes, while the personal one is not, so one picture covers both looks.
    showThemed(theme, toolkit::Container::Make(
                          {.padding = toolkit::EdgeInsets::All(40),
                           .color = theme.themeIndex() == 0 ? toolkit::Color(0xFFF1F3F4) : toolkit::Color(0xFF202124),
                           .child = toolkit::Row::Make(
                               {.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                .children = {Make<NoteCard>(
                                                 MakePlainNote(true, std::chrono::hours(2), "Ann", family.content())),
                                             Make<NoteCard>(personal)}})}));
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "note_cards_" + name, 2));
  }
}

}  // namespace
}  // namespace dockui::features::notes::communal_notes
