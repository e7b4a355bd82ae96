/*
 * Words the titles of the note lists and decides which notes count or show. Both public title
 * functions go through Title() and differ only in whether the personal view is named. The count is
 * passed in, and PageNoteCount() supplies one that fits the view.
 */
#include "dockui/features/notes/communal_notes/note_list_titles.h"

#include <algorithm>

#include "dockui/features/notes/communal_notes/util.h"

namespace dockui::features::notes::communal_notes {
namespace {

using orrindale::api::core_types::productivity::CommunalNotesArgs;

// The plural label is used for every count, 1 included; a count of 3 appends " (3)".
std::string Base(int count, const CommunalNotesLocalizations& texts) {
  return texts.notesPluralLabel() + " (" + std::to_string(count) + ")";
}

// The view matters only in STATE_LIST: the delete title has no count, and other states get the
// bare label with the count.
std::string Title(NoteListModel::State viewState, NoteShowOnly showOnly, int count,
                  const CommunalNotesLocalizations& texts, bool namePersonal) {
  if (viewState == NoteListModel::STATE_DELETE) return texts.deleteNotesTitleLabel();
  if (viewState != NoteListModel::STATE_LIST) return Base(count, texts);
  switch (showOnly) {
    case CommunalNotesArgs::PRIVATE:
      return namePersonal ? texts.personalTitleLabel() + " " + Base(count, texts) : Base(count, texts);
    case CommunalNotesArgs::ALL:
      return texts.allNotesLabel() + " " + Base(count, texts);
    // Any value besides PRIVATE and ALL is titled as the family view.
    default:
      return texts.familyTitleLabel() + " " + Base(count, texts);
  }
}

bool Contains(const google::protobuf::RepeatedPtrField<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

std::string PlainListTitle(NoteListModel::State viewState, NoteShowOnly showOnly, int count,
                           const CommunalNotesLocalizations& texts) {
  return Title(viewState, showOnly, count, texts, true);
}

std::string ActionableListTitle(NoteListModel::State viewState, NoteShowOnly showOnly, int count,
                                const CommunalNotesLocalizations& texts) {
  return Title(viewState, showOnly, count, texts, false);
}

int PageNoteCount(NoteShowOnly showOnly, const orrindale::api::core_types::productivity::Resultset& notes) {
  const auto& results = notes.result();
  // For five notes of which two are private, the personal view counts 2 and the other views 5.
  if (showOnly != CommunalNotesArgs::PRIVATE) return results.size();
  return std::count_if(results.begin(), results.end(), [](const auto& result) { return isNotePrivate(result.note()); });
}

// Counts the model's own notes, so removals from a page's held copy do not lower it.
int PageNoteCount(const NoteListModel& model) { return PageNoteCount(model.showonly(), model.notes()); }

// A note is hidden as soon as its deletion is pending. An id in neither list counts as shown,
// without a check that the model holds it.
bool IsNoteShownInTab(const NoteListModel& model, const std::string& noteId) {
  return !Contains(model.deletednotes(), noteId) && !Contains(model.notespendingdelete(), noteId);
}

}  // namespace dockui::features::notes::communal_notes
