/*
 * Paints surfaces with elevation, fill, border and clip, and runs the animated ink between a
 * surface's fill and its child. A Material's state animates shape and elevation by rebuilding its
 * render box, which is also the ink controller that wells look up through Material::Of. Features
 * are shared objects listed in that controller; their animations tick through the Material's
 * state, mark the box for repaint, and change the radius or alpha read at the next paint. When a
 * fade ends, the feature disposes itself in a microtask, leaves the list and runs its removal
 * callback. Disposal can therefore change the list from inside a loop, which is why loops over it
 * work on copies.
 */
#include "platform/toolkit/material/material.h"

#include <algorithm>
#include <cmath>

#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/rendering/layer.h"

namespace toolkit {

// ---------------------------------------------------------------- physical shape

void PaintElevationShadow(Canvas& canvas, const Path& path, double elevation, Color shadowColor) {
  // Written as a negated comparison so that NaN is rejected along with zero and negative
  // elevations.
  if (!(elevation > 0) || !std::isfinite(elevation) || shadowColor.alpha() == 0) return;
  Color color = shadowColor.withOpacity(shadowColor.opacity() * 0.35);
  // Elevation 4 moves the path down by 2 and blurs it by 2; an opaque shadow colour is drawn at
  // opacity 0.35.
  canvas.drawShadowPath(path.shift({0, elevation / 2}), color, elevation / 2);
}

void RenderPhysicalShape::setConfig(Config config) {
  // Compared before config_ is overwritten. Switching the clip can change whether compositing is
  // needed, while the other settings just need a repaint. None of them affects the size, so no
  // layout is requested.
  bool clipChanged = config.clipBehavior != config_.clipBehavior;
  config_ = std::move(config);
  if (clipChanged) markNeedsCompositingBitsUpdate();
  markNeedsPaint();
}

// Paints back to front: shadow, fill, a background border, then ink and child (clipped if asked),
// and last a foreground border. The shape is resolved twice, at the offset for direct drawing and
// at the origin for the clip, because pushClipPath receives the offset separately.
void RenderPhysicalShape::paint(PaintingContext& context, Offset offset) {
  Rect local = Rect::FromOffsetSize({}, size());
  Rect rect = Rect::FromOffsetSize(offset, size());
  auto outerPath = [this](const Rect& r) {
    if (config_.shape) return config_.shape->getOuterPath(r);
    Path p;
    p.addRect(r);
    return p;
  };
  Canvas& canvas = context.canvas();
  Path outer = outerPath(rect);
  PaintElevationShadow(canvas, outer, config_.elevation, config_.shadowColor);
  if (config_.color && config_.color->alpha() > 0) canvas.drawPath(outer, Paint{*config_.color});
  // Takes its context and offset as arguments because the clip may run it on a different context
  // from the one paint was given.
  auto paintContent = [this](PaintingContext& ctx, Offset o) {
    paintBelowChild(ctx.canvas(), o);
    if (child()) ctx.paintChild(*child(), o);
  };
  if (config_.shape && !config_.borderOnForeground) config_.shape->paint(canvas, rect);
  if (config_.clipBehavior != Clip::kNone) {
    context.pushClipPath(needsCompositing(), offset, outerPath(local), paintContent, config_.clipBehavior);
  } else {
    paintContent(context, offset);
  }
  // Fetches the canvas again, since pushing a clip or painting the child may have replaced the one
  // taken earlier.
  if (config_.shape && config_.borderOnForeground) config_.shape->paint(context.canvas(), rect);
}

bool RenderPhysicalShape::hitTest(BoxHitTestResult& result, Offset position) {
  // Hits follow the shape even when nothing is clipped. In a 100 by 100 circle, the point (5, 5)
  // lies about 64 from the centre, beyond the radius of 50, and misses.
  if (config_.shape && !config_.shape->getOuterPath(Rect::FromOffsetSize({}, size())).contains(position)) {
    return false;
  }
  return RenderProxyBox::hitTest(result, position);
}

void RenderPhysicalShape::debugDescribe(std::vector<std::string>& properties) const {
  RenderProxyBox::debugDescribe(properties);
  properties.push_back("elevation: " + std::to_string(config_.elevation));
}

RenderPhysicalShape::Config PhysicalModel::config() const {
  // A circle ignores borderRadius.
  ShapeBorderRef shape = args_.shape == BoxShape::kCircle
                             ? ShapeBorderRef(std::make_shared<CircleBorder>())
                             : ShapeBorderRef(std::make_shared<RoundedRectangleBorder>(BorderSide::None(),
                                                                                       args_.borderRadius));
  return {.shape = shape, .elevation = args_.elevation, .color = args_.color, .shadowColor = args_.shadowColor,
          .clipBehavior = args_.clipBehavior};
}

std::shared_ptr<RenderObject> PhysicalModel::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderPhysicalShape>(config());
}

