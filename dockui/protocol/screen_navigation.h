#pragma once

#include "orrindale/api/client_op/screen_navigation.pb.h"

namespace dockui::protocol {

// screenNavigationControl()
//
// The control that a screen navigation asks for. The field keeps numbers that
// Control does not declare (a newer peer's controls); those read as
// UNKNOWN_CONTROL here, so a consumer's switch and whatever it hands the
// control on to see only declared values.
//
// Example:
//   args.set_control(static_cast<ScreenNavigationArgs::Control>(42));
//   screenNavigationControl(args);   // UNKNOWN_CONTROL
inline orrindale::api::client_op::ScreenNavigationArgs::Control screenNavigationControl(
    const orrindale::api::client_op::ScreenNavigationArgs& args) {
  return orrindale::api::client_op::ScreenNavigationArgs::Control_IsValid(args.control())
             ? args.control()
             : orrindale::api::client_op::ScreenNavigationArgs::UNKNOWN_CONTROL;
}

}  // namespace dockui::protocol
