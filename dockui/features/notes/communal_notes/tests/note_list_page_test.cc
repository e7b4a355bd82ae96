// The note list view and the plain note list page, in the tree tester at the
// display's size on the virtual clock.
#include "dockui/features/notes/communal_notes/note_list_page.h"

#include <gtest/gtest.h>

#include "dockui/features/notes/communal_notes/tests/notes_list_fixture.h"

#include "dockui/features/notes/communal_notes/note_card.h"
#include "dockui/features/notes/communal_notes/note_list_items.h"
#include "dockui/features/notes/communal_notes/note_list_view.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/painting/testing/image_testing.h"

namespace dockui::features::notes::communal_notes {
namespace {

using testing::CommunalNotesArgs;
using testing::MakeListNote;
using testing::Note;
using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
using State = NoteListModel;

// The tests come in by two ways. showPage() puts the page alone on screen, for titles, footers and
// taps; showView() connects a whole view, for new models and for commands such as updateListPage.
// The recorded calls and taps last for the whole test, so a test that shows several pages clears
// them or counts over all of them.
class NoteListPageTest : public testing::NoteListFixture {
 protected:
  // The page takes the notes and the whole model as separate arguments. A null theme means light_.
  // Since pageKey_ is the same each time, the page's state can live on through a rebuild, which
  // the test of the title after a local removal depends on.
  void showPage(const NoteListModel& model, const presenter::TLTheme* theme = nullptr) {
    auto ref = ferrane::Ref<NoteListModel>(model);
    showThemed(theme ? *theme : light_, Make<NoteListPage>(model.notes(), client_, ref, pageKey_));
  }
  // Usable only once a page with pageKey_ is on screen. After showView() use plainList() instead,
  // because the view's page has its own key.
  NoteListPageState& page() { return *static_cast<NoteListPageState*>(pageKey_->currentState()); }

  // A view connected to the recording controller, shown with `model`.
  void showView(const NoteListModel& model) {
    view_ = std::make_shared<NoteListView>();
    notifier_ = view_->createModelNotifier(ferrane::Ref<NoteListModel>(model));
    // The view must be connected to its notifier and client before build() is called on it, so the
    // isolate runs until idle and completion is asserted first.
    auto initialized = view_->initFrameworkInternalOnlyDoNotUseOrElse(
        notifier_, client_,
        std::make_shared<ferrane::client::LifecycleNotifier>(ferrane::client::impl::VIEW_LIFECYCLE_STATE_UNKNOWN));
    isolate_.runUntilIdle();
    ASSERT_TRUE(initialized.isCompleted());
    // The builder captures its own shared pointer and not the fixture, so an earlier builder keeps
    // its own view when a second showView() replaces view_.
    auto view = view_;
    showThemed(light_, Make<toolkit::Builder>([view](toolkit::BuildContext& context) { return view->build(context); }));
  }
  // The cast holds only while the view shows its plain page, that is, for a model without the
  // actionable look.
  NoteListState& plainList() {
    return *static_cast<NoteListPageState*>(view_->keys().plainPage->currentState())->list();
  }

  // Two family notes and one personal one, so the family, personal and full views each have a
  // different count: 2, 1 and 3.
  static std::vector<Note> ThreeNotes() {
    return {MakeListNote("n1", true, "Milk"), MakeListNote("n2", true, "Eggs"), MakeListNote("n3", false, "Dentist")};
  }

