/*
 * Translates a conversation state into the device state of the same name with a single stateless
 * switch.
 */
#include "dockui/shell/bridge/device_state.h"

namespace dockui::shell {

using orrindale::api::events::ConversationStateEvent_OnConvStateEvent;
using orrindale::liborrindale::display::OrrindaleEvent_DeviceStateEvent;

// The two enums are separate types, so the cases pair them by name instead of casting the number;
// the result therefore doesn't depend on the numbers staying equal.
DeviceState convertToDeviceState(ConversationState state) {
  // The state may carry a number no schema declares; it takes the default branch.
  switch (static_cast<int>(state)) {
    case ConversationStateEvent_OnConvStateEvent::IDLE:
      return OrrindaleEvent_DeviceStateEvent::IDLE;
    case ConversationStateEvent_OnConvStateEvent::LISTENING:
      return OrrindaleEvent_DeviceStateEvent::LISTENING;
    case ConversationStateEvent_OnConvStateEvent::START_OF_SPEECH:
      return OrrindaleEvent_DeviceStateEvent::START_OF_SPEECH;
    case ConversationStateEvent_OnConvStateEvent::END_OF_SPEECH:
      return OrrindaleEvent_DeviceStateEvent::END_OF_SPEECH;
    case ConversationStateEvent_OnConvStateEvent::THINKING:
      return OrrindaleEvent_DeviceStateEvent::THINKING;
    case ConversationStateEvent_OnConvStateEvent::EXECUTING:
      return OrrindaleEvent_DeviceStateEvent::EXECUTING;
    case ConversationStateEvent_OnConvStateEvent::TTS_PLAYING:
      return OrrindaleEvent_DeviceStateEvent::TTS_PLAYING;
    case ConversationStateEvent_OnConvStateEvent::ERROR:
      return OrrindaleEvent_DeviceStateEvent::ERROR;
    // A state added to the conversation enum lands here, and so reads as UNKNOWN, until it gets a
    // case of its own.
    default:
      return OrrindaleEvent_DeviceStateEvent::UNKNOWN;
  }
}

}  // namespace dockui::shell
