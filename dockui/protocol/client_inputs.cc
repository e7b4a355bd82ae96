/*
 * Builds client inputs in two layers: createIntentQuery() and itemSelection() each fill a typed
 * message, and createClientInput() packs it under a parameter key. No state is kept between calls,
 * so each result is independent.
 */
#include "dockui/protocol/client_inputs.h"

#include "dockui/protocol/packing.h"

namespace dockui::protocol {

using orrindale::api::ClientInput;

ClientInput ClientInputs::createClientInput(const std::string& name, const std::string& key,
                                            const google::protobuf::Message& message) {
  ClientInput input;
  input.set_clientinputname(name);
  (*input.mutable_params())[key] = packProtobuf(message);
  return input;
}

ClientInput ClientInputs::createIntentQuery(const std::string& intentName,
                                            const std::vector<knowledge_answers::intent_query::Argument>& arguments) {
  knowledge_answers::intent_query::FunctionCall call;
  call.set_name(intentName);
  for (const auto& argument : arguments) *call.add_argument() = argument;
  orrindale::api::client_input::IntentInput intentInput;
  // The call is nested as raw bytes, so the packed type name tells a receiver only about
  // IntentInput; it has to know that these bytes are a FunctionCall.
  call.SerializeToString(intentInput.mutable_intent());
  // The protocol's name of the intent input, for the browser window's
  // intents too, never "orrin_input.INTENT" (see the header).
  return createClientInput("orrn_input.INTENT", "intent_input", intentInput);
}

ClientInput ClientInputs::itemSelection(const std::vector<int>& offsets) {
  return createClientInput("ui.LIST_ITEM_SELECTION", "list_item_selection_input", buildItemSelectionList(offsets));
}

orrindale::api::client_input::ListItemSelectionInput ClientInputs::buildItemSelectionList(
    const std::vector<int>& offsets) {
  orrindale::api::client_input::ListItemSelectionInput list;
  // Offsets are neither sorted, deduplicated nor range-checked: {2, 0, 2} stays 2, 0, 2, and an
  // empty vector still yields a packed message.
  for (int offset : offsets) list.add_offsets(offset);
  return list;
}

}  // namespace dockui::protocol
