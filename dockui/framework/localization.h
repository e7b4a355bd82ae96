// dockui/framework/localization.h
//
// The app's locale and its localized messages:
// - I18n::defaultLocale(): the language tag the app shows: the override when
//   one is set, else the platform's system locale (which follows the
//   platform's locale list once I18n::initializeMessages() has run);
// - initializeMessages() / loadMessagesForLocale(): the app's message
//   initializer, set once, and the loading of a tag's messages through it;
//   answers are cached per tag, and a tag without messages is warned about
//   once;
// - DefaultLocalization / Localized: the localization scope of the default
//   locale, rebuilt when it changes, with the toolkit's standard delegates and
//   DefaultLocalizationsDelegate (the app's messages);
// - LocaleObserver: a binding observer told of the platform's locale lists;
// - prefetchFonts(): lays a short text out in each of the UI's font roles so
//   their fonts are loaded before the first frame needs them.
//
// Example:
//   co_await ferrane::I18n::initializeMessages([](const std::string& tag) {
//     return LoadGeneratedMessages(tag);  // Future<bool>
//   });
//   binding.attachRoot(Make<ferrane::DefaultLocalization>(app));
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/intl/intl.h"
#include "platform/toolkit/localization/localizations.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/framework.h"

namespace ferrane {

using LocaleTag = std::optional<std::string>;
// Loads the messages of a language tag; yields whether there were any.
using MessageInitializer = std::function<toolkit::Future<bool>(const std::string& tag)>;

class I18n {
 public:
  // Sets the initializer, makes the internationalisation library follow the
  // default locale, determines the system locale and loads the date data.
  static toolkit::Future<void> initializeMessages(MessageInitializer initializer);
  static std::shared_ptr<toolkit::ValueListenable<LocaleTag>> defaultLocale();
  // The nearest localization scope's tag, else the default locale's value ("" without one).
  static std::string localeOf(toolkit::BuildContext& context);
  // The locale of a language tag (the parser's errors for anything else).
  static toolkit::intl::Locale parseLocale(const std::string& tag);

  // The override (none: follow the system locale) and the system locale.
  static void setOverrideLocale(LocaleTag tag);
  static void setSystemLocale(LocaleTag tag);
  // Puts the library state back as at start (tests).
  static void resetForTesting();
};

toolkit::Future<void> initializeMessages(MessageInitializer initializer);
toolkit::Future<bool> loadMessagesForLocale(std::string tag);

class DefaultLocalizationsDelegate final : public toolkit::LocalizationsDelegate {
 public:
  toolkit::Future<std::shared_ptr<const void>> load(const toolkit::intl::Locale& locale) const override;
  bool shouldReload(const toolkit::LocalizationsDelegate&) const override { return false; }
};

class Localized final : public toolkit::StatelessComponent {
 public:
  Localized(std::string localeTag, toolkit::ComponentRef child)
      : localeTag_(std::move(localeTag)), child_(std::move(child)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  std::string localeTag_;
  toolkit::ComponentRef child_;
};

class DefaultLocalization final : public toolkit::StatelessComponent {
 public:
  explicit DefaultLocalization(toolkit::ComponentRef child) : child_(std::move(child)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  toolkit::ComponentRef child_;
};

class LocaleObserver final : public toolkit::BindingObserver {
 public:
  explicit LocaleObserver(std::function<void(const std::vector<std::string>&)> onLocales)
      : onLocales_(std::move(onLocales)) {}
  void didChangeLocales(const std::vector<std::string>& locales) override { onLocales_(locales); }

 private:
  std::function<void(const std::vector<std::string>&)> onLocales_;
};

// The characters 32 to 126 and U+2032.
std::string fontPrefetchText();
inline constexpr double kFontPrefetchWidth = 1024.0;
struct FontPrefetchEntry {
  std::string family;
  std::vector<std::string> fallback;
};
// The five entries in prefetch order.
const std::vector<FontPrefetchEntry>& fontPrefetchEntries();
toolkit::Future<void> prefetchFonts(LocaleTag locale = std::nullopt);

}  // namespace ferrane
