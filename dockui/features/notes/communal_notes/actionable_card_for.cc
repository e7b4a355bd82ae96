/*
 * Returns a builder with the controller and list type fixed in advance, so that a list need supply
 * only the note and the delete mode for each card.
 */
#include "dockui/features/notes/communal_notes/actionable_note_card.h"
#include "dockui/features/notes/communal_notes/actionable_note_lists.h"

namespace dockui::features::notes::communal_notes {

ActionableCardBuilder ActionableCardFor(NoteListControllerClientRef controller, NoteListModel::ListType listType) {
  return [controller, listType](const orrindale::api::core_types::productivity::Note& note, bool deleteMode) {
    return toolkit::Make<ActionableNoteCard>(note, controller, listType, deleteMode);
  };
}

}  // namespace dockui::features::notes::communal_notes
