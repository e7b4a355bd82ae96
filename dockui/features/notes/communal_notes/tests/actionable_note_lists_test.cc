// The sticky-note lists and pages, in the tree tester at the display's size
// on the virtual clock, with the view's own card for each note.
#include "dockui/features/notes/communal_notes/actionable_note_pages.h"

#include <gtest/gtest.h>

#include "dockui/features/notes/communal_notes/tests/notes_list_fixture.h"

#include "dockui/features/notes/communal_notes/actionable_styles.h"
#include "dockui/features/notes/communal_notes/empty_tabbed_list.h"
#include "dockui/features/notes/communal_notes/note_list_view.h"
#include "dockui/features/notes/communal_notes/toast.h"
#include "dockui/presenter/widgets.buttons/button_icons.h"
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

// Shared ground for the tests below: it makes tabbed and single models, shows them through a real
// NoteListView and plays swipes, drags and commands. The controller only records its calls, so a
// tap by itself brings no new model; a test that wants one sets it through setModel(), the
// notifier or showView().
class ActionablePagesTest : public testing::NoteListFixture {
 protected:
  // The texts all differ because the finders and gestures pick a note by its text.
  static std::vector<Note> SixNotes() {
    return {MakeListNote("n1", true, "Milk"),    MakeListNote("n2", true, "Eggs"),
            MakeListNote("n3", true, "Bread"),   MakeListNote("n4", true, "Dentist"),
            MakeListNote("n5", true, "Plants"),  MakeListNote("n6", true, "Keys")};
  }
  // Six notes in the tabs "Shopping" (n1 n2 n3) and "Home" (n4 n5 n6).
  static NoteListModel Tabbed(State::State state = State::STATE_LIST) {
    NoteListModel model = Model(SixNotes(), state);
    // Both settings are needed to reach the tabbed page: ChooseNoteListPage() falls back to the
    // plain page without the first and to the single list without the second.
    model.set_isactionableuienabled(true);
    model.set_listtype(NoteListModel::TABBED);
    auto* shopping = model.mutable_notes()->add_communaltab();
    shopping->set_label("Shopping");
    // A tab holds ids only, and the notes themselves stay in the result list, so these ids have to
    // match SixNotes().
    for (const char* id : {"n1", "n2", "n3"}) shopping->add_noteid(id);
    auto* home = model.mutable_notes()->add_communaltab();
    home->set_label("Home");
    for (const char* id : {"n4", "n5", "n6"}) home->add_noteid(id);
    return model;
  }
  // With the default COMMUNAL, the title is "Family Notes" and the count covers every result,
  // personal notes included.
  static NoteListModel Single(std::vector<Note> notes, State::State state,
                              CommunalNotesArgs::ShowOnly showOnly = CommunalNotesArgs::COMMUNAL) {
    NoteListModel model = Model(std::move(notes), state, showOnly);
    model.set_isactionableuienabled(true);
    model.set_listtype(NoteListModel::SINGLE);
    return model;
  }

