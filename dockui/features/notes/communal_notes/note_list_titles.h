// dockui/features/notes/communal_notes/note_list_titles.h
//
// The titles of the note list pages and which notes a tabbed list still
// shows. The plain page names the personal view ("Personal Notes (2)"); the
// sticky-note page shows it under the base text ("Notes (2)"). `count` is
// the page's note count, which the page works out from its notes.
//
// Example:
//   PlainListTitle(NoteListModel::STATE_LIST, ShowOnly::ALL, 3, texts);  // "All Notes (3)"
#pragma once

#include <string>

#include "dockui/features/notes/communal_notes/note_texts.h"
#include "orrindale/api/core_types/productivity.pb.h"
#include "orrindale/ferrane/tidelantern/features/communal_notes/proto/note_models.pb.h"

namespace dockui::features::notes::communal_notes {

using NoteListModel = orrindale::ferrane::tidelantern::features::communal_notes::proto::NoteListModel;
using NoteShowOnly = orrindale::api::core_types::productivity::CommunalNotesArgs::ShowOnly;

std::string PlainListTitle(NoteListModel::State viewState, NoteShowOnly showOnly, int count,
                           const CommunalNotesLocalizations& texts);
std::string ActionableListTitle(NoteListModel::State viewState, NoteShowOnly showOnly, int count,
                                const CommunalNotesLocalizations& texts);

// The page's note count: the personal notes when only those are shown, else
// every result (deleted and pending notes included), of `notes` (a page that
// takes notes out itself counts those it holds) or of the model's notes.
int PageNoteCount(NoteShowOnly showOnly, const orrindale::api::core_types::productivity::Resultset& notes);
int PageNoteCount(const NoteListModel& model);

// A note of a tabbed list is shown unless it is deleted or its deletion is
// pending.
bool IsNoteShownInTab(const NoteListModel& model, const std::string& noteId);

}  // namespace dockui::features::notes::communal_notes
