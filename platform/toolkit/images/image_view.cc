/*
 * Draws decoded pictures with cairo and carries them from a provider's stream to the screen. The
 * component's state resolves its provider into a stream and keeps the picture, failure and frame
 * count the stream reports; each build hands the picture to a RawImage, which creates or updates a
 * RenderImage. That box sizes itself through SizeForImage() and draws through paintImage(), which
 * converts between image pixels and logical units. One listener serves every stream the state
 * follows, so it has to leave the old stream before it joins the next, and the state before it
 * goes away.
 */
#include "platform/toolkit/images/image_view.h"

#include <cmath>

#include "platform/toolkit/localization/localizations.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/layout_boxes.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"

namespace toolkit {
namespace {

// Draws the part `source` (image pixels) of `surface` into `target`.
void DrawImageRect(cairo_t* cr, cairo_surface_t* surface, const Rect& source, const Rect& target,
                   cairo_filter_t filter, double opacity) {
  // An empty source would also make the scale factors below divide by zero.
  if (source.isEmpty() || target.isEmpty()) return;
  cairo_save(cr);
  // The clip confines the paint to the target, since painting with a padded source would otherwise
  // cover everything the context lets through.
  cairo_rectangle(cr, target.left, target.top, target.width(), target.height());
  cairo_clip(cr);
  // The three transforms map source.left to target.left and stretch from there. With a source from
  // 10 to 30 and a target from 100 to 140 the scale is 2, so pixel 10 lands on 100 and pixel 30 on
  // 140.
  cairo_translate(cr, target.left, target.top);
  cairo_scale(cr, target.width() / source.width(), target.height() / source.height());
  cairo_translate(cr, -source.left, -source.top);
  cairo_set_source_surface(cr, surface, 0, 0);
  // The pattern belongs to the context, so it is not destroyed here.
  cairo_pattern_t* pattern = cairo_get_source(cr);
  // Edge pixels repeat, so a scaled picture keeps hard edges.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, filter);
  if (opacity >= 1.0) {
    cairo_paint(cr);
  } else {
    cairo_paint_with_alpha(cr, opacity);
  }
  cairo_restore(cr);
}

// Lists copies of `fundamental`, moved by whole strides, that cover `output` along the repeated
// axes; an axis that does not repeat keeps the single index 0. For an output from 0 to 100 and a
// tile from 30 to 70, the start is floor(-30 / 40) = -1 and the stop is ceil(30 / 40) = 1, which
// gives tiles at -10, 30 and 70. Outer tiles may overhang the output, so the caller clips. The
// tile must have a width and height above zero, because both are divisors.
std::vector<Rect> TileRects(const Rect& output, const Rect& fundamental, ImageRepeat repeat) {
  int startX = 0, stopX = 0, startY = 0, stopY = 0;
  double strideX = fundamental.width(), strideY = fundamental.height();
  if (repeat == ImageRepeat::kRepeat || repeat == ImageRepeat::kRepeatX) {
    startX = int(std::floor((output.left - fundamental.left) / strideX));
    stopX = int(std::ceil((output.right - fundamental.right) / strideX));
  }
  if (repeat == ImageRepeat::kRepeat || repeat == ImageRepeat::kRepeatY) {
    startY = int(std::floor((output.top - fundamental.top) / strideY));
    stopY = int(std::ceil((output.bottom - fundamental.bottom) / strideY));
  }
  std::vector<Rect> tiles;
  for (int i = startX; i <= stopX; ++i) {
    for (int j = startY; j <= stopY; ++j) tiles.push_back(fundamental.shift({i * strideX, j * strideY}));
  }
  return tiles;
}

}  // namespace

cairo_filter_t ToCairoFilter(FilterQuality quality) {
  switch (quality) {
    case FilterQuality::kNone: return CAIRO_FILTER_NEAREST;
    case FilterQuality::kLow: return CAIRO_FILTER_BILINEAR;
    case FilterQuality::kMedium: return CAIRO_FILTER_GOOD;
    case FilterQuality::kHigh: return CAIRO_FILTER_BEST;
  }
  // Reached only by a value outside the enumerators; it gets the same filter as kLow.
  return CAIRO_FILTER_BILINEAR;
}

void paintImage(cairo_t* cr, const PaintImageArgs& a) {
  // Written as a negated comparison so that a NaN scale is refused along with zero and negative
  // ones.
  if (!a.image || a.rect.isEmpty() || !(a.scale > 0)) return;
  const Rect& rect = a.rect;
  Size output = rect.size();
  Size pixels{double(a.image->width()), double(a.image->height())};
  Size input{pixels.width / a.scale, pixels.height / a.scale};
  FittedSizes fitted = ApplyBoxFit(a.fit.value_or(BoxFit::kScaleDown), input, output);
  // The fit is worked out in logical units, so its source part goes back to pixels here: at scale
  // 2, a part 50 units wide is 100 pixels.
  Size sourceSize{fitted.source.width * a.scale, fitted.source.height * a.scale};
  Size destinationSize = fitted.destination;
  // TileRects() divides by this size, so an empty destination has to stop here.
  if (destinationSize.width <= 0 || destinationSize.height <= 0) return;
  double halfWidthDelta = (output.width - destinationSize.width) / 2;
  double halfHeightDelta = (output.height - destinationSize.height) / 2;
  // Alignment runs from -1 to 1 over the free space. The mirroring below would swap the sides, so
  // x is negated first: with a box 100 wide, a picture 40 wide and x = -1, dx becomes 30 + 30 =
  // 60, and mirroring 60 to 100 about the centre puts the picture at 0 to 40, still on the left.
  double dx = halfWidthDelta + (a.flipHorizontally ? -a.alignment.x : a.alignment.x) * halfWidthDelta;
  double dy = halfHeightDelta + a.alignment.y * halfHeightDelta;
  Rect destination = Rect::FromOffsetSize({rect.left + dx, rect.top + dy}, destinationSize);
  // When the fit crops, the alignment also picks which part of the picture stays. It is not
  // negated here, as this is a position within the picture's own pixels.
  Offset sourceOrigin = a.alignment.inscribe(sourceSize, pixels);
  Rect source = Rect::FromOffsetSize(sourceOrigin, sourceSize);

  // A colour filter works on a copy of the picture.
  std::optional<Image> filtered;
  // `filtered` is declared outside the branch because `surface` may point into it until the last
  // tile is drawn.
  cairo_surface_t* surface = a.image->surface();
  if (a.colorFilter) {
    filtered.emplace(a.image->width(), a.image->height());
    cairo_t* copy = cairo_create(filtered->surface());
    cairo_set_source_surface(copy, surface, 0, 0);
    // The source operator replaces the new surface's pixels, alpha included, instead of blending
    // onto them.
    cairo_set_operator(copy, CAIRO_OPERATOR_SOURCE);
    cairo_paint(copy);
    cairo_destroy(copy);
    cairo_surface_flush(filtered->surface());
    ApplyColorFilter(filtered->surface(), *a.colorFilter);
    surface = filtered->surface();
  }

  cairo_save(cr);
  cairo_set_antialias(cr, a.isAntiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  // Tiles may reach past the rectangle, so they are cut to it. Mirroring about the rectangle's
  // centre maps it onto itself, so setting this clip before the flip is equivalent.
  if (a.repeat != ImageRepeat::kNoRepeat) {
    cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
    cairo_clip(cr);
  }
  if (a.flipHorizontally) {
    double centre = rect.left + rect.width() / 2;
    cairo_translate(cr, centre, 0);
    cairo_scale(cr, -1, 1);
    cairo_translate(cr, -centre, 0);
  }
  cairo_filter_t filter = ToCairoFilter(a.filterQuality);
  if (a.repeat == ImageRepeat::kNoRepeat) {
    DrawImageRect(cr, surface, source, destination, filter, a.opacity);
  } else {
    for (const Rect& tile : TileRects(rect, destination, a.repeat)) {
      DrawImageRect(cr, surface, source, tile, filter, a.opacity);
    }
  }
  cairo_restore(cr);
}

std::optional<ColorFilter> ImageDrawing::colorFilter() const {
  // A blend mode without a colour has no effect.
  if (!color) return std::nullopt;
  return ColorFilter::Mode(*color, colorBlendMode.value_or(BlendMode::kSrcIn));
}

Size SizeForImage(const BoxConstraints& constraints, std::optional<double> width, std::optional<double> height,
                  std::optional<Size> intrinsic) {
  BoxConstraints c = BoxConstraints::TightFor(width, height).enforce(constraints);
  // Without a picture there is no aspect ratio to keep, so the box takes the least its constraints
  // allow and is laid out again once set() brings a picture with a size.
  if (!intrinsic) return c.smallest();
  return ConstrainPreservingAspectRatio(c, *intrinsic);
}

// ---------------------------------------------------------------- RenderImage

RenderImage::RenderImage(std::shared_ptr<const Image> image, double scale, ImageDrawing drawing,
                         TextDirection direction)
    : image_(std::move(image)), scale_(scale), drawing_(drawing), direction_(direction) {}

// Chooses between a new layout and a mere repaint. The comparison has to come before the fields
// are overwritten, as intrinsic() reads the old ones. Logical sizes are compared, not pixels:
// replacing a 200 × 200 picture at scale 2 by a 100 × 100 one at scale 1 leaves 100 × 100 and only
// repaints.
void RenderImage::set(std::shared_ptr<const Image> image, double scale, ImageDrawing drawing,
                      TextDirection direction) {
  bool sizeChanges = intrinsic() != (image ? std::optional<Size>(Size{image->width() / scale, image->height() / scale})
                                           : std::nullopt) ||
                     drawing.width != drawing_.width || drawing.height != drawing_.height;
  image_ = std::move(image);
  scale_ = scale;
  drawing_ = drawing;
  direction_ = direction;
  if (sizeChanges) {
    markNeedsLayout();
  } else {
    markNeedsPaint();
  }
}

std::optional<Size> RenderImage::intrinsic() const {
  if (!image_ || !(scale_ > 0)) return std::nullopt;
  return Size{image_->width() / scale_, image_->height() / scale_};
}

void RenderImage::performLayout() {
  setSize(SizeForImage(constraints(), drawing_.width, drawing_.height, intrinsic()));
}

double RenderImage::computeMinIntrinsicWidth(double height) {
  // With neither side fixed the picture can shrink to nothing, so it asks for no minimum; one
  // fixed side makes the minimum equal to the maximum.
  if (!drawing_.width && !drawing_.height) return 0;
  return computeMaxIntrinsicWidth(height);
}
double RenderImage::computeMaxIntrinsicWidth(double height) {
  return SizeForImage(BoxConstraints::TightFor(std::nullopt, height), drawing_.width, drawing_.height, intrinsic())
      .width;
}
double RenderImage::computeMinIntrinsicHeight(double width) {
  if (!drawing_.width && !drawing_.height) return 0;
  return computeMaxIntrinsicHeight(width);
}
double RenderImage::computeMaxIntrinsicHeight(double width) {
  return SizeForImage(BoxConstraints::TightFor(width, std::nullopt), drawing_.width, drawing_.height, intrinsic())
      .height;
}

void RenderImage::paint(PaintingContext& context, Offset offset) {
  if (!image_) return;
  paintImage(context.canvas().cairo(),
             {.rect = Rect::FromOffsetSize(offset, size()),
              .image = image_.get(),
              .scale = scale_,
              .colorFilter = drawing_.colorFilter(),
              .fit = drawing_.fit,
              .alignment = drawing_.alignment,
              .repeat = drawing_.repeat,
              .flipHorizontally = drawing_.matchTextDirection && direction_ == TextDirection::kRtl,
              .filterQuality = drawing_.filterQuality,
              .isAntiAlias = drawing_.isAntiAlias});
}

std::shared_ptr<RenderObject> RawImage::createRenderObject(BuildContext& context) const {
  // The direction matters only for mirroring, so it is looked up only then; paint() ignores the
  // placeholder value otherwise.
  TextDirection direction = drawing_.matchTextDirection ? Directionality::Of(context) : TextDirection::kLtr;
  return std::make_shared<RenderImage>(image_, scale_, drawing_, direction);
}

void RawImage::updateRenderObject(BuildContext& context, RenderObject& renderObject) const {
  TextDirection direction = drawing_.matchTextDirection ? Directionality::Of(context) : TextDirection::kLtr;
  static_cast<RenderImage&>(renderObject).set(image_, scale_, drawing_, direction);
}

// ---------------------------------------------------------------- configuration

ImageConfiguration CreateLocalImageConfiguration(BuildContext& context, std::optional<Size> size) {
  ImageConfiguration configuration;
  configuration.size = size;
  // Without a media query or a locale the configuration keeps its default for that field.
  if (const MediaQueryData* media = MediaQuery::MaybeOf(context)) configuration.devicePixelRatio = media->devicePixelRatio;
  if (auto locale = Localizations::localeOf(context)) configuration.locale = locale->toLanguageTag();
  configuration.textDirection = Directionality::Of(context);
  configuration.platform = Binding::operatingSystem();
  return configuration;
}

// ---------------------------------------------------------------- ImageView

namespace {

class ImageViewState : public StateOf<ImageView> {
 public:
  void didChangeDependencies() override { resolveImage(); }

  void didUpdateComponent(const Component& oldComponent) override {
    const auto& old = static_cast<const ImageView&>(oldComponent);
    // A new fit, colour or label needs no new load: build() reads the current settings each time.
    if (!ProvidersEqual(old.image(), component().image())) resolveImage();
  }

  void dispose() override {
    // The listener's callbacks hold a bare `this`, so leaving it on the stream would let a late
    // picture call into a destroyed state.
    if (stream_) stream_->removeListener(listener_);
    stream_.reset();
  }

  ComponentRef build(BuildContext& context) override {
    const ImageView::Args& args = component().args();
    // A failure replaces the whole result, semantics and frame builder included. Without an error
    // builder the build goes on with whatever picture is held, or an empty box.
    if (error_ && args.errorBuilder) return args.errorBuilder(context, *error_);
    ComponentRef result = std::make_shared<const RawImage>(info_ ? info_->image : nullptr, info_ ? info_->scale : 1.0,
                                                           args.drawing);
    if (!args.excludeFromSemantics) {
      result = Semantics::Make({.label = args.semanticLabel.value_or(""), .image = true}, result);
    }
    // The frame builder comes last, so the child it receives already carries its semantics.
    if (args.frameBuilder) result = args.frameBuilder(context, result, frame_, wasSynchronouslyLoaded_);
    return result;
  }

 private:
  void resolveImage() {
    const ImageDrawing& drawing = component().args().drawing;
    std::optional<Size> size;
    // A size goes into the configuration only when both sides are known.
    if (drawing.width && drawing.height) size = Size{*drawing.width, *drawing.height};
    ImageStream stream = component().image()->resolve(CreateLocalImageConfiguration(context(), size));
    updateSourceStream(stream);
  }

  void updateSourceStream(const ImageStream& stream) {
    // Resolving again often leads to the same load; equal keys then keep the picture, the frame
    // count and the listener as they are.
    if (stream_ && stream_->key() == stream.key()) return;
    if (stream_) stream_->removeListener(listener_);
    // With gapless playback the frame count survives along with the picture: after frame 0 of the
    // old provider, the new one's first picture is frame 1.
    if (!component().args().gaplessPlayback) {
      info_.reset();
      frame_.reset();
    }
    error_.reset();
    wasSynchronouslyLoaded_ = false;
    stream_ = stream;
    // This must stay last: a load that already has its picture calls handleImage() inside
    // addListener(), and resetting the fields afterwards would wipe what it just stored.
    stream_->addListener(listener_);
  }

  void handleImage(const ImageInfo& info, bool synchronousCall) {
    change([&] {
      info_ = info;
      error_.reset();
      frame_ = frame_ ? *frame_ + 1 : 0;
      // Once true, this holds for later pictures of the same stream; only a change of stream
      // clears it.
      wasSynchronouslyLoaded_ = wasSynchronouslyLoaded_ || synchronousCall;
    });
  }

  void handleError(const AsyncError& error) {
    // The last picture is kept beside the error, and the next picture clears the error.
    change([&] { error_ = error; });
  }

  // A picture may arrive inside resolveImage(), before the first build: then
  // the coming build shows it without another rebuild.
  void change(const std::function<void()>& update) {
    // When the state is not mounted the update itself is skipped too, so the fields keep their
    // values.
    if (!mounted()) return;
    setState(update);
  }

  // Listeners are equal when they share callbacks, so this one object must be used for both adding
  // and removing; a second listener built from the same lambdas would not match.
  ImageStreamListener listener_{[this](const ImageInfo& info, bool sync) { handleImage(info, sync); },
                                [this](const AsyncError& error) { handleError(error); }};
  std::optional<ImageStream> stream_;
  std::optional<ImageInfo> info_;
  std::optional<AsyncError> error_;
  std::optional<int> frame_;
  bool wasSynchronouslyLoaded_ = false;
};

}  // namespace

ImageView::ImageView(ImageProviderRef image, Args args) : StatefulComponent(args.key), image_(std::move(image)), args_(std::move(args)) {
  // The member is tested because the parameter has already been moved from. resolveImage() relies
  // on this check and uses the provider without one of its own.
  if (!image_) throw ArgumentError::NotNull("image");
}

std::unique_ptr<State> ImageView::createState() const { return std::make_unique<ImageViewState>(); }

std::shared_ptr<const ImageView> ImageView::Network(std::string url, ImageDrawing drawing, Decode decode, Args args) {
  // The separate drawing parameter replaces any drawing set inside `args`; Memory() and Asset() do
  // the same.
  args.drawing = drawing;
  return Make(ResizeImage::ResizeIfNeeded(decode.cacheWidth, decode.cacheHeight,
                                          NetworkImage::Make(std::move(url), decode.scale)),
              std::move(args));
}

std::shared_ptr<const ImageView> ImageView::Memory(ImageBytes bytes, ImageDrawing drawing, Decode decode, Args args) {
  args.drawing = drawing;
  return Make(ResizeImage::ResizeIfNeeded(decode.cacheWidth, decode.cacheHeight,
                                          std::make_shared<const MemoryImage>(std::move(bytes), decode.scale)),
              std::move(args));
}

std::shared_ptr<const ImageView> ImageView::Asset(std::string name, ImageDrawing drawing, Decode decode, Args args) {
  args.drawing = drawing;
  return Make(ResizeImage::ResizeIfNeeded(decode.cacheWidth, decode.cacheHeight,
                                          AssetImage::Make(std::move(name), decode.scale)),
              std::move(args));
}

}  // namespace toolkit