  std::shared_ptr<const toolkit::GlobalKey> pageKey_ = toolkit::testing::Key("page");
  std::shared_ptr<NoteListView> view_;
  std::shared_ptr<ferrane::client::ModelNotifier<NoteListModel>> notifier_;
  ferrane::CalleeContext callee_;
};

TEST_F(NoteListPageTest, TitlesNameTheViewAndCountItsNotes) {
  struct Case {
    State::State state;
    CommunalNotesArgs::ShowOnly showOnly;
    int family, personal;
    std::string title;
  };
  // The count follows the filter, not the length of the list: one family note in the personal view
  // gives "Personal Notes (0)". An UNKNOWN filter gets the family title. Delete mode shows no
  // count, and an unknown state drops the kind but still counts the filtered notes, here one of
  // two.
  const std::vector<Case> cases = {
      {State::STATE_LIST, CommunalNotesArgs::COMMUNAL, 3, 0, "Family Notes (3)"},
      {State::STATE_LIST, CommunalNotesArgs::UNKNOWN, 0, 0, "Family Notes (0)"},
      {State::STATE_LIST, CommunalNotesArgs::PRIVATE, 2, 2, "Personal Notes (2)"},
      {State::STATE_LIST, CommunalNotesArgs::PRIVATE, 1, 0, "Personal Notes (0)"},
      {State::STATE_LIST, CommunalNotesArgs::ALL, 1, 2, "All Notes (3)"},
      {State::STATE_LIST, CommunalNotesArgs::ALL, 0, 0, "All Notes (0)"},
      {State::STATE_DELETE, CommunalNotesArgs::ALL, 1, 1, "Delete notes"},
      {State::STATE_UNKNOWN, CommunalNotesArgs::PRIVATE, 1, 1, "Notes (1)"},
  };
  for (const Case& c : cases) {
    std::vector<Note> notes;
    for (int i = 0; i < c.family; ++i) notes.push_back(MakeListNote("f" + std::to_string(i), true, "F"));
    for (int i = 0; i < c.personal; ++i) notes.push_back(MakeListNote("p" + std::to_string(i), false, "P"));
    showPage(Model(notes, c.state, c.showOnly));
    EXPECT_EQ(find(ByText(c.title)).size(), 1u) << c.title;
  }
}

TEST_F(NoteListPageTest, FootersFollowTheStateAndTheCount) {
  struct Case {
    std::string name;
    NoteListModel model;
    bool deleteNotes, done, toggle;
  };
  // Model() leaves the toggle hidden, as the "hidden toggle" case shows, so the cases that want it
  // must clear the flag themselves.
  NoteListModel withToggle = Model(ThreeNotes(), State::STATE_LIST, CommunalNotesArgs::PRIVATE);
  withToggle.set_hidetoggle(false);
  NoteListModel familyWithToggle = Model(ThreeNotes(), State::STATE_LIST, CommunalNotesArgs::COMMUNAL);
  familyWithToggle.set_hidetoggle(false);
  // "Delete Notes" needs a note that the filter lets through: with one family note in the personal
  // view it is absent. A cleared flag is not enough for the toggle either, since the family view
  // never shows it. A state other than STATE_LIST gets "Done".
  const std::vector<Case> cases = {
      {"list", Model(ThreeNotes(), State::STATE_LIST), true, false, false},
      {"empty list", Model({}, State::STATE_LIST), false, false, false},
      {"personal view without personal notes",
       Model({MakeListNote("n1", true, "Milk")}, State::STATE_LIST, CommunalNotesArgs::PRIVATE), false, false, false},
      {"hidden toggle", Model(ThreeNotes(), State::STATE_LIST, CommunalNotesArgs::ALL), true, false, false},
      {"toggle", withToggle, true, false, true},
      {"no toggle in the family view", familyWithToggle, true, false, false},
      {"delete mode", Model(ThreeNotes(), State::STATE_DELETE), false, true, false},
      {"unknown state", Model(ThreeNotes(), State::STATE_UNKNOWN), false, true, false},
  };
  for (const Case& c : cases) {
    showPage(c.model);
    EXPECT_EQ(find(ByText("Delete Notes")).size(), c.deleteNotes ? 1u : 0u) << c.name;
    // Text and visual element are checked as a pair, so a button that is drawn but carries the
    // wrong element for logging fails too.
    EXPECT_EQ(find(ByVisualElement(kDeleteModeButtonVisualElement)).size(), c.deleteNotes ? 1u : 0u) << c.name;
    EXPECT_EQ(find(ByText("Done")).size(), c.done ? 1u : 0u) << c.name;
    EXPECT_EQ(find(ByVisualElement(kDoneButtonVisualElement)).size(), c.done ? 1u : 0u) << c.name;
    EXPECT_EQ(find(ByText("Show Family Notes")).size(), c.toggle ? 1u : 0u) << c.name;
  }
}

TEST_F(NoteListPageTest, FooterButtonsCallTheController) {
  NoteListModel all = Model(ThreeNotes(), State::STATE_LIST, CommunalNotesArgs::ALL);
  all.set_hidetoggle(false);
  showPage(all);
  // The toggle draws its checkbox's picture, checked while every note shows.
  EXPECT_EQ(drawnCheckboxes(), std::vector<bool>{true});
  // The calls are read by position below, so the order of these three taps matters.
  tapAndSettle(ByText("Show Family Notes"));
  tapAndSettle(ByText("Delete Notes"));
  showPage(Model(ThreeNotes(), State::STATE_DELETE));
  tapAndSettle(ByText("Done"));

  ASSERT_EQ(controller_->calls.size(), 3u);
  // All notes were showing, so the tap asks for personal notes only, which is sent as true.
  EXPECT_EQ(controller_->calls[0], std::make_pair(std::string("OnTapShowStickyNotes"), std::string("value: true\n")));
  EXPECT_EQ(controller_->calls[1].first, "OnTapDeleteMode");
  ASSERT_EQ(controller_->calls[2].first, "OnTapCancel");
  // The request is parsed instead of compared as text because its touch id is not known in
  // advance; it only has to be there. The three notes on the page travel back with it.
  notes_proto::NotesResultsetRequest cancel;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(controller_->calls[2].second, &cancel));
  EXPECT_EQ(cancel.notes().result_size(), 3);
  EXPECT_FALSE(cancel.touchinteractionid().empty());
  // "Delete Notes" and "Done" log their taps on their own elements; the toggle logs nothing.
  EXPECT_EQ(*taps_, (std::vector<int>{kDeleteModeButtonVisualElement, kDoneButtonVisualElement}));
}

TEST_F(NoteListPageTest, ACardTapOpensTheNoteOnlyOutsideDeleteMode) {
  showPage(Model(ThreeNotes(), State::STATE_LIST));
  tapAndSettle(ByText("Eggs"));
  // The value is the note's position counted from zero: "Eggs" is second, so 1.
  EXPECT_EQ(controller_->of("OnTap"), std::vector<std::string>{"value: 1\n"});
  EXPECT_EQ(*taps_, std::vector<int>{kNoteListCardVisualElement});

  // The recorders outlive the page, so the first half's call and tap have to go before the second
  // half can expect none.
  controller_->calls.clear();
  taps_->clear();
  showPage(Model(ThreeNotes(), State::STATE_DELETE));
  tapAndSettle(ByText("Eggs"));
  // In delete mode a tap on the card is neither sent nor logged; only the delete icon reacts.
  EXPECT_TRUE(controller_->calls.empty());
  EXPECT_TRUE(taps_->empty());
}

TEST_F(NoteListPageTest, DeleteIconsShowOnlyInDeleteMode) {
  showPage(Model(ThreeNotes(), State::STATE_LIST));
  EXPECT_TRUE(find(ByVisualElement(kDeleteNoteIconVisualElement)).empty());
  showPage(Model(ThreeNotes(), State::STATE_DELETE));
  EXPECT_EQ(find(ByVisualElement(kDeleteNoteIconVisualElement)).size(), 3u);
}

TEST_F(NoteListPageTest, AnIconDeleteTakesTheNoteAwayBeforeTheNextModel) {
  showPage(Model(ThreeNotes(), State::STATE_DELETE));
  // Measured before the delete so that the closing of the gap can be checked at the end.
  const double dentistLeft = globalRect(ByText("Dentist")).left;
  const auto icons = find(ByVisualElement(kDeleteNoteIconVisualElement));
  ASSERT_EQ(icons.size(), 3u);
  const toolkit::Rect eggsIcon = globalRect(*icons[1]);
  // One tap and one pump instead of tapAndSettle(), so that the list can be checked before the
  // animation has run out.
  binding_.tap(eggsIcon.center());
  binding_.pump();
  isolate_.runUntilIdle();
  ASSERT_EQ(controller_->of("OnTapDeleteNote").size(), 1u);
  notes_proto::NoteRequest request;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(controller_->of("OnTapDeleteNote")[0], &request));
  EXPECT_EQ(request.note().metadata().id(), "n2");
  EXPECT_FALSE(request.touchinteractionid().empty());
  EXPECT_EQ(taps_->back(), kDeleteNoteIconVisualElement);

