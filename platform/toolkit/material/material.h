// platform/toolkit/material/material.h
//
// Surfaces that ink is drawn on:
// - RenderPhysicalShape: a shape (a ShapeBorder's outer path) filled with a
//   colour above the shadow of its elevation, the child clipped to it when
//   asked, and the shape's border line in front of the child or behind it;
// - PhysicalModel: a rectangle (with corner radii) or a circle on that render
//   object;
// - Material: a surface of a type (canvas, card, circle, button,
//   transparency) with a colour, an elevation, a shadow colour, a shape and a
//   clip. A change of shape or elevation animates over 200 ms. Every Material
//   carries an ink controller: the ink features of the ink wells below it
//   (splashes, ripples, highlights) are painted on the surface, above its
//   colour and below its content;
// - InkFeature: something the ink controller paints for a reference box below
//   the material, in that box's coordinates (the transform between the two
//   is applied as the feature paints);
// - InteractiveInkFeature and InteractiveInkFeatureFactory: a feature that
//   follows a press (confirm when it becomes a tap, cancel when it does not)
//   and the factory that makes it from the splash arguments;
// - InkSplash (a circle that grows from the press to the farthest corner) and
//   InkRipple (a circle that spreads quickly and fades), the two standard
//   factories; InkHighlight, the fill of a pressed, focused or hovered well.
//
// The elevation shadow: the shape's outer path moved down by elevation / 2,
// blurred with a sigma of elevation / 2, in the shadow colour at 35 % of its
// opacity.
//
// Example:
//   toolkit::Material::Make({.type = toolkit::MaterialType::kCard, .elevation = 4,
//                            .shape = std::make_shared<toolkit::RoundedRectangleBorder>(
//                                toolkit::BorderSide::None(), toolkit::BorderRadius::Circular(8)),
//                            .child = content});
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/animation/ticker.h"
#include "platform/toolkit/material/theme.h"
#include "platform/toolkit/painting/borders.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/widgets/framework.h"

namespace toolkit {

class InkFeature;
struct InkFeatureParams;

// ---------------------------------------------------------------- physical shape

// The shadow an elevation casts below `path`.
void PaintElevationShadow(Canvas& canvas, const Path& path, double elevation, Color shadowColor);

class RenderPhysicalShape : public RenderProxyBox {
 public:
  struct Config {
    ShapeBorderRef shape = std::make_shared<RoundedRectangleBorder>();
    double elevation = 0;
    // None: the shape is not filled.
    std::optional<Color> color{};
    Color shadowColor = Color(0xFF000000);
    Clip clipBehavior = Clip::kNone;
    bool borderOnForeground = true;
  };
  explicit RenderPhysicalShape(Config config, std::shared_ptr<RenderBox> child = nullptr)
      : RenderProxyBox(std::move(child)), config_(std::move(config)) {}
  const Config& config() const { return config_; }
  void setConfig(Config config);
  void paint(PaintingContext& context, Offset offset) override;
  bool hitTest(BoxHitTestResult& result, Offset position) override;
  void debugDescribe(std::vector<std::string>& properties) const override;

 protected:
  // What is painted between the fill and the child (the ink of a material).
  virtual void paintBelowChild(Canvas& /*canvas*/, Offset /*offset*/) {}

 private:
  Config config_;
};


class PhysicalModel : public SingleChildRenderObjectComponent {
 public:
  struct Args {
    BoxShape shape = BoxShape::kRectangle;
    BorderRadius borderRadius = BorderRadius::Zero();
    double elevation = 0;
    Color color = Color(0xFFFFFFFF);
    Color shadowColor = Color(0xFF000000);
    Clip clipBehavior = Clip::kNone;
    ComponentRef child{};
    KeyRef key{};
  };
  explicit PhysicalModel(Args args) : SingleChildRenderObjectComponent(args.child, args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const PhysicalModel>(std::move(args)); }
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;

