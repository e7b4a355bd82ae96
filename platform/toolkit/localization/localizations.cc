/*
 * Connects a locale to a component tree. The state starts the delegates' loads when it is created
 * and again when the locale or a delegate calls for it, while build wraps the child in an
 * inherited scope and a text direction without waiting for those loads. localeOf reads that scope
 * from below. The date delegate goes through LoadDateLocalizations, whose completion flag is
 * shared by the whole process.
 */
#include "platform/toolkit/localization/localizations.h"

#include <set>

namespace toolkit {
namespace {

bool& DateLoaded() {
  static bool loaded = false;
  return loaded;
}

// The standard delegates load nothing of their own: the components' and text
// strings are the toolkit's built-in ones, the dates come from the
// internationalisation library.
class StandardDelegate final : public LocalizationsDelegate {
 public:
  explicit StandardDelegate(bool dates) : dates_(dates) {}
  Future<std::shared_ptr<const void>> load(const intl::Locale&) const override {
    if (!dates_) return MakeFuture(std::shared_ptr<const void>());
    // The result is null here as well; the future only tells when the date data is ready.
    return LoadDateLocalizations().then([] { return std::shared_ptr<const void>(); });
  }
  bool shouldReload(const LocalizationsDelegate&) const override { return false; }

 private:
  bool dates_;
};

// Makes the scope's locale reachable from below.
class LocalizationsScope final : public InheritedComponent {
 public:
  LocalizationsScope(intl::Locale locale, ComponentRef child)
      : InheritedComponent(std::move(child)), locale_(std::move(locale)) {}
  const intl::Locale& locale() const { return locale_; }
  // Dependents are notified only when the locale differs. The cast relies on being handed an older
  // scope of this same class.
  bool updateShouldNotify(const InheritedComponent& old) const override {
    return !(static_cast<const LocalizationsScope&>(old).locale_ == locale_);
  }

 private:
  intl::Locale locale_;
};

class LocalizationsState final : public StateOf<Localizations> {
 public:
  void initState() override { load(); }
  void didUpdateComponent(const Component& oldComponent) override {
    const auto& old = static_cast<const Localizations&>(oldComponent);
    // Comparing the sizes first keeps the index in the loop below valid for both lists.
    bool reload = !(old.locale() == component().locale()) || old.delegates().size() != component().delegates().size();
    for (size_t i = 0; !reload && i < old.delegates().size(); ++i) {
      // Delegates are paired by position, and the new one decides about the old. A single yes
      // reloads the whole list, not just that delegate.
      reload = component().delegates()[i]->shouldReload(*old.delegates()[i]);
    }
    if (reload) load();
  }
  void dispose() override { *alive_ = false; }
  ComponentRef build(BuildContext&) override {
    const auto& c = component();
    return Make<LocalizationsScope>(c.locale(), Make<Directionality>(TextDirectionOf(c.locale()), c.child()));
  }

 private:
  void load() {
    for (const auto& delegate : component().delegates()) {
      // Each future is detached, so neither the results nor the order of completion reach this
      // state.
      if (delegate->isSupported(component().locale())) delegate->load(component().locale()).detach();
    }
  }
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

TextDirection TextDirectionOf(const intl::Locale& locale) {
  // Only the language code is looked up, so "ar" and "ar-EG" give the same answer. "iw" is the
  // older code for Hebrew, listed beside "he".
  static const std::set<std::string> kRtl = {"ar", "arc", "ckb", "dv", "fa", "he", "iw", "ks", "ps", "sd", "ug", "ur", "yi"};
  return kRtl.count(locale.languageCode) ? TextDirection::kRtl : TextDirection::kLtr;
}

std::vector<LocalizationsDelegateRef> StandardLocalizationsDelegates() {
  return {std::make_shared<StandardDelegate>(false), std::make_shared<StandardDelegate>(false),
          std::make_shared<StandardDelegate>(true)};
}

Future<void> LoadDateLocalizations() {
  if (DateLoaded()) return MakeFuture();
  // The flag is set on completion, not at the call, so DateLocalizationsLoaded() stays false while
  // the work is pending.
  return intl::InitializeDateFormatting().then([] { DateLoaded() = true; });
}

bool DateLocalizationsLoaded() { return DateLoaded(); }

std::unique_ptr<State> Localizations::createState() const { return std::make_unique<LocalizationsState>(); }

std::optional<intl::Locale> Localizations::localeOf(BuildContext& context) {
  // This lookup also registers the context as a dependent, so it is rebuilt when the scope's
  // locale changes.
  const auto* scope = context.dependOnInheritedComponentOfExactType<LocalizationsScope>();
  if (scope == nullptr) return std::nullopt;
  return scope->locale();
}

}  // namespace toolkit