  // No new model has come: the note has left and its place has closed.
  EXPECT_EQ(page().list()->results().size(), 2u);
  pumpUntilSettled();
  EXPECT_TRUE(find(ByText("Eggs")).empty());
  // "Dentist" goes from third place to second. The 300 is a loose lower bound for one place, not
  // the exact step.
  EXPECT_LT(globalRect(ByText("Dentist")).left, dentistLeft - 300);
}

// A note removed from the page, then a rebuild with the same model (a theme
// switch): the title counts the notes the page still holds.
TEST_F(NoteListPageTest, TheTitleCountsTheNotesLeftAfterALocalRemovalAcrossARebuild) {
  // One Ref serves both builds, so the second brings no new model and the page has no reason to
  // take its notes afresh.
  const ferrane::Ref<NoteListModel> model(Model(ThreeNotes(), State::STATE_LIST));
  showThemed(light_, Make<NoteListPage>(model->notes(), client_, model, pageKey_));
  EXPECT_EQ(find(ByText("Family Notes (3)")).size(), 1u);
  page().refresh(1);
  pumpUntilSettled();
  showThemed(dark_, Make<NoteListPage>(model->notes(), client_, model, pageKey_));
  EXPECT_EQ(page().list()->results().size(), 2u);
  // model->notes() still has three entries here. The title has to count the page's own list, or it
  // would jump back to 3 on a theme switch.
  EXPECT_EQ(find(ByText("Family Notes (2)")).size(), 1u);
  EXPECT_TRUE(find(ByText("Family Notes (3)")).empty());
}

