// FakeKeyboard: the on-screen keyboard service as the code that moves the text
// input focus sees it. It records every focus event and publishes the
// visibility the test sets.
//
// Example:
//   auto keyboard = std::make_shared<FakeKeyboard>();
//   keyboard->show(true);
//   // ... the code under test clears the focus ...
//   keyboard->types();    // {TEXT_INPUT_TYPE_NONE}
#pragma once

#include <memory>
#include <vector>

#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/tidelantern/system/keyboard/keyboard.ferrane.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::activities::system::testing {

class FakeKeyboard final : public ::orrindale::ferrane::tidelantern::system::keyboard::KeyboardService {
 public:
  using FocusEvent = ::orrindale::ferrane::tidelantern::system::keyboard::TextInputFocusEvent;
  using InputType = ::orrindale::ferrane::tidelantern::system::keyboard::TextInputType;
  using Visibility = ::orrindale::ferrane::tidelantern::system::keyboard::KeyboardVisibility;

  // Every focus event, in arrival order.
  std::vector<FocusEvent> focus;
  std::shared_ptr<::ferrane::ValuePublisher<Visibility>> visibility = ::ferrane::ValuePublisher<Visibility>::Create();

  // The input types of the focus events, in order.
  std::vector<InputType> types() const {
    std::vector<InputType> out;
    for (const FocusEvent& event : focus) out.push_back(event.type());
    return out;
  }
  // Publishes that the keyboard is shown or hidden, and waits until it is sent.
  void show(bool visible) {
    Visibility value;
    value.set_visible(visible);
    toolkit::RunUntilComplete(visibility->setValue(::ferrane::Ref<Visibility>(value)));
  }

  toolkit::Future<void> setTextInputFocus(::ferrane::CalleeContext&, ::ferrane::Ref<FocusEvent> event) override {
    focus.push_back(*event);
    return toolkit::MakeFuture();
  }
  std::shared_ptr<::ferrane::BasePublisher<Visibility>> getKeyboardVisibilityChannelPublisher() override {
    return visibility;
  }
};

}  // namespace dockui::activities::system::testing