  // A view connected to the recording controller, shown with `model`.
  void showView(const NoteListModel& model, const presenter::TLTheme* theme = nullptr) {
    show(Make<toolkit::SizedBox>(0.0, 0.0));  // a fresh page, as for a newly pushed view
    // A new view means new keys and a new record of what was shown, so nothing carries over
    // between the rows of a looped test.
    view_ = std::make_shared<NoteListView>();
    notifier_ = view_->createModelNotifier(ferrane::Ref<NoteListModel>(model));
    auto initialized = view_->initFrameworkInternalOnlyDoNotUseOrElse(
        notifier_, client_,
        std::make_shared<ferrane::client::LifecycleNotifier>(ferrane::client::impl::VIEW_LIFECYCLE_STATE_UNKNOWN));
    isolate_.runUntilIdle();
    // ASSERT leaves only showView(), not the calling test, so after a failure here the test goes
    // on without a shown view.
    ASSERT_TRUE(initialized.isCompleted());
    // The builder holds its own reference, because a later showView() replaces view_ while the old
    // tree may still refer to this view.
    auto view = view_;
    showThemed(theme ? *theme : light_,
               Make<toolkit::Builder>([view](toolkit::BuildContext& context) { return view->build(context); }));
  }
  // Sends the model to the view already on screen, so the page states live on; showView() starts
  // afresh instead.
  void setModel(const NoteListModel& model) {
    notifier_->setModel(ferrane::Ref<NoteListModel>(model));
    pumpUntilSettled();
  }
  // The cast is unchecked, so call this only while the actionable single page is shown.
  ActionableNoteListPageState& singlePage() {
    return *static_cast<ActionableNoteListPageState*>(view_->keys().actionablePage->currentState());
  }
  // Gives null when no toast is in the tree, which lets a test assert on it first.
  ToastState* toast() { return dynamic_cast<ToastState*>(view_->keys().toast->currentState()); }
  // The view gives the tabbed page no key, so its state is reached by finding the page by type.
  ActionableTabbedNoteListPageState& tabbedPage() {
    return static_cast<ActionableTabbedNoteListPageState&>(
        static_cast<toolkit::StatefulElement&>(findOne(ByType<ActionableTabbedNoteListPage>())).state());
  }
  // Calls the view directly, in the controller's place. The command only starts the slide; the
  // test has to pump frames to move it.
  void command(bool show) {
    google::protobuf::BoolValue value;
    value.set_value(show);
    view_->toggleToast(callee_, ferrane::Ref<google::protobuf::BoolValue>(value)).detach();
  }
  // An upward swipe of `dy` on the text's note, held still before the lift.
  void swipeUp(const std::string& text, double dy) {
    const toolkit::Offset at = globalRect(ByText(text)).center();
    binding_.dispatchPointerEvent(toolkit::PointerEvent::Down(1, at, isolate_.now()));
    // Ten moves 16 ms apart; y grows downwards, so the offset is negative. With a `dy` of 250,
    // each move climbs 25 pixels.
    for (int i = 1; i <= 10; ++i) {
      isolate_.advance(toolkit::Milliseconds(16));
      binding_.dispatchPointerEvent(toolkit::PointerEvent::Move(1, at + toolkit::Offset(0, -dy * i / 10), {}, isolate_.now()));
    }
    // The pause lets the pointer's speed die away, so that the distance and not a fling decides
    // the outcome.
    isolate_.advance(toolkit::Milliseconds(200));
    binding_.dispatchPointerEvent(toolkit::PointerEvent::Up(1, at + toolkit::Offset(0, -dy), isolate_.now()));
  }
  // A sideways drag, to the right for a positive `dx`: twenty moves over 320 ms, then a hold of
  // 300 ms before the lift. With -1500, each move covers 75 pixels to the left.
  void dragAndHold(const std::string& text, double dx) {
    const toolkit::Offset at = globalRect(ByText(text)).center();
    binding_.dispatchPointerEvent(toolkit::PointerEvent::Down(1, at, isolate_.now()));
    for (int i = 1; i <= 20; ++i) {
      isolate_.advance(toolkit::Milliseconds(16));
      binding_.dispatchPointerEvent(toolkit::PointerEvent::Move(1, at + toolkit::Offset(dx * i / 20, 0), {}, isolate_.now()));
    }
    isolate_.advance(toolkit::Milliseconds(300));
    binding_.dispatchPointerEvent(toolkit::PointerEvent::Up(1, at + toolkit::Offset(dx, 0), isolate_.now()));
  }
  // A removed note can leave its text in the tree, shrunk to nothing, so finding it is not enough:
  // it must also be wider than a pixel. Only the first match is measured.
  bool shown(const std::string& text) {
    auto found = find(ByText(text));
    return !found.empty() && globalRect(*found[0]).width() > 1;
  }

  std::shared_ptr<NoteListView> view_;
  std::shared_ptr<ferrane::client::ModelNotifier<NoteListModel>> notifier_;
  ferrane::CalleeContext callee_;
};

// ---------------------------------------------------------------- the single list

