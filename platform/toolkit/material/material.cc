#include "platform/toolkit/material/material.h"

#include <algorithm>
#include <cmath>

#include "platform/toolkit/isolate.h"
#include "platform/toolkit/rendering/layer.h"

namespace toolkit {

// ---------------------------------------------------------------- physical shape

void PaintElevationShadow(Canvas& canvas, const Path& path, double elevation, Color shadowColor) {
  if (!(elevation > 0) || !std::isfinite(elevation) || shadowColor.alpha() == 0) return;
  Color color = shadowColor.withOpacity(shadowColor.opacity() * 0.35);
  canvas.drawShadowPath(path.shift({0, elevation / 2}), color, elevation / 2);
}

void RenderPhysicalShape::setConfig(Config config) {
  bool clipChanged = config.clipBehavior != config_.clipBehavior;
  config_ = std::move(config);
  if (clipChanged) markNeedsCompositingBitsUpdate();
  markNeedsPaint();
}

void RenderPhysicalShape::paint(PaintingContext& context, Offset offset) {
  Rect local = Rect::FromOffsetSize({}, size());
  Rect rect = Rect::FromOffsetSize(offset, size());
  Path outer = config_.shape ? config_.shape->getOuterPath(rect) : Path();
  if (!config_.shape) outer.addRect(rect);
  Canvas& canvas = context.canvas();
  PaintElevationShadow(canvas, outer, config_.elevation, config_.shadowColor);
  if (config_.color && config_.color->alpha() > 0) canvas.drawPath(outer, Paint{*config_.color});
  bool clip = config_.clipBehavior != Clip::kNone;
  auto paintContent = [this, local](PaintingContext& ctx, Offset o) {
    paintBelowChild(ctx.canvas(), o);
    if (child()) ctx.paintChild(*child(), o);
    (void)local;
  };
  if (config_.shape && !config_.borderOnForeground) config_.shape->paint(canvas, rect);
  if (clip) {
    Path localPath = config_.shape ? config_.shape->getOuterPath(local) : Path();
    if (!config_.shape) localPath.addRect(local);
    context.pushClipPath(needsCompositing(), offset, localPath, paintContent, config_.clipBehavior);
  } else {
    paintContent(context, offset);
  }
  if (config_.shape && config_.borderOnForeground) config_.shape->paint(context.canvas(), rect);
}

bool RenderPhysicalShape::hitTest(BoxHitTestResult& result, Offset position) {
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

void RenderInkMaterial::addInkFeature(std::shared_ptr<InkFeature> feature) {
  features_.push_back(std::move(feature));
  markNeedsPaint();
}

void RenderInkMaterial::removeInkFeature(InkFeature& feature) {
  auto it = std::find_if(features_.begin(), features_.end(), [&](const auto& f) { return f.get() == &feature; });
  if (it == features_.end()) return;
  features_.erase(it);
  markNeedsPaint();
}

void RenderInkMaterial::disposeInkFeatures() {
  auto features = features_;
  for (auto& f : features) f->dispose();
  features_.clear();
}

void RenderInkMaterial::paintBelowChild(Canvas& canvas, Offset offset) {
  if (features_.empty()) return;
  canvas.save();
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

RenderBox* InkFeature::referenceBox() const { return static_cast<RenderBox*>(referenceBox_.lock().get()); }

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
  // Every box between the reference box and the material must be laid out.
  for (const RenderObject* n = box.get(); n && n != &materialBox; n = n->parent()) {
    if (!n->parent()) return;  // not below this material
  }
  Matrix transform = Matrix::Translation(offset.dx, offset.dy).multiply(box->getTransformTo(&materialBox));
  paintFeature(canvas, transform);
}

void InkFeature::PaintInkCircle(Canvas& canvas, const Matrix& transform, Color color, Offset center, double radius,
                                const std::optional<Rect>& clip, const BorderRadius& borderRadius,
                                const ShapeBorderRef& customBorder) {
  if (color.alpha() == 0 || !(radius > 0)) return;
  canvas.save();
  if (transform.a == 1 && transform.b == 0 && transform.c == 0 && transform.d == 1) {
    canvas.translate(transform.tx, transform.ty);
  } else {
    canvas.transform(transform);
  }
  if (clip) {
    if (customBorder) {
      canvas.clipPath(customBorder->getOuterPath(*clip));
    } else if (borderRadius == BorderRadius::Zero()) {
      canvas.clipRect(*clip);
    } else {
      canvas.clipRRect(borderRadius.toRRect(*clip));
    }
  }
  canvas.drawCircle(center, radius, Paint{color});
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
  ScheduleMicrotask([feature] {
    if (auto f = feature.lock()) f->dispose();
  });
}

std::optional<Rect> ClipRectOf(const InkFeatureParams& p, RenderBox* box) {
  if (p.rectCallback) return p.rectCallback();
  if (p.containedInkWell && box) return Rect::FromOffsetSize({}, box->size());
  return std::nullopt;
}

Size InkAreaSize(const InkFeatureParams& p) {
  if (p.rectCallback) return p.rectCallback().size();
  return p.referenceBox->size();
}

template <class F>
class Factory final : public InteractiveInkFeatureFactory {
 public:
  std::shared_ptr<InteractiveInkFeature> create(const InkFeatureParams& params) const override {
    auto feature = std::make_shared<F>(params);
    params.controller->addInkFeature(feature);
    return feature;
  }
};

}  // namespace

double SplashRadiusFor(Size size, Offset position) {
  double dx = std::max(position.dx, size.width - position.dx);
  double dy = std::max(position.dy, size.height - position.dy);
  return std::sqrt(dx * dx + dy * dy);
}

// ---------------------------------------------------------------- splash

InkFeatureFactoryRef InkSplash::SplashFactory() {
  static const InkFeatureFactoryRef factory = std::make_shared<Factory<InkSplash>>();
  return factory;
}

InkSplash::InkSplash(const InkFeatureParams& params)
    : InteractiveInkFeature(*params.controller, *params.referenceBox, params.color, params.onRemoved),
      params_(params) {
  params_.onRemoved = nullptr;
  if (params.radius) {
    targetRadius_ = std::max(0.0, *params.radius);
  } else if (params.containedInkWell) {
    targetRadius_ = SplashRadiusFor(InkAreaSize(params), params.position);
  } else {
    targetRadius_ = kDefaultRadius;
  }
  TickerProvider& vsync = controller().vsync();
  radius_ = AnimationController::Make({.duration = Milliseconds(1000), .vsync = &vsync, .debugLabel = "splash"});
  fade_ = AnimationController::Make({.duration = Milliseconds(200), .vsync = &vsync, .debugLabel = "splash fade"});
  repaint_ = MakeListener([this] { controller().markNeedsPaint(); });
  radius_->addListener(repaint_);
  fade_->addListener(repaint_);
  faded_ = MakeStatusListener([this](AnimationStatus s) {
    if (s == AnimationStatus::kCompleted) DisposeSoon(weak_from_this());
  });
  fade_->addStatusListener(faded_);
  (void)radius_->forward();
}

double InkSplash::radius() const { return targetRadius_ * radius_->value(); }
double InkSplash::alpha() const { return 1.0 - fade_->value(); }

void InkSplash::confirm() {
  // The rest of the radius at one pixel per millisecond, fading meanwhile.
  double remaining = targetRadius_ * (1.0 - radius_->value());
  (void)radius_->animateTo(1.0, Microseconds(int64_t(std::max(1.0, remaining) * 1000)));
  (void)fade_->forward();
}

void InkSplash::cancel() { (void)fade_->forward(); }

void InkSplash::dispose() {
  if (disposed()) return;
  radius_->dispose();
  fade_->dispose();
  InteractiveInkFeature::dispose();
}

void InkSplash::paintFeature(Canvas& canvas, const Matrix& transform) {
  Color c = color().withOpacity(color().opacity() * alpha());
  PaintInkCircle(canvas, transform, c, params_.position, radius(), ClipRectOf(params_, referenceBox()),
                 params_.borderRadius, params_.customBorder);
}

// ---------------------------------------------------------------- ripple

InkFeatureFactoryRef InkRipple::RippleFactory() {
  static const InkFeatureFactoryRef factory = std::make_shared<Factory<InkRipple>>();
  return factory;
}

InkRipple::InkRipple(const InkFeatureParams& params)
    : InteractiveInkFeature(*params.controller, *params.referenceBox, params.color, params.onRemoved),
      params_(params) {
  params_.onRemoved = nullptr;
  if (params.radius) {
    targetRadius_ = std::max(0.0, *params.radius);
  } else if (params.containedInkWell) {
    targetRadius_ = SplashRadiusFor(InkAreaSize(params), params.position) + 5;
  } else {
    targetRadius_ = InkSplash::kDefaultRadius;
  }
  TickerProvider& vsync = controller().vsync();
  radius_ = AnimationController::Make({.duration = Milliseconds(1000), .vsync = &vsync, .debugLabel = "ripple"});
  fadeIn_ = AnimationController::Make({.duration = Milliseconds(75), .vsync = &vsync, .debugLabel = "ripple in"});
  fadeOut_ = AnimationController::Make({.duration = Milliseconds(375), .vsync = &vsync, .debugLabel = "ripple out"});
  repaint_ = MakeListener([this] { controller().markNeedsPaint(); });
  radius_->addListener(repaint_);
  fadeIn_->addListener(repaint_);
  fadeOut_->addListener(repaint_);
  fadedOut_ = MakeStatusListener([this](AnimationStatus s) {
    if (s == AnimationStatus::kCompleted) DisposeSoon(weak_from_this());
  });
  fadeOut_->addStatusListener(fadedOut_);
  (void)fadeIn_->forward();
  (void)radius_->forward();
}

double InkRipple::radius() const {
  double t = Curves::EaseOut()->transform(radius_->value());
  return targetRadius_ * (0.3 + 0.7 * t);
}

double InkRipple::alpha() const { return fadeIn_->value() * (1.0 - fadeOut_->value()); }

void InkRipple::confirm() {
  (void)radius_->animateTo(1.0, Milliseconds(225));
  (void)fadeIn_->forward();
  (void)fadeOut_->forward();
}

void InkRipple::cancel() {
  (void)fadeIn_->forward();
  // Out in 75 ms from wherever the fade-out stands.
  fadeOut_->setDuration(Milliseconds(75));
  (void)fadeOut_->forward();
}

void InkRipple::dispose() {
  if (disposed()) return;
  radius_->dispose();
  fadeIn_->dispose();
  fadeOut_->dispose();
  InteractiveInkFeature::dispose();
}

void InkRipple::paintFeature(Canvas& canvas, const Matrix& transform) {
  Color c = color().withOpacity(color().opacity() * alpha());
  PaintInkCircle(canvas, transform, c, params_.position, radius(), ClipRectOf(params_, referenceBox()),
                 params_.borderRadius, params_.customBorder);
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
    if (s == AnimationStatus::kDismissed && !active_) DisposeSoon(weak_from_this());
  });
  fade_->addStatusListener(faded_);
  (void)fade_->forward();
}

