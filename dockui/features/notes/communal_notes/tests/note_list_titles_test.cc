/*
 * Checks the functions that choose the note list's titles, count the notes of a page and decide
 * whether a note still belongs in a tab. The title functions take plain arguments and a
 * CommunalNotesLocalizations, while the count and the tab check read a NoteListModel filled by
 * hand. No view, controller or isolate takes part.
 */
#include "dockui/features/notes/communal_notes/note_list_titles.h"

#include <gtest/gtest.h>

namespace dockui::features::notes::communal_notes {
namespace {

using orrindale::api::core_types::productivity::CommunalNotesArgs;

TEST(NoteListTitles, FollowTheStateAndTheShownNotes) {
  struct Case {
    NoteListModel::State state;
    NoteShowOnly showOnly;
    int count;
    const char* plain;
    const char* actionable;
  };
  // In these rows the two titles differ only for PRIVATE in the list state: with 2 notes the plain
  // one reads "Personal Notes (2)" and the actionable one "Notes (2)". The delete state drops both
  // the filter and the count, and UNKNOWN as a filter reads like COMMUNAL.
  const Case cases[] = {
      {NoteListModel::STATE_LIST, CommunalNotesArgs::COMMUNAL, 3, "Family Notes (3)", "Family Notes (3)"},
      {NoteListModel::STATE_LIST, CommunalNotesArgs::UNKNOWN, 0, "Family Notes (0)", "Family Notes (0)"},
      {NoteListModel::STATE_LIST, CommunalNotesArgs::PRIVATE, 2, "Personal Notes (2)", "Notes (2)"},
      {NoteListModel::STATE_LIST, CommunalNotesArgs::PRIVATE, 0, "Personal Notes (0)", "Notes (0)"},
      {NoteListModel::STATE_LIST, CommunalNotesArgs::ALL, 0, "All Notes (0)", "All Notes (0)"},
      {NoteListModel::STATE_LIST, CommunalNotesArgs::ALL, 12, "All Notes (12)", "All Notes (12)"},
      {NoteListModel::STATE_DELETE, CommunalNotesArgs::ALL, 4, "Delete notes", "Delete notes"},
      {NoteListModel::STATE_DELETE, CommunalNotesArgs::PRIVATE, 0, "Delete notes", "Delete notes"},
      {NoteListModel::STATE_UNKNOWN, CommunalNotesArgs::COMMUNAL, 5, "Notes (5)", "Notes (5)"},
  };
  const CommunalNotesLocalizations texts("en");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(PlainListTitle(c.state, c.showOnly, c.count, texts), c.plain);
    EXPECT_EQ(ActionableListTitle(c.state, c.showOnly, c.count, texts), c.actionable);
  }
}

TEST(NoteListTitles, ThePersonalViewCountsOnlyPersonalNotes) {
  using Visibility = orrindale::api::core_types::productivity::CommunalNoteProperties;
  NoteListModel model;
  // One PRIVATE note and one without a visibility give the 2 expected for PRIVATE, so an unset
  // visibility counts as personal.
  for (auto visibility : {Visibility::COMMUNAL, Visibility::PRIVATE, Visibility::VISIBILITY_NOT_SET,
                          Visibility::COMMUNAL}) {
    model.mutable_notes()->add_result()->mutable_note()->mutable_metadata()->mutable_privatemetadata()
        ->mutable_communalprops()->set_visibility(visibility);
  }
  // This id matches none of the notes above, which have no id, so the full count must stay at 4.
  model.add_deletednotes("any");
  struct Case {
    NoteShowOnly showOnly;
    int expected;
  };
  for (const Case& c : {Case{CommunalNotesArgs::PRIVATE, 2}, Case{CommunalNotesArgs::ALL, 4},
                        Case{CommunalNotesArgs::COMMUNAL, 4}, Case{CommunalNotesArgs::UNKNOWN, 4}}) {
    model.set_showonly(c.showOnly);
    EXPECT_EQ(PageNoteCount(model), c.expected) << c.showOnly;
  }
  EXPECT_EQ(PageNoteCount(NoteListModel()), 0);
}

TEST(NoteListTitles, DeletedAndPendingNotesLeaveTheirTab) {
  NoteListModel model;
  model.add_deletednotes("gone");
  model.add_notespendingdelete("pending");
  EXPECT_TRUE(IsNoteShownInTab(model, "kept"));
  EXPECT_FALSE(IsNoteShownInTab(model, "gone"));
  EXPECT_FALSE(IsNoteShownInTab(model, "pending"));
  // An undo empties the pending list and the note comes back.
  model.clear_notespendingdelete();
  EXPECT_TRUE(IsNoteShownInTab(model, "pending"));
}

}  // namespace
}  // namespace dockui::features::notes::communal_notes