void PhysicalModel::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderPhysicalShape&>(r).setConfig(config());
}

// ---------------------------------------------------------------- ink controller

RenderInkMaterial::~RenderInkMaterial() { disposeInkFeatures(); }

// The list shares ownership, so a feature stays alive while it is listed. Features paint in the
// order they were added, later ones on top.
void RenderInkMaterial::addInkFeature(std::shared_ptr<InkFeature> feature) {
  features_.push_back(std::move(feature));
  markNeedsPaint();
}

void RenderInkMaterial::removeInkFeature(InkFeature& feature) {
  auto it = std::find_if(features_.begin(), features_.end(), [&](const auto& f) { return f.get() == &feature; });
  // An unknown feature is ignored, so removal may be repeated. The erase below can release the
  // last reference to the feature.
  if (it == features_.end()) return;
  features_.erase(it);
  markNeedsPaint();
}

void RenderInkMaterial::disposeInkFeatures() {
  // Each dispose calls back into removeInkFeature, which erases from features_, so the loop needs
  // its own copy.
  auto features = features_;
  for (auto& f : features) f->dispose();
  features_.clear();
}

void RenderInkMaterial::paintBelowChild(Canvas& canvas, Offset offset) {
  if (features_.empty()) return;
  canvas.save();
  // Ink is held to the material's bounding rectangle, even for uncontained splashes. Rounded or
  // circular outlines cut the ink just when the config asks for a clip.
  canvas.clipRect(Rect::FromOffsetSize(offset, size()));
  auto features = features_;
  for (auto& f : features) f->paint(canvas, *this, offset);
  canvas.restore();
}

// ---------------------------------------------------------------- ink features

InkFeature::InkFeature(InkController& controller, RenderBox& referenceBox, std::function<void()> onRemoved)
    : controller_(&controller),
      referenceBox_(std::static_pointer_cast<RenderObject>(referenceBox.shared_from_this())),
      onRemoved_(std::move(onRemoved)) {}

// The temporary shared pointer is gone on return, so the result is valid only while something else
// owns the box. The cast holds because the constructor accepts nothing but a RenderBox.
RenderBox* InkFeature::referenceBox() const { return static_cast<RenderBox*>(referenceBox_.lock().get()); }

// The flag is set first so that a nested call returns at once. The feature must be owned by a
// shared_ptr, and it keeps a reference to itself because leaving the controller may drop the last
// one. The callback is moved out before it runs, which also releases what it captured.
void InkFeature::dispose() {
  if (disposed_) return;
  disposed_ = true;
  auto keep = shared_from_this();
  controller_->removeInkFeature(*this);
  if (auto onRemoved = std::move(onRemoved_)) onRemoved();
}

void InkFeature::paint(Canvas& canvas, const RenderObject& materialBox, Offset offset) {
  auto box = referenceBox_.lock();
  if (!box || !box->attached()) return;
  // Only a reference box below this material is painted.
  for (const RenderObject* n = box.get(); n && n != &materialBox; n = n->parent()) {
    if (!n->parent()) return;  // not below this material
  }
  // Maps the box's coordinates to the material's, then to the canvas. With the material painted at
  // (10, 20) and the box at (5, 5) inside it, the box's origin lands on (15, 25).
  Matrix transform = Matrix::Translation(offset.dx, offset.dy).multiply(box->getTransformTo(&materialBox));
  paintFeature(canvas, transform);
}