TEST_F(ActionablePagesTest, AnUpwardSwipeDeletesOnlyInDeleteModeAndWithoutAnInteractionId) {
  showView(Single({MakeListNote("n1", true, "Milk"), MakeListNote("n2", true, "Eggs")}, State::STATE_LIST));
  // Kept to show that the card returns to exactly where it was, not just that it is still there.
  const double top = globalRect(ByText("Eggs")).top;
  swipeUp("Eggs", 250);
  pumpUntilSettled();
  EXPECT_EQ(globalRect(ByText("Eggs")).top, top) << "springs back";
  EXPECT_TRUE(controller_->of("OnTapDeleteNote").empty());

  // The same swipe on the same view, now in delete mode, so the state is the only thing that
  // differs from the first half.
  setModel(Single({MakeListNote("n1", true, "Milk"), MakeListNote("n2", true, "Eggs")}, State::STATE_DELETE));
  swipeUp("Eggs", 250);
  pumpUntilSettled();
  // Delivers calls still queued for the controller before its record is read.
  isolate_.runUntilIdle();
  ASSERT_EQ(controller_->of("OnTapDeleteNote").size(), 1u);
  notes_proto::NoteRequest request;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(controller_->of("OnTapDeleteNote")[0], &request));
  EXPECT_EQ(request.note().metadata().id(), "n2");
  // A swipe is no tap and so has no interaction id to send; the icon delete in the next test does
  // send one.
  EXPECT_FALSE(request.has_touchinteractionid());
  // The page took the note out of its own list: no shortened model has been set since the swipe.
  EXPECT_EQ(singlePage().list()->results().size(), 1u);
  EXPECT_FALSE(shown("Eggs"));
}

TEST_F(ActionablePagesTest, AnIconDeleteCarriesTheTapsInteractionIdAndUpdateListPageRemovesTheNote) {
  showView(Single({MakeListNote("n1", true, "Milk"), MakeListNote("n2", true, "Eggs")}, State::STATE_DELETE));
  const auto icons = find(ByVisualElement(kDeleteNoteIconVisualElement));
  // One icon for each note in list order, so icons[0] belongs to Milk.
  ASSERT_EQ(icons.size(), 2u);
  binding_.tap(globalRect(*icons[0]).center());
  pumpUntilSettled();
  isolate_.runUntilIdle();
  ASSERT_EQ(controller_->of("OnTapDeleteNote").size(), 1u);
  notes_proto::NoteRequest request;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(controller_->of("OnTapDeleteNote")[0], &request));
  EXPECT_EQ(request.note().metadata().id(), "n1");
  EXPECT_FALSE(request.touchinteractionid().empty());
  EXPECT_FALSE(shown("Milk"));

  // The detail view deleted a note: the single page animates it out after the wait.
  showView(Single({MakeListNote("n2", true, "Eggs"), MakeListNote("n3", true, "Bread")}, State::STATE_LIST));
  google::protobuf::Int32Value index;
  // The index counts from 0, so 1 means Bread, the second of the two notes.
  index.set_value(1);
  auto done = view_->updateListPage(callee_, ferrane::Ref<google::protobuf::Int32Value>(index));
  // Steps past the 550 ms wait of updateListPage(), after which the removal begins.
  binding_.pump(toolkit::Milliseconds(600));
  isolate_.runUntilIdle();
  // The command completes once the removal has been handed to the page, not when its animation
  // ends, which is why the frames are settled only afterwards.
  EXPECT_TRUE(done.isCompleted());
  pumpUntilSettled();
  EXPECT_FALSE(shown("Bread"));
  EXPECT_EQ(singlePage().list()->results().size(), 1u);
}

