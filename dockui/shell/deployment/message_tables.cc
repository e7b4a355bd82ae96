// The locale table units, their loader table and the message initializer.

#include "dockui/shell/deployment/messages.h"
#include "platform/toolkit/runtime/errors.h"

namespace dockui::shell::deployment::messages {
namespace internal {
// Locale message tables are loaded and registered here on request. A locale name is resolved
// against the loader table, the matching loader marks that locale's unit as loaded, and the
// app-wide lookup then asks the finder for the table and keeps it. The loaded flags and tables
// live in one process-wide map that the loaders, the finders and the test reset share. A loader
// has to finish before its locale is registered, because the finder passes over units not yet
// loaded.
CompositeMessageLookup& EnsureMessageLookup();
void ResetLookup();
}  // namespace internal

namespace {

// One locale's table unit: loaded by its loader, its table created on the
// first find after that.
struct TableUnit {
  std::string_view jsonText;
  bool loaded = false;
  std::shared_ptr<const MessageLookup> table;
};

std::map<std::string, TableUnit>& Units() {
  static auto* units = [] {
    auto* map = new std::map<std::string, TableUnit>();
    // Just the view of each JSON text is stored, so the generated text has to outlive the map;
    // parsing waits for the table's first use.
    for (const internal::GeneratedTable& generated : internal::GeneratedTables()) {
      (*map)[std::string(generated.localeName)].jsonText = generated.jsonText;
    }
    return map;
  }();
  return *units;
}

}  // namespace

// Each name here needs an entry in GeneratedTables(), since Units().at() throws std::out_of_range
// for a name without one.
const std::vector<std::string>& tableLocales() {
  static const auto* locales = new std::vector<std::string>{
      "da",    "de_AT", "de_CH", "de",    "en_AU", "en_CA", "en_GB", "en_IE", "en_IN", "en_SG",
      "en_ZA", "es_CL", "es_CO", "es_MX", "es_PE", "es_PR", "es_US", "es",    "fr_CA", "fr_CH",
      "fr",    "it",    "ja",    "ko",    "nb",    "nl",    "no",    "pt",    "sv",    "zh_TW"};
  return *locales;
}

const std::map<std::string, std::function<toolkit::Future<void>()>>& _deferredLibraries() {
  static const auto* loaders = [] {
    auto* map = new std::map<std::string, std::function<toolkit::Future<void>()>>();
    for (const std::string& locale : tableLocales()) {
      // Every unit is part of the module: loading it completes at once.
      (*map)[locale] = [locale] {
        Units().at(locale).loaded = true;
        return toolkit::MakeFuture();
      };
    }
    return map;
  }();
  return *loaders;
}

std::shared_ptr<const MessageLookup> _findExact(const std::string& localeName) {
  for (const std::string& locale : tableLocales()) {
    if (locale != localeName) continue;
    TableUnit& unit = Units().at(locale);
    // A known locale that is not loaded is an error, while an unknown name falls out of the loop
    // and returns null.
    if (!unit.loaded) throw toolkit::StateError("The message table of " + locale + " has not been loaded");
    if (!unit.table) unit.table = std::make_shared<const MessageLookup>(locale, unit.jsonText);
    return unit.table;
  }
  return nullptr;
}

bool _messagesExistFor(const std::string& localeName) {
  try {
    // A unit not yet loaded counts as having no messages, so verifiedLocale() moves on to the next
    // candidate instead of failing.
    return _findExact(localeName) != nullptr;
  } catch (const toolkit::Error&) {
    return false;
  }
}

std::shared_ptr<const MessageLookup> _findGeneratedMessagesFor(const std::string& localeName) {
  auto actual = verifiedLocale(localeName, _messagesExistFor);
  return actual ? _findExact(*actual) : nullptr;
}

toolkit::Future<bool> initializeMessages(std::string localeName) {
  const auto& loaders = _deferredLibraries();
  // "de-AT" resolves to "de_AT"; "en-US" tries "en-US", "en_US" and "en", finds no loader and
  // gives false.
  auto resolved = verifiedLocale(localeName, [&loaders](const std::string& name) { return loaders.count(name) > 0; });
  if (!resolved) co_return false;
  const std::function<toolkit::Future<void>()> loader = loaders.at(*resolved);
  co_await loader();
  // Registering before the loader is done could pick the wrong table: with "de" loaded and "de_AT"
  // not, the finder would settle on "de" and it would be stored as "de_AT".
  internal::EnsureMessageLookup().addLocale(*resolved, _findGeneratedMessagesFor);
  co_return true;
}

void resetMessagesForTesting() {
  // The lookup goes together with the units; if it stayed, addLocale() would find the old names
  // and skip the fresh tables.
  internal::ResetLookup();
  for (auto& [locale, unit] : Units()) {
    unit.loaded = false;
    unit.table.reset();
  }
}

}  // namespace dockui::shell::deployment::messages
