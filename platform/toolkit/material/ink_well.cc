/*
 * Turns gestures and focus on a component into ink on the nearest Material. A press creates a
 * splash through a factory and fades in a highlight; the tap, long press or cancel that follows
 * tells the splash how to finish and drops it as the current one. The splash then fades on its own
 * clock and, once disposed, calls back to leave the list of live splashes. The caller's gesture
 * callbacks run after the ink is updated, and also where no Material is found.
 */
#include "platform/toolkit/material/ink_well.h"

#include <algorithm>

#include "platform/toolkit/focus/focus.h"
#include "platform/toolkit/semantics/semantics.h"

namespace toolkit {

namespace {
// A function-local static is built on first use, so static initialisation order does not matter.
// It grows until ClearRecorded, and Recorded hands out a reference to this same live list.
std::vector<Feedback::Kind>& FeedbackLog() {
  static std::vector<Feedback::Kind> log;
  return log;
}
}  // namespace

void Feedback::ForTap() { FeedbackLog().push_back(Kind::kTapSound); }
void Feedback::ForLongPress() { FeedbackLog().push_back(Kind::kLongPressVibration); }
const std::vector<Feedback::Kind>& Feedback::Recorded() { return FeedbackLog(); }
void Feedback::ClearRecorded() { FeedbackLog().clear(); }

namespace {

class InkWellState final : public StateOf<InkWell>, public InkWellInspector {
 public:
  const std::vector<std::shared_ptr<InteractiveInkFeature>>& splashes() const override { return splashes_; }
  InteractiveInkFeature* currentSplash() const override { return current_.get(); }
  InkHighlight* pressHighlight() const override { return pressed_.get(); }

  void dispose() override {
    // Iterates over a copy because disposing a splash runs its onRemoved callback, which erases it
    // from splashes_ and would invalidate the loop.
    auto splashes = splashes_;
    for (auto& s : splashes) s->dispose();
    splashes_.clear();
    current_ = nullptr;
    for (auto* h : {&pressed_, &focused_}) {
      if (*h) (*h)->dispose();
      *h = nullptr;
    }
  }

  ComponentRef build(BuildContext&) override {
    const InkWell::Args& a = component().args();
    bool enabled = a.onTap || a.onTapDown || a.onLongPress || a.onTapCancel;
    GestureDetector::Args g{.behavior = HitTestBehavior::kOpaque, .child = a.child};
    if (enabled) {
      g.onTapDown = [this](const TapDownDetails& d) { handleTapDown(d); };
      g.onTap = [this] { handleTap(); };
      g.onTapCancel = [this] { handleTapCancel(); };
      if (a.onLongPress) g.onLongPress = [this] { handleLongPress(); };
    } else {
      g.behavior = HitTestBehavior::kDeferToChild;
    }
    ComponentRef detector = GestureDetector::Make(std::move(g));
    ComponentRef focus = Focus::Make({.child = detector,
                                      .autofocus = a.autofocus,
                                      .onFocusChange = [this](bool has) { handleFocus(has); },
                                      .canRequestFocus = enabled && a.canRequestFocus,
                                      .includeSemantics = false,
                                      .debugLabel = "ink well"});
    if (a.excludeFromSemantics) return focus;
    // A semantic tap calls onTap directly, bypassing handleTap, so it records no feedback and
    // touches no splash. A well with just onLongPress counts as enabled but passes an empty onTap.
    return Semantics::Make({.button = enabled, .enabled = enabled, .onTap = enabled ? a.onTap : nullptr}, focus);
  }

 private:
  RenderBox* box() const { return dynamic_cast<RenderBox*>(context().findRenderObject()); }

  InkFeatureParams params(Color color, Offset position) {
    const InkWell::Args& a = component().args();
    InkFeatureParams p;
    p.controller = Material::Of(context());
    p.referenceBox = box();
    p.position = position;
    p.color = color;
    p.containedInkWell = a.containedInkWell;
    p.borderRadius = a.borderRadius;
    p.customBorder = a.customBorder;
    p.radius = a.radius;
    const auto* dir = context().getInheritedComponentOfExactType<Directionality>();
    p.textDirection = dir ? dir->direction() : TextDirection::kLtr;
    return p;
  }