TEST_F(NoteListPageTest, ARemovalOutsideTheListIsLoggedAndChangesNothing) {
  std::vector<std::string> severe;
  // The listener writes into the local vector by reference, so it must be removed before the test
  // ends.
  const uint64_t listener = toolkit::Logger::addListener([&severe](const toolkit::LogRecord& record) {
    if (record.level == toolkit::Level::kSevere && record.loggerName == kNoteListPageLogger) {
      severe.push_back(record.message);
    }
  });
  showPage(Model(ThreeNotes(), State::STATE_LIST));
  // Three notes have positions 0 to 2, so 3 is the first one past the end and -1 the first one
  // before the start. Each is logged once and leaves the list as it was.
  page().refresh(3);
  page().refresh(-1);
  pumpUntilSettled();
  toolkit::Logger::removeListener(listener);
  EXPECT_EQ(severe, (std::vector<std::string>{"Attempted to remove note 3 from notes of length 3",
                                             "Attempted to remove note -1 from notes of length 3"}));
  EXPECT_EQ(page().list()->results().size(), 3u);
  EXPECT_EQ(find(ByText("Dentist")).size(), 1u);
}

TEST_F(NoteListPageTest, ThePersonalViewFoldsFamilyNotesAwayWithinACrossFade) {
  std::vector<Note> notes = {MakeListNote("n1", true, "Milk"), MakeListNote("n2", false, "Dentist")};
  showView(Model(notes, State::STATE_LIST, CommunalNotesArgs::ALL));
  const double before = globalRect(ByText("Dentist")).left;
  EXPECT_EQ(find(ByText("All Notes (2)")).size(), 1u);

  // The same notes again with only the filter changed, so any movement comes from the filter.
  notifier_->setModel(ferrane::Ref<NoteListModel>(Model(notes, State::STATE_LIST, CommunalNotesArgs::PRIVATE)));
  binding_.pump();  // the new model's frame starts the cross-fade
  binding_.pump();  // its first tick
  // Half of the 250 ms cross-fade. The strict comparisons below need a position between start and
  // end, so a jump at either end of the fade would fail.
  binding_.pump(toolkit::Milliseconds(125));
  const double midway = globalRect(ByText("Dentist")).left;
  binding_.pump(toolkit::Milliseconds(125));
  binding_.pump();
  const double after = globalRect(ByText("Dentist")).left;
  EXPECT_LT(midway, before);
  EXPECT_GT(midway, after);
  // "Dentist" moves by exactly one card and one gap, so the hidden note takes up no room at all.
  EXPECT_NEAR(before - after, NoteCard::kWidth + NoteCard::kGap, 0.5) << "the family note has folded to nothing";
  EXPECT_EQ(find(ByText("Personal Notes (1)")).size(), 1u);
  // The list keeps its positions.
  EXPECT_EQ(plainList().results().size(), 2u);
}

TEST_F(NoteListPageTest, UpdateListPageFadesTheNoteOutAfterItsWait) {
  showView(Model(ThreeNotes(), State::STATE_LIST));
  google::protobuf::Int32Value index;
  index.set_value(1);
  auto done = view_->updateListPage(callee_, ferrane::Ref<google::protobuf::Int32Value>(index));
  // The wait ends between 540 and 560 ms: the call is still open and the list whole at the first
  // mark, and both have changed at the second.
  binding_.pump(toolkit::Milliseconds(540));
  EXPECT_FALSE(done.isCompleted());
  EXPECT_EQ(plainList().results().size(), 3u);
  binding_.pump(toolkit::Milliseconds(20));
  isolate_.runUntilIdle();
  EXPECT_TRUE(done.isCompleted());
  EXPECT_EQ(plainList().results().size(), 2u);
  // The note is still leaving: it is gone only once the 500 ms have passed.
  binding_.pump();
  binding_.pump(toolkit::Milliseconds(100));
  // Its position now belongs to the next note: a tap on the leaving note opens nothing.
  tapAt(ByText("Eggs"));
  isolate_.runUntilIdle();
  EXPECT_TRUE(controller_->of("OnTap").empty());
  // 400 ms into the 500 ms fade the card is still there; the next 150 ms take it past the end.
  binding_.pump(toolkit::Milliseconds(300));
  EXPECT_EQ(find(ByText("Eggs")).size(), 1u);
  binding_.pump(toolkit::Milliseconds(150));
  binding_.pump();
  EXPECT_TRUE(find(ByText("Eggs")).empty());
  EXPECT_EQ(find(ByText("Dentist")).size(), 1u);
}