void InkFeature::PaintInkCircle(Canvas& canvas, const Matrix& transform, const InkFeatureParams& params,
                                RenderBox* referenceBox, Color color, double radius) {
  if (color.alpha() == 0 || !(radius > 0)) return;
  std::optional<Rect> clip;
  // A rectangle callback clips even when the well is not contained. With neither, the circle may
  // spill over the box's edges.
  if (params.rectCallback) {
    clip = params.rectCallback();
  } else if (params.containedInkWell && referenceBox) {
    clip = Rect::FromOffsetSize({}, referenceBox->size());
  }
  canvas.save();
  // A transform that is a plain translation takes the simpler canvas call; the result is the same.
  if (transform.a == 1 && transform.b == 0 && transform.c == 0 && transform.d == 1) {
    canvas.translate(transform.tx, transform.ty);
  } else {
    canvas.transform(transform);
  }
  if (clip) {
    if (params.customBorder) {
      canvas.clipPath(params.customBorder->getOuterPath(*clip));
    } else if (params.borderRadius == BorderRadius::Zero()) {
      canvas.clipRect(*clip);
    } else {
      canvas.clipRRect(params.borderRadius.toRRect(*clip));
    }
  }
  canvas.drawCircle(params.position, radius, Paint{color});
  canvas.restore();
}

void InteractiveInkFeature::setColor(Color color) {
  if (color == color_) return;
  color_ = color;
  controller().markNeedsPaint();
}

namespace {

// Disposes `feature` once the current callback has returned (a controller's
// own listener must not destroy that controller).
void DisposeSoon(const std::weak_ptr<InkFeature>& feature) {
  // Captures a weak pointer, so the pending task neither prolongs the feature's life nor fails if
  // it is gone; disposing twice does nothing.
  ScheduleMicrotask([feature] {
    if (auto f = feature.lock()) f->dispose();
  });
}

// Without a rectangle callback the reference box must not be null.
Size InkAreaSize(const InkFeatureParams& p) {
  if (p.rectCallback) return p.rectCallback().size();
  return p.referenceBox->size();
}

template <class F>
class Factory final : public InteractiveInkFeatureFactory {
 public:
  std::shared_ptr<InteractiveInkFeature> create(const InkFeatureParams& params) const override {
    // Built through make_shared because disposal relies on shared_from_this. The constructor has
    // already started the animations, and the params' controller must not be null.
    auto feature = std::make_shared<F>(params);
    params.controller->addInkFeature(feature);
    return feature;
  }
};

// The given radius, else the farthest corner (plus `margin`) when contained,
// else the default radius.
double TargetRadiusFor(const InkFeatureParams& p, double margin) {
  // A given radius is used without the margin, and a negative one becomes 0.
  if (p.radius) return std::max(0.0, *p.radius);
  if (p.containedInkWell) return SplashRadiusFor(InkAreaSize(p), p.position) + margin;
  return InkCircle::kDefaultRadius;
}

}  // namespace

// Takes the longer distance on each axis, then the diagonal. In a 100 by 90 area pressed at (40,
// 10), dx is 60 and dy is 80, so the radius is 100.
double SplashRadiusFor(Size size, Offset position) {
  double dx = std::max(position.dx, size.width - position.dx);
  double dy = std::max(position.dy, size.height - position.dy);
  return std::sqrt(dx * dx + dy * dy);
}

// ---------------------------------------------------------------- circles

InkCircle::InkCircle(const InkFeatureParams& params, double margin)
    : InteractiveInkFeature(*params.controller, *params.referenceBox, params.color, params.onRemoved),
      params_(params),
      targetRadius_(TargetRadiusFor(params, margin)) {
  // The base class holds the callback that will run; this copy would just keep its captures alive.
  params_.onRemoved = nullptr;
  repaint_ = MakeListener([this] { controller().markNeedsPaint(); });
  done_ = MakeStatusListener([this](AnimationStatus s) {
    if (s == AnimationStatus::kCompleted) DisposeSoon(weak_from_this());
  });
}

