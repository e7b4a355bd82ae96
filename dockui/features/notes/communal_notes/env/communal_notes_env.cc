/*
 * Reads the notes feature's experiment flag, from the experiments client when one was given and
 * from the flag's own default otherwise.
 */
#include "dockui/features/notes/communal_notes/env/communal_notes_env.h"

#include <utility>

#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::notes::communal_notes {

const visualelements::BoolFlag& CommunalNotesFlags::enableActionableOrdering() {
  // Built on the first call and never freed, so the returned reference stays valid until the
  // process ends.
  static const auto* flag =
      new visualelements::BoolFlag(visualelements::BoolFlag::ofBool("CommunalNotes__enable_actionable_ordering", false));
  return *flag;
}

CommunalNotesEnv::CommunalNotesEnv(std::shared_ptr<shell::RilkExperimentsClient> experiments)
    : experiments_(std::move(experiments)) {
  toolkit::Logger::Get(kCommunalNotesEnvLogger).info("Initializing CommunalNotesEnv...");
}

toolkit::Future<bool> CommunalNotesEnv::enableActionableOrdering() const {
  // Without a client the answer is the flag's default, false, and no service is asked.
  if (experiments_ == nullptr) return toolkit::MakeFuture(CommunalNotesFlags::enableActionableOrdering().defaultValue());
  return experiments_->getValue(CommunalNotesFlags::enableActionableOrdering());
}

}  // namespace dockui::features::notes::communal_notes
