// Hides the platform's on-screen keyboard when the user leaves what was
// being typed into. Without a keyboard provider it does nothing.
#pragma once

#include <memory>
#include <optional>

#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/tidelantern/system/keyboard/keyboard.ferrane.h"

namespace dockui::activities::system {

class KeyboardManager {
 public:
  using Client = ::orrindale::ferrane::tidelantern::system::keyboard::KeyboardServiceClient;

  // Follows the provider's keyboard visibility while the manager lives.
  explicit KeyboardManager(std::optional<Client> client);
  ~KeyboardManager();
  KeyboardManager(const KeyboardManager&) = delete;
  KeyboardManager& operator=(const KeyboardManager&) = delete;

  // Clears the text-input focus when the keyboard is known to show; the
  // visibility then follows the provider's next value.
  void maybeHideKeyboard();

  bool keyboardVisible() const { return state_->visible; }

 private:
  struct State {
    bool visible = false;
  };
  std::optional<Client> client_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::shared_ptr<ferrane::DefaultLifecycleHost> host_ = std::make_shared<ferrane::DefaultLifecycleHost>();
};

// The activity agent's module.
struct KeyboardManagerModule {
  static std::shared_ptr<KeyboardManager> provideKeyboardManager(std::optional<KeyboardManager::Client> client);
};

}  // namespace dockui::activities::system
