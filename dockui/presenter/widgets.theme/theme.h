// dockui/presenter/widgets.theme/theme.h
//
// The kit's two themes and the pieces every kit component shares:
// - lightThemeMode() / darkThemeMode(): the two shared theme-mode messages,
//   made on first use and frozen;
// - TLTheme: the current theme (one mode); ThemeResource<T>: a light and a
//   dark value, picked with extractFrom(theme);
// - ThemeProvider: the holder of the current theme (notifies only when the
//   mode changes); ThemeScope puts its value into the component tree, where
//   TLTheme::of(context) finds it;
// - TLScrollBehavior and TLScrollViewportDecorations: the kit's scroll
//   behaviour for every scrollable below;
// - TLFeatures::themedShadowDecoration(): the kit's shadowed rounded box;
// - colorFromProto(): a display colour from a governed colour message.
//
// Example:
//   constexpr ThemeResource<toolkit::Color> kText{.light = toolkit::Color(0xFF3C4043),
//                                                 .dark = toolkit::Color(0xFFE8EAED)};
//   kText.extractFrom(TLTheme(darkThemeMode()));  // Color(0xffe8eaed)
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "dockui/framework/ref.h"
#include "dockui/framework/text_form.h"
#include "orrindale/api/core_types/governed.pb.h"
#include "orrindale/ferrane/tidelantern/system/theme/theme.pb.h"
#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/scrolling/scroll.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

using orrindale::ferrane::tidelantern::system::theme::TLThemeMode;

// lightThemeMode(), darkThemeMode()
//
// The same frozen message on every call. The light mode has `mode` set
// explicitly, which in proto3 is the empty message.
const ferrane::Ref<TLThemeMode>& lightThemeMode();
const ferrane::Ref<TLThemeMode>& darkThemeMode();

// TLTheme
//
// One theme mode. Two themes are equal when their modes have the same number,
// whichever messages hold them.
class TLTheme final {
 public:
  explicit TLTheme(ferrane::Ref<TLThemeMode> themeMode);
  const ferrane::Ref<TLThemeMode>& themeMode() const { return themeMode_; }
  // 0 for light, 1 for dark (the number of the mode).
  int themeIndex() const { return themeMode_->mode(); }
  bool operator==(const TLTheme& other) const { return themeIndex() == other.themeIndex(); }
  std::string toString() const;

  // The theme of the nearest ThemeScope above `context` (a dependency: the
  // caller rebuilds when it changes); the dark theme, which the app starts
  // with, when there is none.
  static TLTheme of(toolkit::BuildContext& context);

 private:
  ferrane::Ref<TLThemeMode> themeMode_;
};

// ThemeResource<T>
//
// A constant pair of a light and a dark value. Resources of different value
// types are never equal.
template <class T>
struct ThemeResource {
  T light;
  T dark;

  // `dark` for every theme index other than 0.
  constexpr const T& extractFrom(const TLTheme& theme) const { return theme.themeIndex() != 0 ? dark : light; }
  std::string toString() const {
    return "ThemeResource(light: " + ferrane::TextOf(light) + ", dark: " + ferrane::TextOf(dark) + ")";
  }
};

template <class A, class B>
constexpr bool operator==(const ThemeResource<A>& a, const ThemeResource<B>& b) {
  if constexpr (std::is_same_v<A, B>) {
    return a.light == b.light && a.dark == b.dark;
  } else {
    return false;
  }
}

// ThemeProvider: the current theme; setting an equal theme notifies nobody.
class ThemeProvider final : public toolkit::ValueNotifier<TLTheme> {
 public:
  explicit ThemeProvider(TLTheme initial) : toolkit::ValueNotifier<TLTheme>(std::move(initial)) {}
};

// InheritedTheme: one theme for the subtree; dependants rebuild when the mode
// changes.
class InheritedTheme final : public toolkit::InheritedComponent {
 public:
  InheritedTheme(TLTheme theme, toolkit::ComponentRef child, toolkit::KeyRef key = nullptr)
      : toolkit::InheritedComponent(std::move(child), std::move(key)), theme_(std::move(theme)) {}
  const TLTheme& theme() const { return theme_; }
  bool updateShouldNotify(const toolkit::InheritedComponent& old) const override {
    return !(static_cast<const InheritedTheme&>(old).theme_ == theme_);
  }

 private:
  TLTheme theme_;
};

// ThemeScope: the provider's current theme as an InheritedTheme around the
// child, rebuilt when the provider notifies.
class ThemeScope final : public toolkit::StatefulComponent {
 public:
  ThemeScope(std::shared_ptr<ThemeProvider> provider, toolkit::ComponentRef child, toolkit::KeyRef key = nullptr)
      : toolkit::StatefulComponent(std::move(key)), provider_(std::move(provider)), child_(std::move(child)) {}
  const std::shared_ptr<ThemeProvider>& provider() const { return provider_; }
  const toolkit::ComponentRef& child() const { return child_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  std::shared_ptr<ThemeProvider> provider_;
  toolkit::ComponentRef child_;
};

// TLScrollBehavior: the kit's behaviour, straight from the toolkit's base
// behaviour.
class TLScrollBehavior final : public toolkit::ScrollBehavior {};

// TLScrollViewportDecorations: every scrollable below uses a TLScrollBehavior
// instead of the behaviour inherited from above.
class TLScrollViewportDecorations final : public toolkit::StatelessComponent {
 public:
  explicit TLScrollViewportDecorations(toolkit::ComponentRef child, toolkit::KeyRef key = nullptr)
      : toolkit::StatelessComponent(std::move(key)), child_(std::move(child)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  toolkit::ComponentRef child_;
};

struct TLFeatures {
  // A rounded rectangle (radius 16) without fill or border and one shadow of
  // the theme's shadow colour, offset (4, 4), blur 4.
  static toolkit::BoxDecoration themedShadowDecoration(const TLTheme& theme);
};

inline constexpr ThemeResource<toolkit::Color> kThemedShadowColor{.light = toolkit::Color(0x263C4043),
                                                                  .dark = toolkit::Color(0x26000000)};

// colorFromProto()
//
// Each channel times 255, truncated toward zero, of which the low 8 bits are
// kept: out-of-range channels wrap (red 1.2 gives 306, kept as 0x32). An unset
// alpha is 1.0. A channel that is not a finite number is an ArgumentError.
//
// Example:
//   governed::Color c;  c.set_red(1.0f);  c.set_green(0.5f);
//   colorFromProto(c);  // Color(0xffff7f00)
toolkit::Color colorFromProto(const orrindale::api::core_types::governed::Color& color);

}  // namespace dockui::presenter

namespace dockui::presenter::internal {
template <class T>
size_t HashOf(const T& value) {
  if constexpr (std::is_same_v<T, toolkit::Color>) {
    return std::hash<uint32_t>()(value.value);
  } else {
    return std::hash<T>()(value);
  }
}
}  // namespace dockui::presenter::internal

// Equal resources hash equally: the hash combines both values' hashes.
template <class T>
struct std::hash<dockui::presenter::ThemeResource<T>> {
  size_t operator()(const dockui::presenter::ThemeResource<T>& resource) const {
    size_t light = dockui::presenter::internal::HashOf(resource.light);
    size_t dark = dockui::presenter::internal::HashOf(resource.dark);
    return light ^ (dark + 0x9e3779b97f4a7c15ULL + (light << 6) + (light >> 2));
  }
};
