#include "dockui/protocol/dialog_state_params_accessor.h"

#include <algorithm>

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

void ApplyListSelection(quality::dialog_manager::DialogIntentState& state,
                        const nlp_semantic_parsing::ArgumentUpdate& update) {
  auto& fieldSignals = *state.mutable_signals()->mutable_fieldsignals();
  auto entry = fieldSignals.find(update.argumentname());
  if (entry == fieldSignals.end()) {
    throw toolkit::NullValueError("No field signals for argument " + update.argumentname());
  }
  const auto& indexes = update.listselectionoperation().candidateindex();
  for (auto& candidate : *entry->second.mutable_fieldcandidate()) {
    bool listed = std::any_of(indexes.begin(), indexes.end(),
                              [&](int32_t index) { return index == candidate.presentedindex(); });
    candidate.set_isselected(listed);
  }
}

}  // namespace

DialogStateParamsAccessor::Container DialogStateParamsAccessor::updateDialogStateParams(
    const Container& packed, const std::string& conversationId, const std::string& intentName,
    const std::vector<nlp_semantic_parsing::ArgumentUpdate>& updates) {
  DialogStateParams params = Unpack(*packed);
  DialogStateParams::DialogSnapshot* snapshot = FindSnapshot(params, conversationId);
  if (snapshot == nullptr) return packed;
  for (const auto& update : updates) {
    auto& states = *snapshot->mutable_dialogintentstates();
    auto state = std::find_if(states.begin(), states.end(),
                              [&](const auto& candidate) { return candidate.intent().name() == intentName; });
    if (state == states.end()) {
      Log().warning("DialogIntentState for argument " + update.argumentname() + " is not available");
      continue;
    }
    nlp_semantic_parsing::IntentUpdate* recorded = snapshot->add_intentupdates();
    recorded->set_dialogintentstateid(state->id());
    recorded->set_intentname(intentName);
    *recorded->add_argumentupdate() = update;
    if (update.has_setfieldoperation()) {
      auto& arguments = *state->mutable_intent()->mutable_argument();
      auto argument = std::find_if(arguments.begin(), arguments.end(),
                                   [&](const auto& candidate) { return candidate.name() == update.argumentname(); });
      if (argument == arguments.end()) {
        Log().warning("Argument " + update.argumentname() + " not found");
        continue;
      }
      *argument->mutable_value() = update.setfieldoperation().value();
    }
    if (update.has_listselectionoperation()) ApplyListSelection(*state, update);
  }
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
