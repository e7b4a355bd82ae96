/*
 * Assembles the outer layers of an app and the basic page layout. The frame picks a locale, a
 * theme and delegates from its arguments, falling back to defaults, and nests them with
 * Localizations outermost, then the animated theme, the default text style and the navigator
 * showing the home component. Scaffold stacks a body and an optional floating button on a material
 * surface.
 */
#include "platform/toolkit/material/app.h"

#include "platform/toolkit/material/material.h"

namespace toolkit {

// Without a dark theme the light one is used even in kDark mode. The result refers into args_, so
// it is valid only as long as this frame.
const ThemeData& ApplicationFrame::themeFor(Brightness platformBrightness) const {
  bool dark = args_.themeMode == ThemeMode::kDark ||
              (args_.themeMode == ThemeMode::kSystem && platformBrightness == Brightness::kDark);
  return dark && args_.darkTheme ? *args_.darkTheme : args_.theme;
}

ComponentRef ApplicationFrame::build(BuildContext& context) const {
  const MediaQueryData* media = MediaQuery::MaybeOf(context);
  // Without a MediaQuery above, kSystem mode resolves to light.
  Brightness brightness = media ? media->platformBrightness : Brightness::kLight;
  // The first supported locale is taken as it stands; the system locale is not consulted.
  intl::Locale locale = args_.supportedLocales.empty() ? intl::ParseLocale("en_US") : args_.supportedLocales.front();
  std::vector<LocalizationsDelegateRef> delegates =
      args_.localizationsDelegates ? *args_.localizationsDelegates : StandardLocalizationsDelegates();
  ComponentRef home = args_.home ? args_.home : toolkit::Make<SizedBox>(std::nullopt, std::nullopt);
  ComponentRef navigator = Navigator::Make(
      {.initialRoute = [home] { return PageRoute::Make([home](BuildContext&) { return home; }); },
       .observers = args_.navigatorObservers,
       .key = args_.navigatorKey});
  const ThemeData& theme = themeFor(brightness);
  ComponentRef themed = AnimatedTheme::Make({.data = theme,
                                             .duration = args_.themeAnimationDuration,
                                             .curve = args_.themeAnimationCurve,
                                             .child = toolkit::Make<Builder>([navigator](BuildContext& c) -> ComponentRef {
                                               // The theme is read through c, which lies below
                                               // AnimatedTheme; the outer context lies above it and
                                               // would miss the theme set here.
                                               const ThemeData& t = Theme::Of(c);
                                               return toolkit::Make<DefaultTextStyle>(t.textTheme.bodySmall, navigator);
                                             })});
  return toolkit::Make<Localizations>(locale, std::move(delegates), themed);
}

ComponentRef Scaffold::build(BuildContext& context) const {
  // An explicit background colour takes precedence over the theme's.
  Color background = args_.backgroundColor.value_or(Theme::Of(context).scaffoldBackgroundColor);
  std::vector<ComponentRef> children;
  children.push_back(Positioned::Fill(args_.body ? args_.body : toolkit::Make<SizedBox>(std::nullopt, std::nullopt)));
  // The button is added after the body, so it comes later in the stack's child list.
  if (args_.floatingActionButton) {
    children.push_back(Positioned::Make(
        {.right = kFloatingButtonMargin, .bottom = kFloatingButtonMargin, .child = args_.floatingActionButton}));
  }
  return Material::Make({.type = MaterialType::kCanvas,
                         .color = background,
                         .child = Stack::Make({.fit = StackFit::kExpand, .children = std::move(children)})});
}

}  // namespace toolkit
