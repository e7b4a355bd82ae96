/*
 * Keeps the process-wide locale state and feeds it to message loading, the toolkit's default
 * locale and the widget tree. An override locale and a system locale combine into one default
 * locale, which widgets listen to and which a listener copies into the toolkit.
 * I18n::initializeMessages() has to run before messages are loaded: it stores the app's
 * initializer, attaches that listener and then looks up the system locale. Loading goes from the
 * localizations delegate through loadMessagesForLocale() to a cache in front of the initializer.
 * Font prefetching stands apart and only takes a locale as an argument.
 */
#include "dockui/framework/localization.h"

#include <map>
#include <set>

#include "dockui/client/value_listenables.h"
#include "dockui/framework/logging.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/runtime/timeline.h"
#include "platform/toolkit/widgets/basic.h"

namespace ferrane {
namespace {

const toolkit::Logger& Log() { return toolkit::Logger::Get("i18n"); }

// Members are initialized in declaration order, and defaultLocale is built from the two notifiers
// above it, so it must stay below them. With override "fr" and system "de" it yields "fr"; once
// the override is cleared it yields "de".
struct LibraryState {
  std::shared_ptr<toolkit::ValueNotifier<LocaleTag>> systemLocale =
      std::make_shared<toolkit::ValueNotifier<LocaleTag>>(LocaleTag(toolkit::intl::DefaultLocale()));
  std::shared_ptr<toolkit::ValueNotifier<LocaleTag>> overrideLocale =
      std::make_shared<toolkit::ValueNotifier<LocaleTag>>(std::nullopt);
  std::shared_ptr<toolkit::ValueListenable<LocaleTag>> defaultLocale =
      client::ValueListenableTransformExtension::transformWith<LocaleTag, LocaleTag, LocaleTag>(
          overrideLocale, systemLocale,
          [](const LocaleTag& override, const LocaleTag& system) { return override ? override : system; });
  MessageInitializer initializer;
  std::map<std::string, bool> cache;
  std::set<std::string> warned;
  bool systemLocaleInitialised = false;
  std::unique_ptr<LocaleObserver> observer;
  toolkit::Binding* observed = nullptr;
  toolkit::ListenerRef followDefault;
};

// Allocated once and never deleted, so the state stays usable while other static objects are
// destroyed at exit.
LibraryState& State() {
  static auto* state = new LibraryState();
  return *state;
}

// The app's initializer behind the cache.
toolkit::Future<bool> CachedInitializer(std::string tag) {
  auto cached = State().cache.find(tag);
  if (cached != State().cache.end()) co_return cached->second;
  // Works on a copy, because resetForTesting() may clear the stored function while this coroutine
  // is suspended inside the call.
  MessageInitializer initializer = State().initializer;
  bool loaded = co_await initializer(tag);
  State().cache[tag] = loaded;
  co_return loaded;
}

// Runs its body once; the flag is set only at the end, after the lookup and the observer
// registration have both succeeded.
toolkit::Future<void> EnsureSystemLocale() {
  if (State().systemLocaleInitialised) co_return;
  std::string system = co_await toolkit::intl::FindSystemLocale();
  State().systemLocale->setValue(system);
  toolkit::Binding& binding = toolkit::Binding::ensureInitialized();
  State().observer = std::make_unique<LocaleObserver>([](const std::vector<std::string>& locales) {
    std::string list = "[";
    for (size_t i = 0; i < locales.size(); ++i) list += (i ? ", " : "") + locales[i];
    Log().info("System locale changed: " + list + "]");
    // An empty list keeps the system locale as it was. Otherwise only the first entry counts: for
    // "de-DE" followed by "en-US" the system locale becomes "de-DE".
    if (locales.empty()) return;
    try {
      State().systemLocale->setValue(toolkit::intl::ParseLocale(locales.front()).toLanguageTag());
    } catch (const toolkit::Error& e) {
      // A tag that cannot be parsed is logged and dropped, leaving the previous system locale in
      // force.
      Log().warning("Ignoring the platform locale " + redact(locales.front()) + ": " + e.toString());
    }
  });
  // The binding receives a raw pointer while State() owns the observer, so the observer has to be
  // removed from the binding before it is destroyed, as resetForTesting() does.
  binding.addObserver(State().observer.get());
  State().observed = &binding;
  State().systemLocaleInitialised = true;
}

}  // namespace

// Accepts one initializer until resetForTesting(); a second call gets a failed future and leaves
// the first in place. Clearing the warned tags lets each locale be reported again under the new
// initializer.
toolkit::Future<void> initializeMessages(MessageInitializer initializer) {
  if (State().initializer) {
    return toolkit::Future<void>::Failed(toolkit::StateError("messageInitializer already set!"));
  }
  State().initializer = std::move(initializer);
  State().warned.clear();
  return toolkit::MakeFuture();
}

toolkit::Future<bool> loadMessagesForLocale(std::string tag) {
  if (!State().initializer) {
    throw toolkit::ArgumentError("Message initializer not set, call initializeMessages() first!");
  }
  bool loaded = co_await CachedInitializer(tag);
  // insert().second is true only the first time a tag is added, so each tag is warned about once,
  // even though a cached false comes back on every load. Tags that load are not added.
  if (!loaded && State().warned.insert(tag).second) {
    Log().warning("No localized messages loaded for " + redact(tag) + ", falling back to default messages.");
  }
  co_return loaded;
}

toolkit::Future<void> I18n::initializeMessages(MessageInitializer initializer) {
  // A rejected second initializer throws here, before any locale state is touched.
  co_await ferrane::initializeMessages(std::move(initializer));
  if (!State().followDefault) {
    State().followDefault = toolkit::MakeListener([] {
      LocaleTag tag = State().defaultLocale->value();
      try {
        toolkit::intl::SetDefaultLocale(tag);
      } catch (const toolkit::Error& e) {
        Log().warning("Keeping the default locale: " + e.toString());
      }
      Log().info("Default locale set to: " + toolkit::intl::DefaultLocale());
    });
    // Attached before the system locale is looked up, so that the value found by
    // EnsureSystemLocale() also reaches the toolkit's default locale.
    State().defaultLocale->addListener(State().followDefault);
  }
  co_await EnsureSystemLocale();
  if (!toolkit::DateLocalizationsLoaded()) co_await toolkit::LoadDateLocalizations();
}

std::shared_ptr<toolkit::ValueListenable<LocaleTag>> I18n::defaultLocale() { return State().defaultLocale; }

// Prefers the locale of the surrounding Localizations widget, then the default locale, and gives
// an empty string when neither is set.
std::string I18n::localeOf(toolkit::BuildContext& context) {
  if (auto locale = toolkit::Localizations::localeOf(context)) return locale->toLanguageTag();
  return State().defaultLocale->value().value_or("");
}

toolkit::intl::Locale I18n::parseLocale(const std::string& tag) { return toolkit::intl::ParseLocale(tag); }

void I18n::setOverrideLocale(LocaleTag tag) { State().overrideLocale->setValue(std::move(tag)); }
void I18n::setSystemLocale(LocaleTag tag) { State().systemLocale->setValue(std::move(tag)); }

void I18n::resetForTesting() {
  LibraryState& s = State();
  // The listener goes first; otherwise clearing the override further down could run it and set the
  // toolkit's default locale again.
  if (s.followDefault) s.defaultLocale->removeListener(s.followDefault);
  // The stored pointer is dereferenced only if it is still the current binding, since that binding
  // may be gone by now.
  if (s.observed != nullptr && toolkit::Binding::instanceOrNull() == s.observed) s.observed->removeObserver(s.observer.get());
  s.followDefault.reset();
  s.observed = nullptr;
  s.observer.reset();
  s.initializer = nullptr;
  s.cache.clear();
  s.warned.clear();
  s.systemLocaleInitialised = false;
  s.overrideLocale->setValue(std::nullopt);
  // The toolkit's default is cleared before it is read back on the next line, so a locale set
  // earlier does not leak into the fresh system locale.
  toolkit::intl::SetDefaultLocale(std::nullopt);
  s.systemLocale->setValue(toolkit::intl::DefaultLocale());
}

toolkit::Future<std::shared_ptr<const void>> DefaultLocalizationsDelegate::load(
    const toolkit::intl::Locale& locale) const {
  // Loading matters here for its effect on the message tables, not for its value: the flag is
  // dropped and the delegate yields a null pointer, so a locale without messages still counts as
  // loaded.
  return loadMessagesForLocale(locale.toLanguageTag()).then([](bool) { return std::shared_ptr<const void>(); });
}

toolkit::ComponentRef Localized::build(toolkit::BuildContext&) const {
  auto delegates = toolkit::StandardLocalizationsDelegates();
  delegates.push_back(std::make_shared<DefaultLocalizationsDelegate>());
  return toolkit::Make<toolkit::Localizations>(I18n::parseLocale(localeTag_), std::move(delegates), child_);
}

// Rebuilds Localized whenever the default locale changes. The child is handed through the builder,
// so it is not constructed again each time. With no default locale set, the toolkit's own default
// is used.
toolkit::ComponentRef DefaultLocalization::build(toolkit::BuildContext&) const {
  return toolkit::Make<toolkit::ValueListenableBuilder<LocaleTag>>(
      I18n::defaultLocale(),
      [](toolkit::BuildContext&, const LocaleTag& tag, const toolkit::ComponentRef& child) -> toolkit::ComponentRef {
        return toolkit::Make<Localized>(tag.value_or(toolkit::intl::DefaultLocale()), child);
      },
      child_);
}

std::string fontPrefetchText() {
  std::string text;
  // Covers the 95 printable ASCII characters, from space (32) to tilde (126). Stopping below 127
  // also keeps a signed char from overflowing.
  for (char c = 32; c < 127; ++c) text += c;
  return text + "\xe2\x80\xb2";  // U+2032 PRIME
}

// The UI's font roles; fontconfig resolves each to an installed font and falls
// back to the default sans family for those a device lacks.
const std::vector<FontPrefetchEntry>& fontPrefetchEntries() {
  static const std::vector<std::string> kScripts = {
      "Noto Naskh Arabic UI", "Noto Sans Bengali UI", "Noto Sans Canadian Aboriginal", "Noto Sans Devanagari UI",
      "Noto Sans Gujarati UI", "Noto Sans CJK JP", "Noto Sans Kannada UI", "Noto Sans CJK KR",
      "Noto Sans Malayalam UI", "Noto Sans Myanmar UI", "Noto Sans CJK SC", "Noto Sans Sinhala UI",
      "Noto Sans Tamil UI", "Noto Sans CJK TC", "Noto Sans Telugu UI", "Noto Sans Thai UI", "Noto Serif Khmer",
      "Droid Sans", "Noto Sans Symbols", "Noto Color Emoji"};
  // One family may appear several times with different fallback lists; each entry gets a layout of
  // its own in prefetchFonts(). The scripts list is copied in, so it has to be defined first.
  static const std::vector<FontPrefetchEntry> kEntries = {
      {"Brand Sans", {}},
      {toolkit::kDefaultFontFamily, {}},
      {"Brand Sans", {"sans-serif"}},
      {"Brand Sans", kScripts},
      {"Brand Display", kScripts},
  };
  return kEntries;
}

toolkit::Future<void> prefetchFonts(LocaleTag locale) {
  toolkit::TimelineTask task;
  task.start("prefetching fonts for locale: " + locale.value_or("null"));
  const std::string text = fontPrefetchText();
  for (const FontPrefetchEntry& entry : fontPrefetchEntries()) {
    toolkit::ParagraphBuilder builder({.fontFamily = entry.family});
    builder.pushStyle({.fontFamily = entry.family, .fontFamilyFallback = entry.fallback, .locale = locale});
    builder.addText(text);
    // The paragraph is discarded; the layout is run only to make the toolkit resolve the entry's
    // fonts for this text. All entries are laid out before the function returns, so the future it
    // gives back is already complete.
    builder.build()->layout(kFontPrefetchWidth);
  }
  task.finish();
  return toolkit::MakeFuture();
}

}  // namespace ferrane