 private:
  RenderPhysicalShape::Config config() const;
  Args args_;
};

// ---------------------------------------------------------------- ink controller

class InkController {
 public:
  virtual ~InkController() = default;
  // The material's colour (none for a transparent one).
  virtual std::optional<Color> color() const = 0;
  // Where ink features get their tickers.
  virtual TickerProvider& vsync() = 0;
  virtual void addInkFeature(std::shared_ptr<InkFeature> feature) = 0;
  virtual void removeInkFeature(InkFeature& feature) = 0;
  // Repaints the features at the next frame.
  virtual void markNeedsPaint() = 0;
  virtual size_t inkFeatureCount() const = 0;
};

// The render object of a Material: a physical shape that paints ink features.
class RenderInkMaterial final : public RenderPhysicalShape, public InkController {
 public:
  RenderInkMaterial(Config config, TickerProvider& vsync) : RenderPhysicalShape(std::move(config)), vsync_(&vsync) {}
  ~RenderInkMaterial() override;
  std::optional<Color> color() const override { return config().color; }
  TickerProvider& vsync() override { return *vsync_; }
  void addInkFeature(std::shared_ptr<InkFeature> feature) override;
  void removeInkFeature(InkFeature& feature) override;
  void markNeedsPaint() override { RenderObject::markNeedsPaint(); }
  size_t inkFeatureCount() const override { return features_.size(); }
  // Disposes every feature (the material goes away).
  void disposeInkFeatures();

 protected:
  void paintBelowChild(Canvas& canvas, Offset offset) override;

 private:
  TickerProvider* vsync_;
  std::vector<std::shared_ptr<InkFeature>> features_;
};

// ---------------------------------------------------------------- ink features

class InkFeature : public std::enable_shared_from_this<InkFeature> {
 public:
  InkFeature(InkController& controller, RenderBox& referenceBox, std::function<void()> onRemoved);
  virtual ~InkFeature() = default;
  InkFeature(const InkFeature&) = delete;
  InkFeature& operator=(const InkFeature&) = delete;

  InkController& controller() const { return *controller_; }
  // The box the feature is drawn for; null once that box is gone.
  RenderBox* referenceBox() const;
  bool disposed() const { return disposed_; }
  // Takes the feature off its controller and tells the removal callback. Once.
  virtual void dispose();
  // Paints under the transform from the reference box to the material's box
  // (`materialBox`, painted at `offset`).
  void paint(Canvas& canvas, const RenderObject& materialBox, Offset offset);

 protected:
  // `transform` maps the reference box's coordinates onto the canvas.
  virtual void paintFeature(Canvas& canvas, const Matrix& transform) = 0;
  // The ink of splashes and ripples: a circle of `radius` at the params'
  // position, clipped (when contained or given a rectangle callback) to that
  // rectangle with the params' corner radii or custom border.
  static void PaintInkCircle(Canvas& canvas, const Matrix& transform, const InkFeatureParams& params,
                             RenderBox* referenceBox, Color color, double radius);

 private:
  InkController* controller_;
  std::weak_ptr<RenderObject> referenceBox_;
  std::function<void()> onRemoved_;
  bool disposed_ = false;
};

class InteractiveInkFeature : public InkFeature {
 public:
  InteractiveInkFeature(InkController& controller, RenderBox& referenceBox, Color color,
                        std::function<void()> onRemoved)
      : InkFeature(controller, referenceBox, std::move(onRemoved)), color_(color) {}
  Color color() const { return color_; }
  void setColor(Color color);
  // The press became a tap.
  virtual void confirm() {}
  // The press ended without a tap (moved away, or given to another gesture).
  virtual void cancel() {}

 private:
  Color color_;
};

// The splash arguments of a factory.
struct InkFeatureParams {
  InkController* controller = nullptr;
  RenderBox* referenceBox = nullptr;
  Offset position{};
  Color color = Color(0x66C8C8C8);
  TextDirection textDirection = TextDirection::kLtr;
  // Contained: the ink stays inside the reference box (or rectCallback's rectangle).
  bool containedInkWell = false;
  std::function<Rect()> rectCallback{};
  BorderRadius borderRadius = BorderRadius::Zero();
  ShapeBorderRef customBorder{};
  std::optional<double> radius{};
  std::function<void()> onRemoved{};
};

class InteractiveInkFeatureFactory {
 public:
  virtual ~InteractiveInkFeatureFactory() = default;
  // A started feature, already added to the params' controller.
  virtual std::shared_ptr<InteractiveInkFeature> create(const InkFeatureParams& params) const = 0;
};

// The radius that reaches the farthest corner of `size` from `position`.
double SplashRadiusFor(Size size, Offset position);

// InkCircle: the part splashes and ripples share: a circle at the press
// point, of a radius and an alpha factor that change over time, clipped like
// PaintInkCircle, and controllers disposed with the feature.
class InkCircle : public InteractiveInkFeature {
 public:
  static constexpr double kDefaultRadius = 35;
  // The circle's current radius and alpha factor (1: the colour as given).
  virtual double radius() const = 0;
  virtual double alpha() const = 0;
  double targetRadius() const { return targetRadius_; }
  void dispose() override;

