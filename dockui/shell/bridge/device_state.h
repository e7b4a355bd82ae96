// dockui/shell/bridge/device_state.h
//
// The device state of a conversation state: the states of the same name map to
// each other (their numbers agree); anything else, numbers no schema declares
// included, is UNKNOWN.
//
// Example:
//   convertToDeviceState(OnConvStateEvent::THINKING);   // DeviceStateEvent::THINKING
//   convertToDeviceState(OnConvStateEvent_State(6));     // DeviceStateEvent::UNKNOWN
#pragma once

#include "orrindale/api/events.pb.h"
#include "orrindale/liborrindale/display.pb.h"

namespace dockui::shell {

using DeviceState = orrindale::liborrindale::display::OrrindaleEvent_DeviceStateEvent_State;
using ConversationState = orrindale::api::events::ConversationStateEvent_OnConvStateEvent_State;

DeviceState convertToDeviceState(ConversationState state);

}  // namespace dockui::shell