TEST_F(ActionablePagesTest, SinglePageTitleAndFooter) {
  // One row for each title and footer. The three flags name the controls that must be there, and
  // the loop also checks that the others are absent.
  struct Case {
    std::string name;
    NoteListModel model;
    std::string title;
    bool create, done, toggle;
  };
  // One family note and two personal ones, so a title shows what was counted: 3 means every result
  // and 2 only the personal notes.
  std::vector<Note> mixed = {MakeListNote("n1", true, "Milk"), MakeListNote("n2", false, "Dentist"),
                             MakeListNote("n3", false, "Gym")};
  NoteListModel withCreate = Single(mixed, State::STATE_LIST);
  // Touching the field is enough to set it: the button appears because the message is present,
  // even with nothing in it.
  withCreate.mutable_createfamilynotebutton();
  NoteListModel withToggle = Single(mixed, State::STATE_LIST, CommunalNotesArgs::ALL);
  // The "all" row lacks just this call and shows no toggle, so the toggle needs the explicit
  // false.
  withToggle.set_hidetoggle(false);
  // In the unknown state the page has the Done button of delete mode but keeps a counted title.
  const std::vector<Case> cases = {
      {"family", Single(mixed, State::STATE_LIST), "Family Notes (3)", false, false, false},
      {"personal", Single(mixed, State::STATE_LIST, CommunalNotesArgs::PRIVATE), "Notes (2)", false, false, false},
      {"all", Single(mixed, State::STATE_LIST, CommunalNotesArgs::ALL), "All Notes (3)", false, false, false},
      {"empty", Single({}, State::STATE_LIST, CommunalNotesArgs::ALL), "All Notes (0)", false, false, false},
      {"create", withCreate, "Family Notes (3)", true, false, false},
      {"toggle", withToggle, "All Notes (3)", false, false, true},
      {"delete", Single(mixed, State::STATE_DELETE), "Delete notes", false, true, false},
      {"unknown", Single(mixed, State::STATE_UNKNOWN), "Notes (3)", false, true, false},
  };
  for (const Case& c : cases) {
    showView(c.model);
    EXPECT_EQ(find(ByText(c.title)).size(), 1u) << c.name;
    EXPECT_EQ(find(ByVisualElement(kCreateButtonVisualElement)).size(), c.create ? 1u : 0u) << c.name;
    EXPECT_EQ(find(ByText("Done")).size(), c.done ? 1u : 0u) << c.name;
    EXPECT_EQ(find(ByText("Show Family Notes")).size(), c.toggle ? 1u : 0u) << c.name;
  }
  showView(withCreate);
  tapAndSettle(ByText("Create"));
  ASSERT_EQ(controller_->of("OnTapCreateNote").size(), 1u);
  // An empty StringValue prints as nothing in text format, so finding the opening quote proves
  // that a non-empty value was sent.
  EXPECT_NE(controller_->of("OnTapCreateNote")[0].find("value: \""), std::string::npos);
}

