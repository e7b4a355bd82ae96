#include "dockui/protocol/dialog_state_params_accessor.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "dockui/protocol/packing.h"
#include "orrindale/api/params.pb.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::protocol {
namespace {

using orrindale::api::params::DialogStateParams;

const toolkit::Logger& Log() { return toolkit::Logger::Get("dialog_state_params_accessor"); }

// The container's parameters; an empty type name starts from empty ones.
DialogStateParams Unpack(const orrindale::api::Protobuf& packed) {
  DialogStateParams params;
  if (packed.protobuftype().empty()) {
    Log().warning("Got empty DSP proto container");
  } else {
    unpackProtobuf(packed, params);
  }
  return params;
}

// The first snapshot of the conversation, or nullptr after logging the miss.
DialogStateParams::DialogSnapshot* FindSnapshot(DialogStateParams& params, const std::string& conversationId) {
  for (auto& snapshot : *params.mutable_dialogsnapshots()) {
    if (snapshot.conversationid() == conversationId) return &snapshot;
  }
  if (toolkit::Logger::isLoggable(toolkit::Level::kWarning)) {
    // A conversation id is the voice service's handle of a dialog, not personal
    // data: it is logged as it is, so that the miss can be matched with the
    // service's side.
    Log().warning("DialogSnapshot for conversationId=" + conversationId + " not found");
  }
  return nullptr;
}

// Throws a NullValueError when the argument has no field signals.
void RequireFieldSignals(const quality::dialog_manager::DialogIntentState& state, const std::string& argumentName) {
  if (!state.signals().fieldsignals().contains(argumentName)) {
    throw toolkit::NullValueError("No field signals for argument " + argumentName);
  }
}

// Marks each candidate of the argument's field signals selected exactly when
// its presented index is listed. The listed indexes are sorted once, so that
// the work grows with the candidates plus the indexes, not their product.
void ApplyListSelection(quality::dialog_manager::DialogIntentState& state,
                        const nlp_semantic_parsing::ArgumentUpdate& update) {
  auto& signals = (*state.mutable_signals()->mutable_fieldsignals())[update.argumentname()];
  const auto& listed = update.listselectionoperation().candidateindex();
  std::vector<int64_t> indexes(listed.begin(), listed.end());
  std::sort(indexes.begin(), indexes.end());
  for (auto& candidate : *signals.mutable_fieldcandidate()) {
    candidate.set_isselected(std::binary_search(indexes.begin(), indexes.end(), candidate.presentedindex()));
  }
}

}  // namespace

DialogStateParamsAccessor::Container DialogStateParamsAccessor::updateDialogStateParams(
    const Container& packed, const std::string& conversationId, const std::string& intentName,
    const std::vector<nlp_semantic_parsing::ArgumentUpdate>& updates) {
  DialogStateParams params = Unpack(*packed);
  DialogStateParams::DialogSnapshot* snapshot = FindSnapshot(params, conversationId);
  if (snapshot == nullptr) return packed;
  // The intent state and the arguments are looked up once for all the
  // updates (no update renames either), and a list selection marks every
  // candidate of its argument, so only the last selection of each argument is
  // applied, after the loop: a state of many intents, arguments or candidates
  // and many updates costs their sum, not their product.
  auto& states = *snapshot->mutable_dialogintentstates();
  auto state = std::find_if(states.begin(), states.end(),
                            [&](const auto& candidate) { return candidate.intent().name() == intentName; });
  std::unordered_map<std::string, knowledge_answers::intent_query::Argument*> arguments;
  bool argumentsIndexed = false;
  std::unordered_map<std::string, const nlp_semantic_parsing::ArgumentUpdate*> lastSelections;
  for (const auto& update : updates) {
    if (state == states.end()) {
      Log().warning("DialogIntentState for argument " + update.argumentname() + " is not available");
      continue;
    }
    nlp_semantic_parsing::IntentUpdate* recorded = snapshot->add_intentupdates();
    recorded->set_dialogintentstateid(state->id());
    recorded->set_intentname(intentName);
    *recorded->add_argumentupdate() = update;
    if (update.has_setfieldoperation()) {
      if (!argumentsIndexed) {
        // The first argument of a name is the one an update sets.
        for (auto& argument : *state->mutable_intent()->mutable_argument()) arguments.emplace(argument.name(), &argument);
        argumentsIndexed = true;
      }
      auto argument = arguments.find(update.argumentname());
      if (argument == arguments.end()) {
        Log().warning("Argument " + update.argumentname() + " not found");
        continue;
      }
      *argument->second->mutable_value() = update.setfieldoperation().value();
    }
    if (update.has_listselectionoperation()) {
      RequireFieldSignals(*state, update.argumentname());
      lastSelections[update.argumentname()] = &update;
    }
  }
  for (const auto& [name, update] : lastSelections) ApplyListSelection(*state, *update);
  return std::make_shared<const orrindale::api::Protobuf>(packProtobuf(params));
}

DialogStateParamsAccessor::Container DialogStateParamsAccessor::updateClientIntentStates(
    const Container& packed, const std::string& conversationId,
    const std::vector<quality::dialog_manager::DialogIntentState>& states) {
  DialogStateParams params = Unpack(*packed);
  DialogStateParams::DialogSnapshot* snapshot = FindSnapshot(params, conversationId);
  if (snapshot == nullptr) return packed;
  snapshot->clear_clientintentstates();
  for (const auto& state : states) *snapshot->add_clientintentstates() = state;
  return std::make_shared<const orrindale::api::Protobuf>(packProtobuf(params));
}

}  // namespace dockui::protocol
