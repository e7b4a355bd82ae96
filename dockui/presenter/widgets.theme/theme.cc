/*
 * Turns a provider's theme into something the component tree can depend on, and governed colours
 * into packed display colours. The scope's state listens to its provider: a notification calls
 * setState, and the next build wraps the child in a new InheritedTheme holding the provider's
 * value. TLTheme::of reads that theme back further down the tree. Both rely on a TLTheme holding a
 * non-null mode, which its constructor enforces.
 */
#include "dockui/presenter/widgets.theme/theme.h"

#include <cmath>

#include "platform/toolkit/runtime/errors.h"

namespace dockui::presenter {

namespace {

ferrane::Ref<TLThemeMode> ModeOf(TLThemeMode::Mode mode) {
  TLThemeMode message;
  message.set_mode(mode);
  return ferrane::Ref<TLThemeMode>::Frozen(std::move(message));
}

// One channel: times 255, truncated toward zero, low 8 bits. The remainder is
// taken on the double, which is exact and defined for every finite value.
uint32_t Channel(float value, const char* name) {
  // The float is widened first, so even the largest finite channel times 255 fits in a double and
  // the check below rejects just NaN and infinities.
  double scaled = std::trunc(double(value) * 255.0);
  if (!std::isfinite(scaled)) {
    throw toolkit::ArgumentError("colour channel is not a finite number: " + std::to_string(value), name);
  }
  double low = std::fmod(scaled, 256.0);
  // fmod keeps the sign of its first operand, and converting a negative double to unsigned is
  // undefined, so negatives are moved into 0..255. A channel of -0.5 gives -127.5, truncated to
  // -127, then 129.
  if (low < 0) low += 256.0;
  return uint32_t(low);
}

// Keeps one listener registered with exactly the provider the component currently names. The
// provider is dereferenced throughout, so it must not be null.
class ThemeScopeState final : public toolkit::StateOf<ThemeScope> {
 public:
  void initState() override {
    listener_ = toolkit::MakeListener([this] { setState(); });
    component().provider()->addListener(listener_);
  }
  void didUpdateComponent(const toolkit::Component& oldComponent) override {
    auto& old = static_cast<const ThemeScope&>(oldComponent);
    // A rebuilt parent may pass another provider. Without the move, the old provider would keep
    // calling this state and changes of the new one would go unnoticed.
    if (old.provider() != component().provider()) {
      old.provider()->removeListener(listener_);
      component().provider()->addListener(listener_);
    }
  }
  void dispose() override { component().provider()->removeListener(listener_); }
  toolkit::ComponentRef build(toolkit::BuildContext&) override {
    return toolkit::Make<InheritedTheme>(component().provider()->value(), component().child());
  }

 private:
  toolkit::ListenerRef listener_;
};

}  // namespace

const ferrane::Ref<TLThemeMode>& lightThemeMode() {
  static const ferrane::Ref<TLThemeMode> mode = ModeOf(TLThemeMode::LIGHT_THEME);
  return mode;
}

const ferrane::Ref<TLThemeMode>& darkThemeMode() {
  static const ferrane::Ref<TLThemeMode> mode = ModeOf(TLThemeMode::DARK_THEME);
  return mode;
}

TLTheme::TLTheme(ferrane::Ref<TLThemeMode> themeMode) : themeMode_(std::move(themeMode)) {
  // Checks the member because the parameter has already been moved from. The other methods
  // dereference the mode without a check of their own.
  if (themeMode_.isNull()) throw toolkit::ArgumentError::NotNull("themeMode");
}

std::string TLTheme::toString() const { return "TLTheme(" + TLThemeMode::Mode_Name(themeMode_->mode()) + ")"; }

TLTheme TLTheme::of(toolkit::BuildContext& context) {
  const InheritedTheme* scope = context.dependOnInheritedComponentOfExactType<InheritedTheme>();
  return scope ? scope->theme() : TLTheme(darkThemeMode());
}

std::unique_ptr<toolkit::State> ThemeScope::createState() const { return std::make_unique<ThemeScopeState>(); }

toolkit::ComponentRef TLScrollViewportDecorations::build(toolkit::BuildContext&) const {
  return toolkit::Make<toolkit::ScrollConfiguration>(std::make_shared<const TLScrollBehavior>(), child_);
}

toolkit::BoxDecoration TLFeatures::themedShadowDecoration(const TLTheme& theme) {
  return toolkit::BoxDecoration{
      .borderRadius = toolkit::BorderRadius::Circular(16),
      .boxShadow = {toolkit::BoxShadow{.color = kThemedShadowColor.extractFrom(theme),
                                       .offset = toolkit::Offset(4, 4),
                                       .blurRadius = 4,
                                       .spreadRadius = 0}},
  };
}

toolkit::Color colorFromProto(const orrindale::api::core_types::governed::Color& color) {
  // Channel returns at most 255, so the shifted bytes cannot overlap. The operands have no fixed
  // evaluation order, so with two bad channels either name may be reported.
  return toolkit::Color(Channel(color.alpha(), "alpha") << 24 | Channel(color.red(), "red") << 16 |
                        Channel(color.green(), "green") << 8 | Channel(color.blue(), "blue"));
}

}  // namespace dockui::presenter