// The toggle on either page sends whether all notes show now, checked exactly
// then; unlike the other controls it logs no tap.
TEST_F(ActionablePagesTest, TheFamilyNotesToggleSendsWhetherAllNotesShow) {
  struct Case {
    std::string name;
    NoteListModel model;
    bool all;
  };
  // Sets what both page kinds need for the toggle to show, so the rows differ only in page and in
  // which notes are shown.
  const auto toggled = [](NoteListModel model, CommunalNotesArgs::ShowOnly showOnly) {
    model.set_showonly(showOnly);
    model.set_hidetoggle(false);
    return model;
  };
  std::vector<Note> mixed = {MakeListNote("n1", true, "Milk"), MakeListNote("n2", false, "Dentist")};
  const std::vector<Case> cases = {
      {"single, all", toggled(Single(mixed, State::STATE_LIST), CommunalNotesArgs::ALL), true},
      {"single, personal", toggled(Single(mixed, State::STATE_LIST), CommunalNotesArgs::PRIVATE), false},
      {"tabbed, all", toggled(Tabbed(), CommunalNotesArgs::ALL), true},
      {"tabbed, personal", toggled(Tabbed(), CommunalNotesArgs::PRIVATE), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    showView(c.model);
    // Comparing the whole vector also proves that exactly one checkbox is drawn.
    EXPECT_EQ(drawnCheckboxes(), std::vector<bool>{c.all});
    // The rows share one recorder, and the exact comparison below would otherwise see calls from
    // earlier rows.
    controller_->calls.clear();
    taps_->clear();
    tapAndSettle(ByText("Show Family Notes"));
    google::protobuf::BoolValue sent;
    // The expected text comes from the same printer as the request, because a false BoolValue
    // prints as an empty string and would be easy to get wrong by hand.
    sent.set_value(c.all);
    std::string request;
    google::protobuf::TextFormat::PrintToString(sent, &request);
    // The full list is compared, so a second call or a call to another method fails as well.
    EXPECT_EQ(controller_->calls, (std::vector<std::pair<std::string, std::string>>{{"OnTapShowStickyNotes", request}}));
    EXPECT_TRUE(taps_->empty());
  }
}

// ---------------------------------------------------------------- the tabbed list and page

TEST_F(ActionablePagesTest, PendingNotesShrinkAwayAndComeBackAfterAnUndo) {
  showView(Tabbed());
  // Bread is third in its tab, so its left edge moves only as Milk and Eggs give up their width.
  const double breadLeft = globalRect(ByText("Bread")).left;
  NoteListModel pending = Tabbed();
  pending.add_notespendingdelete("n1");
  pending.add_notespendingdelete("n2");
  // Goes round setModel(), which would settle everything at once; here the frames are stepped by
  // hand to check that 250 ms is enough for the change.
  notifier_->setModel(ferrane::Ref<NoteListModel>(pending));
  binding_.pump();
  binding_.pump();
  binding_.pump(toolkit::Milliseconds(250));
  binding_.pump();
  EXPECT_LT(globalRect(ByText("Bread")).left, breadLeft - 500) << "both notes before it have shrunk away";
  EXPECT_FALSE(shown("Milk"));
  // The tab counts its visible notes: three less the two pending ones.
  EXPECT_EQ(find(ByText("Shopping (1)")).size(), 1u);

  // Undone: the next model lists no pending notes.
  notifier_->setModel(ferrane::Ref<NoteListModel>(Tabbed()));
  binding_.pump();
  binding_.pump();
  binding_.pump(toolkit::Milliseconds(250));
  binding_.pump();
  // Compared with the position saved before the deletion, with half a pixel of tolerance as the
  // cards have just been animated.
  EXPECT_NEAR(globalRect(ByText("Bread")).left, breadLeft, 0.5);
  EXPECT_TRUE(shown("Milk"));
  EXPECT_EQ(find(ByText("Shopping (3)")).size(), 1u);
}

TEST_F(ActionablePagesTest, TabsCountVisibleNotesAndAnEmptyTabSaysSo) {
  NoteListModel model = Tabbed();
  // Home loses its notes in both possible ways, two deleted and one pending, so either list must
  // hide a note.
  for (const char* id : {"n4", "n5"}) model.add_deletednotes(id);
  model.add_notespendingdelete("n6");
  showView(model);
  EXPECT_EQ(find(ByText("Shopping (3)")).size(), 1u);
  EXPECT_FALSE(find(ByText("Home")).empty()) << "no count without a visible note";
  EXPECT_TRUE(find(ByText("Home (0)")).empty());
  // Found while Shopping is still selected: the other tab's content is already in the tree before
  // it is opened.
  EXPECT_EQ(find(ByType<EmptyTabbedList>()).size(), 1u);
  tabbedPage().tabController()->setIndex(1);
  pumpUntilSettled();
  EXPECT_EQ(find(ByText("No Family Notes here")).size(), 1u);
  EXPECT_EQ(find(ByVisualElement(kEmptyTabVisualElementType)).size(), 1u);
}

TEST_F(ActionablePagesTest, ThePinnedHeaderHoldsTheTitleAndTheStrip) {
  showView(Tabbed());
  // On the tabbed page the title carries no count; the tabs have their own.
  EXPECT_EQ(find(ByText("Family Notes")).size(), 1u);
  EXPECT_EQ(find(ByVisualElement(kTabStripVisualElement)).size(), 1u);
  // The header's height is the dividing line: the strip has to end above it and the first note has
  // to begin below it.
  EXPECT_LE(globalRect(ByText("Shopping (3)")).bottom, kTabbedHeaderHeight);
  EXPECT_GE(globalRect(ByText("Milk")).top, kTabbedHeaderHeight);
}

TEST_F(ActionablePagesTest, TheSelectedTabIndexPicksTheFirstTabAndIsKeptInRange) {
  struct Case {
    int selected, index;
  };
  // Two tabs allow 0 and 1, so 7 comes down to 1 and -3 goes up to 0.
  for (const Case& c : std::vector<Case>{{1, 1}, {0, 0}, {7, 1}, {-3, 0}}) {
    NoteListModel model = Tabbed();
    model.set_selectedtabindex(c.selected);
    showView(model);
    ASSERT_NE(tabbedPage().tabController(), nullptr);
    EXPECT_EQ(tabbedPage().tabController()->index(), c.index) << c.selected;
  }
  // Without tabs: the header and an empty tab area.
  NoteListModel none = Tabbed();
  none.mutable_notes()->clear_communaltab();
  showView(none);
  // No controller exists without tabs, so code that uses it has to allow for null.
  EXPECT_EQ(tabbedPage().tabController(), nullptr);
  EXPECT_TRUE(find(ByType<TabbedNoteList>()).empty());
  EXPECT_EQ(find(ByText("Family Notes")).size(), 1u);
}

TEST_F(ActionablePagesTest, TabsFromServerInputThatDoNotMatchAreKeptByPosition) {
  NoteListModel model = Tabbed();
  auto* again = model.mutable_notes()->add_communaltab();
  again->set_label("Home");
  again->add_noteid("n9");  // no such note
  again->add_noteid("n1");
  showView(model);
  EXPECT_EQ(tabbedPage().tabController()->length(), 3);
  // The two tabs named Home stay apart, each with its own count. In the added one the unknown n9
  // is not counted, while n1 is, although Shopping lists it too.
  EXPECT_EQ(find(ByText("Home (3)")).size(), 1u);
  EXPECT_EQ(find(ByText("Home (1)")).size(), 1u);
}

TEST_F(ActionablePagesTest, DeleteModeShowsCheckboxesAndTapsGoToTheController) {
  NoteListModel model = Tabbed(State::STATE_DELETE);
  *model.add_notestodelete() = MakeListNote("n2", true, "Eggs");
  showView(model);
  int onScreen = 0;
  // Cards of the other tab can be in the tree as well, so only boxes starting within the first
  // 1280 pixels are counted; each comparison adds 0 or 1.
  for (toolkit::Element* box : find(ByType<presenter::TLCheckbox>())) onScreen += globalRect(*box).left < 1280;
  EXPECT_EQ(onScreen, 3);
  // Each card draws its checkbox's picture; only the selected Eggs is checked.
  EXPECT_EQ(drawnCheckboxes(), (std::vector<bool>{false, true, false}));
  tapAndSettle(ByText("Bread"));
  ASSERT_EQ(controller_->of("OnTabbedNoteTap").size(), 1u);
  // The tap is only reported here. Selecting the note is left to the controller, which would
  // answer with a new model.
  EXPECT_NE(controller_->of("OnTabbedNoteTap")[0].find("id: \"n3\""), std::string::npos);
  EXPECT_EQ(taps_->back(), kNoteListCardVisualElement);

  // The footer counts the selection and sends it in its order.
  EXPECT_EQ(find(ByText("1 selected")).size(), 1u);
  tapAndSettle(ByText("Delete"));
  ASSERT_EQ(controller_->of("OnTapDeleteNotes").size(), 1u);
  notes_proto::BatchDeleteNotesRequest batch;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(controller_->of("OnTapDeleteNotes")[0], &batch));
  // The batch is the model's selection, so it holds Eggs and not the Bread just tapped, as no new
  // model has arrived.
  ASSERT_EQ(batch.notes_size(), 1);
  EXPECT_EQ(batch.notes(0).metadata().id(), "n2");
  EXPECT_FALSE(batch.touchinteractionid().empty());
  tapAndSettle(ByText("Cancel"));
  EXPECT_EQ(controller_->of("OnTapCancelDeleteMode").size(), 1u);
  // Cancel is logged by the button and once more by its callback.
  EXPECT_EQ(std::count(taps_->begin(), taps_->end(), kCancelDeleteButtonVisualElement), 2);
}

