// dockui/features/notes/communal_notes/env/communal_notes_env.h
//
// CommunalNotesEnv: the notes feature's shared settings, owned by the
// dispatcher and read by the views and the card manager:
// - uiVersion: the UI variant the voice service asked for last (unset at start);
// - listType: the list layout of the last opened list (unset at start);
// - createNoteElement: the create-family-note button of the last invocation
//   that was not a home-tile update (none at start, an empty element when that
//   invocation carried none);
// - shouldStartPeriodicSync: whether the card manager's periodic sync may run
//   (false at start).
// enableActionableOrdering() reads the flag "CommunalNotes__enable_actionable_ordering"
// (default false) through the experiments client; the read never fails.
//
// Example:
//   CommunalNotesEnv env(dockui::shell::RilkExperimentsClient::create(service));
//   bool ordering = co_await env.enableActionableOrdering();  // false unless the service says so
#pragma once

#include <memory>
#include <optional>

#include "dockui/shell/services/rilk_experiments_client.h"
#include "dockui/visualelements/experiment_flag.h"
#include "orrindale/api/core_types.pb.h"
#include "orrindale/api/core_types/productivity.pb.h"
#include "orrindale/ferrane/tidelantern/features/communal_notes/proto/note_models.pb.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::features::notes::communal_notes {

// The logger of the notes environment.
inline constexpr char kCommunalNotesEnvLogger[] = "communal_notes_env";

struct CommunalNotesFlags {
  // Orders the home tiles by their time and applies the actionable time rules.
  static const visualelements::BoolFlag& enableActionableOrdering();
};

class CommunalNotesEnv {
 public:
  using UiVersion = ::orrindale::api::core_types::productivity::CommunalNotesArgs::UiVersion;
  using ListType = ::orrindale::ferrane::tidelantern::features::communal_notes::proto::NoteListModel::ListType;

  // Logs "Initializing CommunalNotesEnv..." at INFO.
  explicit CommunalNotesEnv(std::shared_ptr<shell::RilkExperimentsClient> experiments);

  [[nodiscard]] toolkit::Future<bool> enableActionableOrdering() const;

  std::optional<UiVersion> uiVersion;
  std::optional<ListType> listType;
  std::optional<::orrindale::api::core_types::InteractiveElement> createNoteElement;
  bool shouldStartPeriodicSync = false;

  // Whether the UI version asks for the actionable (sticky-note) pages.
  bool isActionableUi() const {
    return uiVersion == ::orrindale::api::core_types::productivity::CommunalNotesArgs::ACTIONABLE_STICKY_V1;
  }

 private:
  std::shared_ptr<shell::RilkExperimentsClient> experiments_;
};

}  // namespace dockui::features::notes::communal_notes