 protected:
  // `margin` is added to the farthest-corner radius of a contained circle.
  InkCircle(const InkFeatureParams& params, double margin);
  // A controller that repaints the ink on every tick; with `disposeWhenDone`
  // the feature goes once it completes.
  std::shared_ptr<AnimationController> makeController(Duration duration, bool disposeWhenDone = false);
  void paintFeature(Canvas& canvas, const Matrix& transform) override;

 private:
  InkFeatureParams params_;
  double targetRadius_;
  std::vector<std::shared_ptr<AnimationController>> controllers_;
  ListenerRef repaint_;
  StatusListenerRef done_;
};

// A circle that grows from 0 at the press to its target radius in 1 s while
// the press is held (1 pixel per millisecond once confirmed) and fades out over
// 200 ms after a confirmation or a cancel. Target radius: the given radius,
// else the farthest corner when contained, else 35.
class InkSplash final : public InkCircle {
 public:
  static InkFeatureFactoryRef SplashFactory();
  explicit InkSplash(const InkFeatureParams& params);
  double radius() const override;
  // 1 until the fade starts.
  double alpha() const override;
  void confirm() override;
  void cancel() override;

 private:
  std::shared_ptr<AnimationController> radius_, fade_;
};

// A circle that spreads from 30 % to its target radius (the farthest corner
// plus 5 when contained, the given radius or 35 otherwise) with an ease-out
// over 1 s while held, fading in over 75 ms. Confirmed: it spreads to the full
// radius in 225 ms and fades out over 375 ms; cancelled: it fades out in 75 ms.
class InkRipple final : public InkCircle {
 public:
  static InkFeatureFactoryRef RippleFactory();
  explicit InkRipple(const InkFeatureParams& params);
  double radius() const override;
  double alpha() const override;
  void confirm() override;
  void cancel() override;

 private:
  std::shared_ptr<AnimationController> radius_, fadeIn_, fadeOut_;
};

enum class HighlightShape { kRectangle, kCircle };

// The fill of a pressed, focused or hovered ink well, fading in and out over
// 200 ms. Removed when it has faded out.
class InkHighlight final : public InteractiveInkFeature {
 public:
  InkHighlight(const InkFeatureParams& params, HighlightShape shape);
  void activate();
  void deactivate();
  bool active() const { return active_; }
  double alpha() const;
  void dispose() override;

 protected:
  void paintFeature(Canvas& canvas, const Matrix& transform) override;

 private:
  InkFeatureParams params_;
  HighlightShape shape_;
  bool active_ = true;
  std::shared_ptr<AnimationController> fade_;
  ListenerRef repaint_;
  StatusListenerRef faded_;
};

// ---------------------------------------------------------------- material

enum class MaterialType { kCanvas, kCard, kCircle, kButton, kTransparency };

inline constexpr Duration kMaterialAnimationDuration = Milliseconds(200);

class Material : public StatefulComponent {
 public:
  struct Args {
    MaterialType type = MaterialType::kCanvas;
    double elevation = 0;
    // Unset: the theme's canvas colour (card colour for cards); a
    // transparency has none.
    std::optional<Color> color{};
    // Unset: the theme's shadow colour.
    std::optional<Color> shadowColor{};
    // Unset: a circle for kCircle, else a rectangle with `borderRadius`.
    ShapeBorderRef shape{};
    BorderRadius borderRadius = BorderRadius::Zero();
    bool borderOnForeground = true;
    Clip clipBehavior = Clip::kNone;
    Duration animationDuration = kMaterialAnimationDuration;
    ComponentRef child{};
    KeyRef key{};
  };
  explicit Material(Args args) : StatefulComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const Material>(std::move(args)); }
  const Args& args() const { return args_; }
  std::unique_ptr<State> createState() const override;

  // The ink controller of the nearest material above `context`, or null.
  static InkController* Of(BuildContext& context);

 private:
  Args args_;
};

}  // namespace toolkit