void InkHighlight::activate() {
  active_ = true;
  (void)fade_->forward();
}

void InkHighlight::deactivate() {
  active_ = false;
  (void)fade_->reverse();
}

double InkHighlight::alpha() const { return fade_->value(); }

void InkHighlight::dispose() {
  if (disposed()) return;
  fade_->dispose();
  InteractiveInkFeature::dispose();
}

void InkHighlight::paintFeature(Canvas& canvas, const Matrix& transform) {
  RenderBox* box = referenceBox();
  if (!box) return;
  Color c = color().withOpacity(color().opacity() * alpha());
  if (c.alpha() == 0) return;
  Rect rect = params_.rectCallback ? params_.rectCallback() : Rect::FromOffsetSize({}, box->size());
  canvas.save();
  canvas.transform(transform);
  if (shape_ == HighlightShape::kCircle) {
    canvas.drawCircle(rect.center(), params_.radius.value_or(InkSplash::kDefaultRadius), Paint{c});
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
    controller_ = AnimationController::Make(
        {.value = 1.0, .duration = component().args().animationDuration, .vsync = this, .debugLabel = "material"});
    listener_ = MakeListener([this] { setState(); });
    controller_->addListener(listener_);
    fromShape_ = toShape_ = targetShape();
    fromElevation_ = toElevation_ = component().args().elevation;
  }

  void didUpdateComponent(const Component& oldComponent) override {
    const auto& old = static_cast<const Material&>(oldComponent);
    controller_->setDuration(component().args().animationDuration);
    ShapeBorderRef shape = targetShape();
    double elevation = component().args().elevation;
    if (SameShape(shape, toShape_) && elevation == toElevation_) {
      (void)old;
      return;
    }
    fromShape_ = currentShape();
    fromElevation_ = currentElevation();
    toShape_ = shape;
    toElevation_ = elevation;
    (void)controller_->forward(0.0);
  }

  void dispose() override {
    if (auto* r = inkController()) r->disposeInkFeatures();
    controller_->dispose();
    TickerProviderState<Material>::dispose();
  }

  ComponentRef build(BuildContext& context) override {
    const Material::Args& a = component().args();
    const ThemeData& theme = Theme::Of(context);
    std::optional<Color> color = a.color;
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
    return dynamic_cast<RenderInkMaterial*>(boxKey_->currentRenderObject());
  }

  ShapeBorderRef currentShape() const {
    double t = Curves::FastOutSlowIn()->transform(controller_->value());
    return t >= 1.0 ? toShape_ : ShapeBorder::Lerp(fromShape_, toShape_, t);
  }
  double currentElevation() const {
    double t = Curves::FastOutSlowIn()->transform(controller_->value());
    return fromElevation_ + (toElevation_ - fromElevation_) * t;
  }

 private:
  ShapeBorderRef targetShape() const {
    const Material::Args& a = component().args();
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

InkController* Material::Of(BuildContext& context) {
  auto* state = context.findAncestorStateOfType<MaterialState>();
  return state ? state->inkController() : nullptr;
}

}  // namespace toolkit
