// dockui/protocol/client_inputs.h
//
// ClientInputs: the client inputs the display sends back to the voice service.
// Each is a ClientInput with one parameter, a packed message.
//
// Example:
//   ClientInput input = ClientInputs::itemSelection({2, 0});
//   input.clientinputname();                                 // "ui.LIST_ITEM_SELECTION"
//   input.params().at("list_item_selection_input").protobuftype();
//   // "orrindale.api.client_input.ListItemSelectionInput"
#pragma once

#include <google/protobuf/message.h>

#include <string>
#include <vector>

#include "knowledge_answers/intent_query.pb.h"
#include "orrindale/api.pb.h"
#include "orrindale/api/client_input.pb.h"

namespace dockui::protocol {

class ClientInputs {
 public:
  ClientInputs() = delete;

  // A ClientInput named `name` whose params hold exactly `key` -> packed `message`.
  static orrindale::api::ClientInput createClientInput(const std::string& name, const std::string& key,
                                                       const google::protobuf::Message& message);
  // "orrn_input.INTENT" with "intent_input": an IntentInput holding the
  // serialized FunctionCall {name: intentName, argument: arguments in order}.
  // The name is the protocol's, where client inputs are defined; every intent
  // the display sends (the notes' and the browser window's alike) is built
  // here, so all go out under it. The variant "orrin_input.INTENT" is not the
  // protocol's and would reach the voice service as an input it does not know.
  static orrindale::api::ClientInput createIntentQuery(
      const std::string& intentName, const std::vector<knowledge_answers::intent_query::Argument>& arguments);
  // "ui.LIST_ITEM_SELECTION" with "list_item_selection_input": the offsets in order.
  static orrindale::api::ClientInput itemSelection(const std::vector<int>& offsets);

 private:
  static orrindale::api::client_input::ListItemSelectionInput buildItemSelectionList(const std::vector<int>& offsets);
};

}  // namespace dockui::protocol
