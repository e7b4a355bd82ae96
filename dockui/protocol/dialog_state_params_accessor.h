// dockui/protocol/dialog_state_params_accessor.h
//
// Edits of the packed dialog-state parameters (a Protobuf container holding a
// DialogStateParams) for one conversation's snapshot:
// - updateDialogStateParams(): applies the argument updates of a remote dialog
//   to the first intent state of the given intent name and records each
//   applied update as an IntentUpdate.
// - updateClientIntentStates(): replaces the snapshot's client intent states.
// Both answer a new container, or the given container itself when no snapshot
// of the conversation exists. Misses are logged at WARNING on the logger
// "dialog_state_params_accessor", the conversation id as it is.
//
// Example:
//   auto packed = std::make_shared<const Protobuf>(packProtobuf(params));
//   auto edited = DialogStateParamsAccessor::updateDialogStateParams(
//       packed, "conversation-1", "SetAlarm", updates);
//   // edited != packed when "conversation-1" has a snapshot
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nlp_semantic_parsing.pb.h"
#include "orrindale/api.pb.h"
#include "quality/dialog_manager.pb.h"

namespace dockui::protocol {

class DialogStateParamsAccessor {
 public:
  using Container = std::shared_ptr<const orrindale::api::Protobuf>;

  // updateDialogStateParams()
  //
  // For each update in order: the intent state whose intent is named
  // `intentName` is looked up (a miss skips the update); an IntentUpdate with
  // the state's id, the intent name and the update is appended; a set-field
  // operation sets the named argument's value (a missing argument skips the
  // rest of the update); a list-selection operation marks every candidate of
  // the argument's field signals selected exactly when its presentedIndex is
  // listed. Throws toolkit::ArgumentError for a container of another type,
  // toolkit::FormatException for bytes that do not parse, and
  // toolkit::NullValueError for a list selection on an argument without field
  // signals; nothing is returned then.
  static Container updateDialogStateParams(const Container& packed, const std::string& conversationId,
                                           const std::string& intentName,
                                           const std::vector<nlp_semantic_parsing::ArgumentUpdate>& updates);

  // updateClientIntentStates()
  //
  // Replaces the snapshot's clientIntentStates by `states`, in order. Errors
  // as above.
  static Container updateClientIntentStates(const Container& packed, const std::string& conversationId,
                                            const std::vector<quality::dialog_manager::DialogIntentState>& states);
};

}  // namespace dockui::protocol