// The feature owns what is made here and disposes it in dispose. At most one controller per circle
// should end the feature, the one that fades it out, since its completion triggers disposal.
std::shared_ptr<AnimationController> InkCircle::makeController(Duration duration, bool disposeWhenDone) {
  auto c = AnimationController::Make({.duration = duration, .vsync = &controller().vsync(), .debugLabel = "ink"});
  c->addListener(repaint_);
  if (disposeWhenDone) c->addStatusListener(done_);
  controllers_.push_back(c);
  return c;
}

void InkCircle::dispose() {
  // Guards the controllers against a second dispose. They stop before the feature leaves the
  // material, so no tick arrives afterwards.
  if (disposed()) return;
  for (auto& c : controllers_) c->dispose();
  InteractiveInkFeature::dispose();
}

void InkCircle::paintFeature(Canvas& canvas, const Matrix& transform) {
  // The factor scales the colour's own opacity: a colour of opacity 0.4 at alpha 0.5 is painted at
  // 0.2.
  PaintInkCircle(canvas, transform, params_, referenceBox(), color().withOpacity(color().opacity() * alpha()),
                 radius());
}

// ---------------------------------------------------------------- splash

InkFeatureFactoryRef InkSplash::SplashFactory() {
  static const InkFeatureFactoryRef factory = std::make_shared<Factory<InkSplash>>();
  return factory;
}

InkSplash::InkSplash(const InkFeatureParams& params) : InkCircle(params, 0) {
  radius_ = makeController(Milliseconds(1000));
  // Just the fade disposes the feature, so a held press keeps its full-grown circle.
  fade_ = makeController(Milliseconds(200), true);
  radius_->forward().detach();
}

double InkSplash::radius() const { return targetRadius() * radius_->value(); }
double InkSplash::alpha() const { return 1.0 - fade_->value(); }

void InkSplash::confirm() {
  // The rest of the radius at one pixel per millisecond, fading meanwhile.
  double remaining = targetRadius() * (1.0 - radius_->value());
  // With a target of 100 and a quarter grown, 75 pixels remain and take 75 ms; the minimum is 1
  // ms. The fade still ends the splash after 200 ms, so a very large circle can vanish before it
  // is full.
  radius_->animateTo(1.0, Microseconds(int64_t(std::max(1.0, remaining) * 1000))).detach();
  fade_->forward().detach();
}

// The radius keeps growing at its slow pace during the fade.
void InkSplash::cancel() { fade_->forward().detach(); }

// ---------------------------------------------------------------- ripple

InkFeatureFactoryRef InkRipple::RippleFactory() {
  static const InkFeatureFactoryRef factory = std::make_shared<Factory<InkRipple>>();
  return factory;
}

InkRipple::InkRipple(const InkFeatureParams& params) : InkCircle(params, 5) {
  radius_ = makeController(Milliseconds(1000));
  fadeIn_ = makeController(Milliseconds(75));
  fadeOut_ = makeController(Milliseconds(375), true);
  fadeIn_->forward().detach();
  radius_->forward().detach();
}

double InkRipple::radius() const {
  double t = Curves::EaseOut()->transform(radius_->value());
  // A target of 100 starts at 30, reaches 65 when the eased value is 0.5, and ends at 100.
  return targetRadius() * (0.3 + 0.7 * t);
}

// Multiplying the two fades avoids a jump when a quick tap starts the fade-out early: 0.4 in and
// 0.25 out give 0.3.
double InkRipple::alpha() const { return fadeIn_->value() * (1.0 - fadeOut_->value()); }

void InkRipple::confirm() {
  // Goes on from the radius already reached. At 225 ms it finishes before the 375 ms fade-out
  // removes the ripple.
  radius_->animateTo(1.0, Milliseconds(225)).detach();
  fadeIn_->forward().detach();
  fadeOut_->forward().detach();
}