TEST_F(NoteListPageTest, CommandsForTheOtherListKindDoNothing) {
  NoteListModel tabbed = Model(ThreeNotes(), State::STATE_LIST);
  // The model lacks the actionable look, so the plain page is shown even for a tabbed list and
  // plainList() stays valid.
  tabbed.set_listtype(NoteListModel::TABBED);
  showView(tabbed);
  google::protobuf::Int32Value index;
  index.set_value(0);
  // Index 0 is a valid position, so only the list type stops "Milk" from being removed.
  auto done = view_->updateListPage(callee_, ferrane::Ref<google::protobuf::Int32Value>(index));
  EXPECT_TRUE(done.isCompleted());
  // No toast is shown: nothing to slide.
  google::protobuf::BoolValue show;
  show.set_value(true);
  EXPECT_TRUE(view_->toggleToast(callee_, ferrane::Ref<google::protobuf::BoolValue>(show)).isCompleted());
  // Two seconds is far longer than the wait and the fade of a real removal, so a late one would
  // show up here.
  binding_.pump(toolkit::Seconds(2));
  pumpUntilSettled();
  EXPECT_EQ(plainList().results().size(), 3u);
  EXPECT_EQ(find(ByText("Milk")).size(), 1u);

  // A single list has no toast to toggle.
  showView(Model(ThreeNotes(), State::STATE_LIST));
  EXPECT_TRUE(view_->toggleToast(callee_, ferrane::Ref<google::protobuf::BoolValue>(show)).isCompleted());
  pumpUntilSettled();
  EXPECT_EQ(find(ByText("Milk")).size(), 1u);
}

TEST_F(NoteListPageTest, TheViewPicksThePageByLookAndListType) {
  struct Case {
    bool actionable;
    NoteListModel::ListType listType;
    NoteListPageKind kind;
  };
  // Without the actionable look the list type does not matter. With it, only TABBED gives the
  // tabbed page, and an UNKNOWN type is handled as a single list.
  for (const Case& c : std::vector<Case>{{false, NoteListModel::TABBED, NoteListPageKind::kPlain},
                                         {false, NoteListModel::SINGLE, NoteListPageKind::kPlain},
                                         {true, NoteListModel::TABBED, NoteListPageKind::kActionableTabbed},
                                         {true, NoteListModel::SINGLE, NoteListPageKind::kActionableSingle},
                                         {true, NoteListModel::UNKNOWN, NoteListPageKind::kActionableSingle}}) {
    NoteListModel model;
    model.set_isactionableuienabled(c.actionable);
    model.set_listtype(c.listType);
    EXPECT_EQ(ChooseNoteListPage(model), c.kind) << c.actionable << " " << c.listType;
  }
}

TEST_F(NoteListPageTest, PlainPagesMatchTheirGoldens) {
  std::vector<Note> notes = {MakeListNote("n1", true, "Pick up the cake for grandma's birthday on Saturday",
                                          std::chrono::hours(2)),
                             MakeListNote("n2", false, "Call the dentist about Tuesday", std::chrono::hours(30)),
                             MakeListNote("n3", true, "Water the plants", std::chrono::hours(50))};
  // Each theme gives two pictures, list and delete mode, four in all. The name becomes the end of
  // the golden's file name, such as note_list_plain_delete_dark, so renaming an entry means
  // renaming its images.
  for (const auto& [theme, name] :
       std::vector<std::pair<presenter::TLTheme, std::string>>{{light_, "light"}, {dark_, "dark"}}) {
    // The pointer to the loop's theme stays valid because the vector lives until the loop ends.
    showPage(Model(notes, State::STATE_LIST, CommunalNotesArgs::ALL), &theme);
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "note_list_plain_" + name, 2));
    showPage(Model(notes, State::STATE_DELETE, CommunalNotesArgs::ALL), &theme);
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "note_list_plain_delete_" + name, 2));
  }
}

}  // namespace
}  // namespace dockui::features::notes::communal_notes