TEST_F(ActionablePagesTest, TheDeleteFooterNeedsNotesAndSendsAnEmptySelectionToo) {
  showView(Tabbed(State::STATE_DELETE));
  // Nothing is selected, so the footer leaves the count out instead of showing a zero.
  EXPECT_TRUE(find(ByText("0 selected")).empty());
  tapAndSettle(ByText("Delete"));
  ASSERT_EQ(controller_->of("OnTapDeleteNotes").size(), 1u);
  notes_proto::BatchDeleteNotesRequest batch;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(controller_->of("OnTapDeleteNotes")[0], &batch));
  // Delete is not disabled by an empty selection, so a receiver has to accept a batch without
  // notes.
  EXPECT_EQ(batch.notes_size(), 0);

  // Delete mode without notes: the show-notes footer.
  NoteListModel empty = Tabbed(State::STATE_DELETE);
  // The tabs keep their ids, but these no longer match any note; the footer changes even though
  // the state is still delete.
  empty.mutable_notes()->clear_result();
  showView(empty);
  EXPECT_TRUE(find(ByText("Delete")).empty());
  EXPECT_EQ(find(ByText("Delete Notes")).size(), 1u);

  NoteListModel withCreate = Tabbed();
  showView(withCreate);
  EXPECT_TRUE(find(ByText("Create")).empty());
  // As on the single page, the presence of an empty button message brings up the Create button.
  withCreate.mutable_createfamilynotebutton();
  showView(withCreate);
  EXPECT_EQ(find(ByText("Create")).size(), 1u);
  tapAndSettle(ByText("Delete Notes"));
  EXPECT_EQ(controller_->of("OnTapDeleteMode").size(), 1u);
}