void InkRipple::cancel() {
  fadeIn_->forward().detach();
  // Out in 75 ms from wherever the fade-out stands.
  fadeOut_->setDuration(Milliseconds(75));
  fadeOut_->forward().detach();
}

// ---------------------------------------------------------------- highlight

InkHighlight::InkHighlight(const InkFeatureParams& params, HighlightShape shape)
    : InteractiveInkFeature(*params.controller, *params.referenceBox, params.color, params.onRemoved),
      params_(params),
      shape_(shape) {
  params_.onRemoved = nullptr;
  fade_ = AnimationController::Make(
      {.duration = Milliseconds(200), .vsync = &controller().vsync(), .debugLabel = "highlight"});
  repaint_ = MakeListener([this] { controller().markNeedsPaint(); });
  fade_->addListener(repaint_);
  faded_ = MakeStatusListener([this](AnimationStatus s) {
    // Disposal needs a finished fade and an inactive highlight. Both activate and deactivate set
    // active_ before starting the animation, so a status reported at once sees the new value.
    if (s == AnimationStatus::kDismissed && !active_) DisposeSoon(weak_from_this());
  });
  fade_->addStatusListener(faded_);
  fade_->forward().detach();
}

void InkHighlight::activate() {
  active_ = true;
  fade_->forward().detach();
}

void InkHighlight::deactivate() {
  active_ = false;
  fade_->reverse().detach();
}

double InkHighlight::alpha() const { return fade_->value(); }

void InkHighlight::dispose() {
  if (disposed()) return;
  fade_->dispose();
  InteractiveInkFeature::dispose();
}

void InkHighlight::paintFeature(Canvas& canvas, const Matrix& transform) {
  RenderBox* box = referenceBox();
  // The rectangle below may need the box's size, and the box can be gone before the highlight is.
  if (!box) return;
  Color c = color().withOpacity(color().opacity() * alpha());
  if (c.alpha() == 0) return;
  Rect rect = params_.rectCallback ? params_.rectCallback() : Rect::FromOffsetSize({}, box->size());
  canvas.save();
  canvas.transform(transform);
  // Fills the shape itself instead of clipping a circle to it, and does so whether or not the well
  // is contained. The circle form uses the given radius or the default, never the farthest corner;
  // otherwise a custom border wins over corner radii.
  if (shape_ == HighlightShape::kCircle) {
    canvas.drawCircle(rect.center(), params_.radius.value_or(InkCircle::kDefaultRadius), Paint{c});
  } else if (params_.customBorder) {
    canvas.drawPath(params_.customBorder->getOuterPath(rect), Paint{c});
  } else if (params_.borderRadius == BorderRadius::Zero()) {
    canvas.drawRect(rect, Paint{c});
  } else {
    canvas.drawRRect(params_.borderRadius.toRRect(rect), Paint{c});
  }
  canvas.restore();
}

// ---------------------------------------------------------------- material

namespace {

class InkMaterialBox final : public SingleChildRenderObjectComponent {
 public:
  InkMaterialBox(RenderPhysicalShape::Config config, TickerProvider& vsync, ComponentRef child, KeyRef key)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)), config_(std::move(config)), vsync_(&vsync) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    return std::make_shared<RenderInkMaterial>(config_, *vsync_);
  }
  // The ticker provider is not updated: MaterialState passes itself on every build, so it stays
  // the same.
  void updateRenderObject(BuildContext&, RenderObject& r) const override {
    static_cast<RenderInkMaterial&>(r).setConfig(config_);
  }

 private:
  RenderPhysicalShape::Config config_;
  TickerProvider* vsync_;
};

class MaterialState final : public TickerProviderState<Material> {
 public:
  void initState() override {
    // Starts at 1, the finished state, so the first build shows the target without animating.
    controller_ = AnimationController::Make(
        {.value = 1.0, .duration = component().args().animationDuration, .vsync = this, .debugLabel = "material"});
    listener_ = MakeListener([this] { setState(); });
    controller_->addListener(listener_);
    fromShape_ = toShape_ = targetShape();
    fromElevation_ = toElevation_ = component().args().elevation;
  }

