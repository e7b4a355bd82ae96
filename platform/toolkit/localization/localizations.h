// platform/toolkit/localization/localizations.h
//
// Localization of a component tree:
// - LocalizationsDelegate: loads what one part of the app needs for a locale
//   (load) and says whether a replacing delegate must load again
//   (shouldReload);
// - the toolkit's three standard delegates (components, text and dates), which
//   also give a language's text direction (TextDirectionOf);
// - Localizations: the scope element: it loads its delegates for its locale
//   and shows its child under that locale and the language's direction;
//   Localizations::localeOf(context) is the nearest scope's locale;
// - LoadDateLocalizations(): the date-localization data, loaded once.
//
// Example:
//   Make<Localizations>(intl::ParseLocale("ar-EG"), StandardLocalizationsDelegates(), child);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/intl/intl.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/framework.h"

namespace toolkit {

class LocalizationsDelegate {
 public:
  virtual ~LocalizationsDelegate() = default;
  virtual bool isSupported(const intl::Locale& /*locale*/) const { return true; }
  // What the delegate loaded for `locale` (any value; null when nothing).
  virtual Future<std::shared_ptr<const void>> load(const intl::Locale& locale) const = 0;
  // Whether `old`, replaced by this delegate, must be loaded again.
  virtual bool shouldReload(const LocalizationsDelegate& old) const = 0;
};
using LocalizationsDelegateRef = std::shared_ptr<const LocalizationsDelegate>;

// Right to left for Arabic, Hebrew, Persian, Urdu and the other right-to-left
// languages; else left to right.
TextDirection TextDirectionOf(const intl::Locale& locale);

// The components', text and date delegates, in this order.
std::vector<LocalizationsDelegateRef> StandardLocalizationsDelegates();

Future<void> LoadDateLocalizations();
bool DateLocalizationsLoaded();

class Localizations final : public StatefulComponent {
 public:
  Localizations(intl::Locale locale, std::vector<LocalizationsDelegateRef> delegates, ComponentRef child,
                KeyRef key = nullptr)
      : StatefulComponent(std::move(key)),
        locale_(std::move(locale)),
        delegates_(std::move(delegates)),
        child_(std::move(child)) {}
  const intl::Locale& locale() const { return locale_; }
  const std::vector<LocalizationsDelegateRef>& delegates() const { return delegates_; }
  const ComponentRef& child() const { return child_; }
  std::unique_ptr<State> createState() const override;

  // The nearest scope's locale (with a dependency), or none.
  static std::optional<intl::Locale> localeOf(BuildContext& context);

 private:
  intl::Locale locale_;
  std::vector<LocalizationsDelegateRef> delegates_;
  ComponentRef child_;
};

}  // namespace toolkit
