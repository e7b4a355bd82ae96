/*
 * Mirrors the provider's keyboard visibility into a small shared state and, on request, sends a
 * focus event of type NONE while that state says the keyboard shows. The constructor subscribes,
 * maybeHideKeyboard() reads the state, and the destructor disposes the host that carries the
 * subscription.
 */
#include "dockui/activities/system/keyboard_manager.h"

#include <string>
#include <utility>

#include "platform/toolkit/runtime/logging.h"

namespace dockui::activities::system {
namespace {

namespace keyboard = ::orrindale::ferrane::tidelantern::system::keyboard;

const toolkit::Logger& Log() { return toolkit::Logger::Get("KeyboardManager"); }

// Work nobody waits for: a failure is only logged.
template <class T>
void Detach(toolkit::Future<T> work, const char* what) {
  work.onComplete([what](const toolkit::Future<T>& done) {
    if (done.hasError()) Log().warning(std::string("Could not ") + what + ": " + done.error().text());
  });
}

}  // namespace

KeyboardManager::KeyboardManager(std::optional<Client> client) : client_(std::move(client)) {
  if (!client_) return;
  // The callback holds the state weakly, so a value delivered after the manager is gone finds
  // nothing to write to.
  std::weak_ptr<State> weak = state_;
  Detach(client_->subscribeToKeyboardVisibilityChannel(
             [weak](const ferrane::Ref<keyboard::KeyboardVisibility>& visibility) {
               if (auto state = weak.lock()) state->visible = visibility->visible();
               return toolkit::MakeFuture();
             },
             host_),
         "follow the keyboard visibility");
}

KeyboardManager::~KeyboardManager() { Detach(host_->dispose(), "end the keyboard visibility subscription"); }

void KeyboardManager::maybeHideKeyboard() {
  // The flag starts false, so nothing is sent before the first visibility value. It is not cleared
  // here, so two calls in a row send two events.
  if (!client_ || !state_->visible) return;
  keyboard::TextInputFocusEvent event;
  event.set_type(keyboard::TEXT_INPUT_TYPE_NONE);
  Detach(client_->setTextInputFocus(ferrane::Ref<keyboard::TextInputFocusEvent>(std::move(event))),
         "clear the text-input focus");
}

std::shared_ptr<KeyboardManager> KeyboardManagerModule::provideKeyboardManager(
    std::optional<KeyboardManager::Client> client) {
  return std::make_shared<KeyboardManager>(std::move(client));
}

}  // namespace dockui::activities::system