  void didUpdateComponent(const Component&) override {
    controller_->setDuration(component().args().animationDuration);
    ShapeBorderRef shape = targetShape();
    double elevation = component().args().elevation;
    // Compared with the target, not the value on screen, so a rebuild with the same settings does
    // not restart a running animation. SameShape is needed because targetShape may build a new
    // object on each call.
    if (SameShape(shape, toShape_) && elevation == toElevation_) return;
    // The current values must be read before the targets and the controller change, since they are
    // computed from both. If elevation is going from 0 to 8 and stands at 4, a new target of 2
    // animates from 4 without a jump.
    fromShape_ = currentShape();
    fromElevation_ = currentElevation();
    toShape_ = shape;
    toElevation_ = elevation;
    controller_->forward(0.0).detach();
  }

  void dispose() override {
    // Features go first, while this state, which supplies their tickers, is still intact.
    if (auto* r = inkController()) r->disposeInkFeatures();
    controller_->dispose();
    TickerProviderState<Material>::dispose();
  }

  ComponentRef build(BuildContext& context) override {
    const Material::Args& a = component().args();
    const ThemeData& theme = Theme::Of(context);
    std::optional<Color> color = a.color;
    // A transparency without a colour stays unset, so nothing is filled and the ink lies over
    // whatever is behind.
    if (!color && a.type != MaterialType::kTransparency) {
      color = a.type == MaterialType::kCard ? theme.cardColor : theme.canvasColor;
    }
    if (a.type == MaterialType::kTransparency && a.color) color = a.color;
    RenderPhysicalShape::Config config{.shape = currentShape(),
                                       .elevation = currentElevation(),
                                       .color = color,
                                       .shadowColor = a.shadowColor.value_or(theme.shadowColor),
                                       .clipBehavior = a.clipBehavior,
                                       .borderOnForeground = a.borderOnForeground};
    return toolkit::Make<InkMaterialBox>(config, *this, a.child, boxKey_);
  }

  RenderInkMaterial* inkController() const {
    // Null until the box has been built.
    return dynamic_cast<RenderInkMaterial*>(boxKey_->currentRenderObject());
  }

  ShapeBorderRef currentShape() const {
    double t = Curves::FastOutSlowIn()->transform(controller_->value());
    // At the end the target object itself is returned, with no interpolation.
    return t >= 1.0 ? toShape_ : ShapeBorder::Lerp(fromShape_, toShape_, t);
  }
  double currentElevation() const {
    double t = Curves::FastOutSlowIn()->transform(controller_->value());
    return fromElevation_ + (toElevation_ - fromElevation_) * t;
  }

 private:
  ShapeBorderRef targetShape() const {
    const Material::Args& a = component().args();
    // A given shape overrides the type, and borderRadius matters only for the rectangle at the
    // end.
    if (a.shape) return a.shape;
    if (a.type == MaterialType::kCircle) return std::make_shared<CircleBorder>();
    return std::make_shared<RoundedRectangleBorder>(BorderSide::None(), a.borderRadius);
  }

  std::shared_ptr<const GlobalKey> boxKey_ = std::make_shared<const GlobalKey>("material");
  std::shared_ptr<AnimationController> controller_;
  ListenerRef listener_;
  ShapeBorderRef fromShape_, toShape_;
  double fromElevation_ = 0, toElevation_ = 0;
};

}  // namespace

std::unique_ptr<State> Material::createState() const { return std::make_unique<MaterialState>(); }

// Finds the nearest enclosing state and asks it for its box, so the result is null without a
// Material above or before that box exists. The pointer is not owning.
InkController* Material::Of(BuildContext& context) {
  auto* state = context.findAncestorStateOfType<MaterialState>();
  return state ? state->inkController() : nullptr;
}

}  // namespace toolkit