  std::shared_ptr<InkHighlight> makeHighlight(Color color) {
    InkFeatureParams p = params(color, {});
    if (!p.controller || !p.referenceBox) return nullptr;
    auto h = std::make_shared<InkHighlight>(p, component().args().highlightShape);
    p.controller->addInkFeature(h);
    return h;
  }

  // Fades `slot`'s highlight in (making it when needed) or out.
  void showHighlight(std::shared_ptr<InkHighlight>& slot, bool on, Color color) {
    if (on) {
      // A highlight that faded out has disposed itself while the slot still points to it, so it
      // must be replaced; one that is still fading is turned round from its present alpha.
      if (slot && !slot->disposed()) {
        slot->activate();
      } else {
        slot = makeHighlight(color);
      }
    } else if (slot) {
      slot->deactivate();
    }
  }
  void setPressHighlight(bool on) {
    showHighlight(pressed_, on, component().args().highlightColor.value_or(Theme::Of(context()).highlightColor));
  }
  void handleFocus(bool has) {
    showHighlight(focused_, has, component().args().focusColor.value_or(Theme::Of(context()).focusColor));
  }

  void handleTapDown(const TapDownDetails& d) {
    const InkWell::Args& a = component().args();
    const ThemeData& theme = Theme::Of(context());
    RenderBox* b = box();
    InkController* controller = Material::Of(context());
    if (b && controller) {
      InkFeatureParams p = params(a.splashColor.value_or(theme.splashColor), b->globalToLocal(d.globalPosition));
      // Expires with this state, so that a splash removed later does not touch a destroyed object.
      std::weak_ptr<bool> alive = alive_;
      // The callback has to exist before the splash does, so it finds the splash through this
      // holder, filled in after create. The holder is weak because the splash stores the callback,
      // and a strong pointer would form a cycle that keeps the splash alive.
      auto holder = std::make_shared<std::weak_ptr<InteractiveInkFeature>>();
      p.onRemoved = [this, alive, holder] {
        if (alive.expired()) return;
        auto s = holder->lock();
        splashes_.erase(std::remove(splashes_.begin(), splashes_.end(), s), splashes_.end());
        if (current_ == s) current_ = nullptr;
      };
      InkFeatureFactoryRef factory = a.splashFactory ? a.splashFactory : theme.splashFactory;
      if (!factory) factory = InkSplash::SplashFactory();
      auto splash = factory->create(p);
      *holder = splash;
      // The factory has already added the splash to the material; this list tracks it for dispose
      // and inspection. After a quick second press it can hold two splashes, the first fading and
      // the second current.
      splashes_.push_back(splash);
      current_ = splash;
    }
    setPressHighlight(true);
    if (a.onTapDown) a.onTapDown(d);
  }

  void handleTap() {
    const InkWell::Args& a = component().args();
    // There is no current splash when no Material was found or the splash is already removed.
    // Clearing current_ leaves the fading splash in splashes_, out of reach of a later cancel.
    if (current_) current_->confirm();
    current_ = nullptr;
    setPressHighlight(false);
    if (a.enableFeedback) Feedback::ForTap();
    if (a.onTap) a.onTap();
  }

  void handleTapCancel() {
    if (current_) current_->cancel();
    current_ = nullptr;
    setPressHighlight(false);
    if (component().args().onTapCancel) component().args().onTapCancel();
  }

  void handleLongPress() {
    const InkWell::Args& a = component().args();
    if (current_) current_->confirm();
    current_ = nullptr;
    setPressHighlight(false);
    if (a.enableFeedback) Feedback::ForLongPress();
    if (a.onLongPress) a.onLongPress();
  }

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<std::shared_ptr<InteractiveInkFeature>> splashes_;
  std::shared_ptr<InteractiveInkFeature> current_;
  std::shared_ptr<InkHighlight> pressed_, focused_;
};

}  // namespace

std::unique_ptr<State> InkWell::createState() const { return std::make_unique<InkWellState>(); }

}  // namespace toolkit