TEST_F(ActionablePagesTest, TheBannerShowsOnlyWithAMessageAtTheLargestSizeThatFits) {
  NoteListModel model = Tabbed();
  // The flag alone must not bring up the banner, since it has no message yet. The last part of
  // this check does the reverse, with the message kept and the flag cleared.
  model.set_displaydeprecationbanner(true);
  showView(model);
  EXPECT_TRUE(find(ByText("Got it")).empty());
  model.set_bannermessage("Notes are moving to the reminders.");
  showView(model);
  EXPECT_EQ(find(ByText("Got it")).size(), 1u);
  tapAndSettle(ByText("Got it"));
  EXPECT_EQ(controller_->of("OnDeprecationBannerAck").size(), 1u);
  model.set_displaydeprecationbanner(false);
  showView(model);
  EXPECT_TRUE(find(ByText("Got it")).empty());

  const std::string line = "Notes are moving";
  // Measures the text at size 24 on one line, with a limit far too wide to wrap it. Stating the
  // later widths as multiples of this keeps the checks independent of the font's exact metrics.
  const double oneLine24 = [&] {
    toolkit::TextLayout layout(line, actionable_styles::DeprecationBanner::style().merge({.fontSize = 24}));
    layout.layout(0, 10000);
    return layout.size().width;
  }();
  EXPECT_EQ(BannerTextSize(line, 1000), 24);
  // Six times the text needs three lines at 24 in under three of its widths.
  std::string longer;
  for (int i = 0; i < 6; ++i) longer += line + " ";
  // A width of 2.9 texts holds two whole copies but not three, so six copies cannot fit on two
  // lines at 24 and the size has to drop.
  const double size = BannerTextSize(longer, oneLine24 * 2.9);
  EXPECT_LT(size, 24);
  EXPECT_GE(size, 19);
  // Eighteen copies in the width of a single one: far too much text, so the result stops at the
  // lower limit of 19 and shrinks no further.
  EXPECT_EQ(BannerTextSize(longer + longer + longer, oneLine24), 19);
}

