/*
 * Builds each theme mode message on the first call, in a function-local static that is initialized
 * once even under concurrent calls, and returns a reference to that same frozen object afterwards.
 */
#include "dockui/activities/system/theme_mode.h"

namespace dockui::activities {

namespace {

ferrane::Ref<TLThemeMode> ModeOf(TLThemeMode::Mode mode) {
  TLThemeMode message;
  message.set_mode(mode);
  return ferrane::Ref<TLThemeMode>::Frozen(std::move(message));
}

}  // namespace

const ferrane::Ref<TLThemeMode>& lightThemeMode() {
  static const ferrane::Ref<TLThemeMode> mode = ModeOf(TLThemeMode::LIGHT_THEME);
  return mode;
}

const ferrane::Ref<TLThemeMode>& darkThemeMode() {
  static const ferrane::Ref<TLThemeMode> mode = ModeOf(TLThemeMode::DARK_THEME);
  return mode;
}

}  // namespace dockui::activities
