// dockui/activities/system/theme_mode.h
//
// The two shared theme modes, each made once and handed out frozen. The light
// mode has `mode` set explicitly; in proto3 that equals the default message,
// which also reads LIGHT_THEME.
//
// Example:
//   lightThemeMode()->mode();            // TLThemeMode::LIGHT_THEME
//   lightThemeMode().sameAs(lightThemeMode());  // true
#pragma once

#include "dockui/framework/ref.h"
#include "orrindale/ferrane/tidelantern/system/theme/theme.pb.h"

namespace dockui::activities {

using orrindale::ferrane::tidelantern::system::theme::TLThemeMode;

const ferrane::Ref<TLThemeMode>& lightThemeMode();
const ferrane::Ref<TLThemeMode>& darkThemeMode();

}  // namespace dockui::activities