TEST_F(ActionablePagesTest, TheToastSlidesOnCommandAndTakesNoTapsWhenHidden) {
  NoteListModel model = Tabbed();
  model.add_notespendingdelete("n1");
  model.add_notespendingdelete("n2");
  showView(model);
  ASSERT_NE(toast(), nullptr);
  // The hidden toast stays in the tree, so its button can be found and tapped at its place; the
  // tap must not reach the controller.
  tapAt(ByText("Undo"));
  isolate_.runUntilIdle();
  EXPECT_TRUE(controller_->of("OnUndoDeleteTap").empty());

  command(true);
  binding_.pump();
  // The first 250 ms must stop partway, and 260 ms more must finish, so the slide has to take
  // longer than 250 ms and at most about 510 ms.
  binding_.pump(toolkit::Milliseconds(250));
  EXPECT_GT(toast()->value(), 0);
  EXPECT_LT(toast()->value(), 1);
  binding_.pump(toolkit::Milliseconds(260));
  EXPECT_EQ(toast()->value(), 1);
  // The toast takes its number from the model's pending notes, which are n1 and n2.
  EXPECT_EQ(find(ByText("2 deleted")).size(), 1u);
  tapAndSettle(ByText("Undo"));
  EXPECT_EQ(controller_->of("OnUndoDeleteTap").size(), 1u);
  EXPECT_EQ(taps_->back(), kUndoVisualElement);

  command(false);
  pumpUntilSettled();
  EXPECT_EQ(toast()->value(), 0);
  tapAt(ByText("Undo"));
  isolate_.runUntilIdle();
  // Still the one call from the visible toast, so this tap on the hidden one added nothing.
  EXPECT_EQ(controller_->of("OnUndoDeleteTap").size(), 1u);
}

TEST_F(ActionablePagesTest, AnOverscrollPastTheLastNoteMovesToTheNextTabButNotPastTheLast) {
  showView(Tabbed());
  // Leftwards far beyond the three notes of Shopping; the hold before the lift leaves the
  // overscroll distance to decide the move.
  dragAndHold("Milk", -1500);
  pumpUntilSettled();
  EXPECT_EQ(tabbedPage().tabController()->index(), 1);
  // Home is the last tab, so the same drag springs back and the index stays at 1.
  dragAndHold("Dentist", -1500);
  pumpUntilSettled();
  EXPECT_EQ(tabbedPage().tabController()->index(), 1);
  // The way back works alike: a drag to the right past the first note of Home returns to Shopping.
  dragAndHold("Dentist", 1500);
  pumpUntilSettled();
  EXPECT_EQ(tabbedPage().tabController()->index(), 0);
}

TEST_F(ActionablePagesTest, ActionablePagesMatchTheirGoldens) {
  // Three pages in two themes make six images, told apart by the theme's name at the end.
  for (const auto& [theme, name] :
       std::vector<std::pair<presenter::TLTheme, std::string>>{{light_, "light"}, {dark_, "dark"}}) {
    // One family and one personal note, so a single image covers both looks of a card.
    NoteListModel single = Single({MakeListNote("n1", true, "Pick up the cake for grandma's birthday"),
                                   MakeListNote("n2", false, "Call the dentist about Tuesday")},
                                  State::STATE_LIST);
    single.mutable_createfamilynotebutton();
    showView(single, &theme);
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "note_list_actionable_single_" + name, 2));
    NoteListModel tabbed = Tabbed();
    tabbed.set_displaydeprecationbanner(true);
    tabbed.set_bannermessage("Family notes will soon live in the reminders.");
    showView(tabbed, &theme);
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "note_list_actionable_tabbed_" + name, 2));
    // With Eggs selected, the image holds checked and unchecked boxes together with the footer's
    // count.
    NoteListModel deleting = Tabbed(State::STATE_DELETE);
    *deleting.add_notestodelete() = MakeListNote("n2", true, "Eggs");
    showView(deleting, &theme);
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "note_list_actionable_delete_" + name, 2));
  }
}

}  // namespace
}  // namespace dockui::features::notes::communal_notes
