// platform/toolkit/images/image_view.h
//
// Showing pictures:
// - paintImage(): draws a picture into a rectangle with a scale, an
//   alignment, a box fit, a repeat, a filter quality, a colour filter and
//   horizontal mirroring;
// - RenderImage and RawImage: the leaf box that paints one decoded picture;
// - ImageView: the image component. It resolves its provider with the local
//   image configuration of its place (see CreateLocalImageConfiguration),
//   listens to the stream and shows the picture with its width, height, fit,
//   alignment, repeat, filter quality, colour with a blend mode,
//   anti-aliasing, mirroring in right-to-left text (matchTextDirection),
//   gapless playback (the old picture stays while a new provider loads), a
//   semantic label or exclusion from semantics, and error and frame builders.
//
// Example:
//   toolkit::ImageView::Network("https://example.org/cat.png",
//                               {.width = 120, .height = 80, .fit = toolkit::BoxFit::kCover},
//                               {.cacheWidth = 240});
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/toolkit/images/image_provider.h"
#include "platform/toolkit/painting/effects.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/widgets/framework.h"

namespace toolkit {

enum class ImageRepeat { kRepeat, kRepeatX, kRepeatY, kNoRepeat };
enum class FilterQuality { kNone, kLow, kMedium, kHigh };

cairo_filter_t ToCairoFilter(FilterQuality quality);

struct PaintImageArgs {
  Rect rect;
  const Image* image = nullptr;
  // Image pixels per logical pixel.
  double scale = 1.0;
  std::optional<ColorFilter> colorFilter{};
  // Scale-down when none is given.
  std::optional<BoxFit> fit{};
  Alignment alignment = Alignment::Center();
  ImageRepeat repeat = ImageRepeat::kNoRepeat;
  bool flipHorizontally = false;
  FilterQuality filterQuality = FilterQuality::kLow;
  bool isAntiAlias = false;
  double opacity = 1.0;
};
// Draws onto `cr` in its current user space. An empty rectangle or a missing
// picture draws nothing.
void paintImage(cairo_t* cr, const PaintImageArgs& args);

// How a picture is drawn in its box.
struct ImageDrawing {
  std::optional<double> width{};
  std::optional<double> height{};
  std::optional<Color> color{};
  // With a colour: how it is blended onto the picture (source-in unless given).
  std::optional<BlendMode> colorBlendMode{};
  std::optional<BoxFit> fit{};
  Alignment alignment = Alignment::Center();
  ImageRepeat repeat = ImageRepeat::kNoRepeat;
  FilterQuality filterQuality = FilterQuality::kLow;
  bool isAntiAlias = false;
  bool matchTextDirection = false;
  bool operator==(const ImageDrawing&) const = default;
  // The colour filter of `color` and `colorBlendMode`, if any.
  std::optional<ColorFilter> colorFilter() const;
};

// The size a box of `constraints` (tightened by `width` and `height`) takes
// for a picture of `intrinsic` logical size.
Size SizeForImage(const BoxConstraints& constraints, std::optional<double> width, std::optional<double> height,
                  std::optional<Size> intrinsic);

class RenderImage : public RenderBox {
 public:
  RenderImage(std::shared_ptr<const Image> image, double scale, ImageDrawing drawing, TextDirection direction);
  void set(std::shared_ptr<const Image> image, double scale, ImageDrawing drawing, TextDirection direction);
  const std::shared_ptr<const Image>& image() const { return image_; }
  void paint(PaintingContext& context, Offset offset) override;

 protected:
  void performLayout() override;
  bool hitTestSelf(Offset) override { return true; }
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;

 private:
  std::optional<Size> intrinsic() const;
  std::shared_ptr<const Image> image_;
  double scale_;
  ImageDrawing drawing_;
  TextDirection direction_;
};

class RawImage : public LeafRenderObjectComponent {
 public:
  RawImage(std::shared_ptr<const Image> image, double scale, ImageDrawing drawing, KeyRef key = nullptr)
      : LeafRenderObjectComponent(std::move(key)), image_(std::move(image)), scale_(scale), drawing_(drawing) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& renderObject) const override;

 private:
  std::shared_ptr<const Image> image_;
  double scale_;
  ImageDrawing drawing_;
};

// The image configuration of `context`'s place: the device pixel ratio of its
// media query, its locale, its text direction, the platform, and `size`.
ImageConfiguration CreateLocalImageConfiguration(BuildContext& context, std::optional<Size> size = std::nullopt);

// The image component's settings besides its provider.
struct ImageViewArgs {
  using ErrorBuilder = std::function<ComponentRef(BuildContext& context, const AsyncError& error)>;
  // `frame` is none until the first picture, then counts pictures from 0.
  using FrameBuilder = std::function<ComponentRef(BuildContext& context, ComponentRef child, std::optional<int> frame,
                                                  bool wasSynchronouslyLoaded)>;
  ImageDrawing drawing{};
  bool gaplessPlayback = false;
  std::optional<std::string> semanticLabel{};
  bool excludeFromSemantics = false;
  ErrorBuilder errorBuilder{};
  FrameBuilder frameBuilder{};
  KeyRef key{};
};

// Decode sizes of the network, memory and asset forms (pixels; 0 or less is
// none), and the picture's scale.
struct ImageDecode {
  std::optional<int> cacheWidth{};
  std::optional<int> cacheHeight{};
  double scale = 1.0;
};

class ImageView : public StatefulComponent {
 public:
  using Args = ImageViewArgs;
  using Decode = ImageDecode;

  ImageView(ImageProviderRef image, Args args);
  static std::shared_ptr<const ImageView> Make(ImageProviderRef image, Args args = {}) {
    return std::make_shared<const ImageView>(std::move(image), std::move(args));
  }
  static std::shared_ptr<const ImageView> Network(std::string url, ImageDrawing drawing = {}, Decode decode = {},
                                                  Args args = {});
  static std::shared_ptr<const ImageView> Memory(ImageBytes bytes, ImageDrawing drawing = {}, Decode decode = {},
                                                 Args args = {});
  static std::shared_ptr<const ImageView> Asset(std::string name, ImageDrawing drawing = {}, Decode decode = {},
                                                Args args = {});

  const ImageProviderRef& image() const { return image_; }
  const Args& args() const { return args_; }
  std::unique_ptr<State> createState() const override;

 private:
  ImageProviderRef image_;
  Args args_;
};

}  // namespace toolkit
