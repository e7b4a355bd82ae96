/*
 * Turns a picture source into a decoded vector picture and shows it as a component. The state
 * builds a cache key from the source, asks the picture cache for a future and keeps either the
 * picture or the error that comes back. Each build hands the current picture and arguments to a
 * render object, which takes its size from them and draws through cairo, directly or by way of an
 * offscreen image when a colour filter applies. A generation counter and a shared token let the
 * state ignore loads that finish after it has moved on.
 */
#include "platform/toolkit/pictures/picture_view.h"

#include <cmath>

#include "platform/toolkit/images/image_provider.h"
#include "platform/toolkit/images/image_view.h"
#include "platform/toolkit/localization/asset_bundle.h"
#include "platform/toolkit/painting/image.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"

namespace toolkit {
namespace {

// Any format other than kSvg goes to ParseVec, so a new format needs its own branch here.
VectorPictureRef Decode(PictureSource::Format format, const std::vector<uint8_t>& bytes) {
  return format == PictureSource::Format::kSvg ? ParseSvg(bytes) : ParseVec(bytes);
}

// The parameters are taken by value because they must live in the coroutine's frame across the
// co_await; a reference could dangle by the time decoding starts.
Future<VectorPictureRef> LoadAsset(std::string name, PictureSource::Format format) {
  std::shared_ptr<const std::vector<uint8_t>> bytes = co_await RootAssetBundle::Instance()->load(name);
  co_return Decode(format, *bytes);
}

Future<VectorPictureRef> LoadNetwork(std::string url, PictureSource::Format format) {
  ImageBytes bytes = co_await FetchNetworkBytes(std::move(url));
  co_return Decode(format, *bytes);
}

class PictureViewState : public StateOf<PictureView> {
 public:
  // A load can end after this state is gone (the picture cache keeps it
  // going): its callback checks the token before touching the state.
  ~PictureViewState() override { *alive_ = false; }
  void initState() override { load(); }
  void didUpdateComponent(const Component& oldComponent) override {
    // Only a changed source starts a load. Changed arguments reach the existing render object
    // through build and updateRenderObject, with the picture kept.
    if (static_cast<const PictureView&>(oldComponent).source() != component().source()) load();
  }
  // Raises the generation so that a callback still pending no longer matches and leaves the state
  // untouched.
  void dispose() override { ++generation_; }

  ComponentRef build(BuildContext& context) override {
    const PictureArgs& args = component().args();
    if (error_ && args.errorBuilder) return args.errorBuilder(context, *error_);
    // The picture may be null here, while loading or after an error without an errorBuilder. The
    // render object then still takes part in layout but paints nothing.
    ComponentRef result = std::make_shared<const RenderComponent>(picture_, args);
    if (!args.excludeFromSemantics) {
      result = Semantics::Make({.label = args.semanticsLabel.value_or(""), .image = true}, result);
    }
    return result;
  }

 private:
  class RenderComponent : public LeafRenderObjectComponent {
   public:
    RenderComponent(VectorPictureRef picture, PictureArgs args) : picture_(std::move(picture)), args_(std::move(args)) {}
    std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override {
      return std::make_shared<RenderVectorPicture>(picture_, args_);
    }
    void updateRenderObject(BuildContext&, RenderObject& renderObject) const override {
      static_cast<RenderVectorPicture&>(renderObject).set(picture_, args_);
    }

   private:
    VectorPictureRef picture_;
    PictureArgs args_;
  };

  void load() {
    uint64_t generation = ++generation_;
    const PictureSource& source = component().source();
    // The loader holds its own copy of the source, since `source` is a reference into the
    // component, which may be replaced while the load is under way.
    Future<VectorPictureRef> future =
        PictureCache::Instance().putIfAbsent(source.key(), [source] { return source.load(); });
    auto apply = [this, alive = alive_, generation](const Future<VectorPictureRef>& done) {
      // The token must be tested first, because the other two checks read members through `this`.
      // The generation drops outdated results: if source A starts as generation 1 and B replaces
      // it as 2, A finishing late compares 1 with 2 and returns.
      if (!*alive || generation != generation_ || !mounted()) return;
      auto update = [&] {
        if (done.hasError()) {
          picture_.reset();
          error_ = done.error();
        } else {
          picture_ = done.value();
          error_.reset();
        }
      };
      setState(update);
    };
    // A cached picture is drawn in the first frame.
    if (future.isCompleted()) {
      if (future.hasError()) {
        picture_.reset();
        error_ = future.error();
      } else {
        picture_ = future.value();
        error_.reset();
      }
    } else {
      // Clears the previous source's picture or error, so that neither is shown as the new
      // source's while it loads.
      picture_.reset();
      error_.reset();
      future.onComplete(apply);
    }
  }

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  uint64_t generation_ = 0;
  VectorPictureRef picture_;
  std::optional<AsyncError> error_;
};

}  // namespace

std::string PictureSource::key() const {
  // Indexed by the numeric value of Kind, so the order must match that enum. An SVG asset named
  // "a" gets the key "svg:asset:a"; for a string source the whole text is part of the key.
  static const char* kinds[] = {"asset", "network", "string"};
  return std::string(format_ == Format::kSvg ? "svg:" : "vec:") + kinds[int(kind_)] + ":" + value_;
}

Future<VectorPictureRef> PictureSource::load() const {
  switch (kind_) {
    case Kind::kAsset: return LoadAsset(value_, format_);
    case Kind::kNetwork: return LoadNetwork(value_, format_);
    case Kind::kString: break;
  }
  // This decode runs inside the call and not in a coroutine, so an exception would escape to the
  // caller. Catching it gives a failed future, and the view handles errors from all kinds of
  // source alike.
  try {
    std::vector<uint8_t> bytes(value_.begin(), value_.end());
    return Future<VectorPictureRef>::Value(Decode(format_, bytes));
  } catch (...) {
    return Future<VectorPictureRef>::Failed(AsyncError::Current());
  }
}

std::optional<ColorFilter> PictureArgs::effectiveFilter() const {
  // An explicit filter wins over `color`. With kSrcIn the colour replaces the picture's own
  // colours and keeps its alpha, which suits single-colour icons.
  if (colorFilter) return colorFilter;
  if (color) return ColorFilter::Mode(*color, BlendMode::kSrcIn);
  return std::nullopt;
}

void RenderVectorPicture::set(VectorPictureRef picture, PictureArgs args) {
  // Must be worked out before the moves below overwrite the old values. Fit, alignment, clipping
  // and filters don't affect the box's size, so changing them only repaints.
  bool relayout = picture != picture_ || args.width != args_.width || args.height != args_.height;
  picture_ = std::move(picture);
  args_ = std::move(args);
  if (relayout) {
    markNeedsLayout();
  } else {
    markNeedsPaint();
  }
}

void RenderVectorPicture::performLayout() {
  std::optional<Size> intrinsic;
  // Without a picture the size comes from the constraints and arguments alone, so the box can
  // change size once the picture arrives.
  if (picture_) intrinsic = picture_->size();
  setSize(SizeForImage(constraints(), args_.width, args_.height, intrinsic));
}

// Draws the picture fitted into the box whose top left is `offset`.
void RenderVectorPicture::drawFitted(cairo_t* cr, Offset offset) const {
  Size intrinsic = picture_->size();
  FittedSizes fitted = ApplyBoxFit(args_.fit, intrinsic, size());
  // An empty source would cause a division by zero in the scale below, and an empty destination
  // leaves nothing to draw.
  if (fitted.source.width <= 0 || fitted.source.height <= 0 || fitted.destination.width <= 0 ||
      fitted.destination.height <= 0) {
    return;
  }
  Offset destination = args_.alignment.inscribe(fitted.destination, size());
  Offset source = args_.alignment.inscribe(fitted.source, intrinsic);
  cairo_save(cr);
  // The whole picture is drawn even when the fit selects only part of it, so without the clip the
  // rest can spill outside the box.
  if (args_.clipToBox) {
    cairo_rectangle(cr, offset.dx, offset.dy, size().width, size().height);
    cairo_clip(cr);
  }
  // Cairo applies the last transform to the picture first: shift the source's corner to the
  // origin, scale, then move into the box. For a 100x50 picture covering a 200x200 box, centred,
  // the source is 50x50 at x = 25 and the scale is 4, so x = 25 lands on the box's left edge and x
  // = 0 lands 100 units left of it.
  cairo_translate(cr, offset.dx + destination.dx, offset.dy + destination.dy);
  cairo_scale(cr, fitted.destination.width / fitted.source.width, fitted.destination.height / fitted.source.height);
  cairo_translate(cr, -source.dx, -source.dy);
  picture_->draw(cr, intrinsic);
  cairo_restore(cr);
}

void RenderVectorPicture::paint(PaintingContext& context, Offset offset) {
  if (!picture_ || size().width <= 0 || size().height <= 0) return;
  cairo_t* cr = context.canvas().cairo();
  std::optional<ColorFilter> filter = args_.effectiveFilter();
  if (!filter) {
    drawFitted(cr, offset);
    return;
  }
  // A filter works on pixels: the picture is drawn at the device's resolution
  // into an image of the box, filtered, and painted back.
  double sx = 1, sy = 1;
  cairo_user_to_device_distance(cr, &sx, &sy);
  // The sign is dropped because these values size an image; mirroring still comes from the
  // canvas's own transform. The lower bound keeps 1 / sx and 1 / sy finite.
  sx = std::max(std::abs(sx), 1e-3);
  sy = std::max(std::abs(sy), 1e-3);
  // Rounded up so that a partly covered last pixel is kept: a width of 10.3 at scale 1.5 is 15.45,
  // giving 16 pixels.
  int width = int(std::ceil(size().width * sx)), height = int(std::ceil(size().height * sy));
  Image layer(width, height);
  cairo_t* lc = cairo_create(layer.surface());
  cairo_scale(lc, sx, sy);
  // The image's origin is the box's corner, so the offset is left out here and applied when the
  // image is painted back.
  drawFitted(lc, {0, 0});
  cairo_destroy(lc);
  // Completes pending cairo drawing before the filter works on the surface's pixels.
  cairo_surface_flush(layer.surface());
  ApplyColorFilter(layer.surface(), *filter);
  cairo_save(cr);
  cairo_translate(cr, offset.dx, offset.dy);
  // Undoes the device scale already in the image, so it covers the box at its logical size instead
  // of being enlarged twice.
  cairo_scale(cr, 1 / sx, 1 / sy);
  cairo_set_source_surface(cr, layer.surface(), 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

std::unique_ptr<State> PictureView::createState() const { return std::make_unique<PictureViewState>(); }

std::shared_ptr<const PictureView> SvgPicture::Asset(std::string name, PictureArgs args) {
  return std::make_shared<const PictureView>(
      PictureSource(PictureSource::Kind::kAsset, PictureSource::Format::kSvg, std::move(name)), std::move(args));
}

std::shared_ptr<const PictureView> SvgPicture::Network(std::string url, PictureArgs args) {
  return std::make_shared<const PictureView>(
      PictureSource(PictureSource::Kind::kNetwork, PictureSource::Format::kSvg, std::move(url)), std::move(args));
}

std::shared_ptr<const PictureView> SvgPicture::String(std::string svg, PictureArgs args) {
  return std::make_shared<const PictureView>(
      PictureSource(PictureSource::Kind::kString, PictureSource::Format::kSvg, std::move(svg)), std::move(args));
}

std::shared_ptr<const PictureView> VecPicture::Asset(std::string name, PictureArgs args) {
  return std::make_shared<const PictureView>(
      PictureSource(PictureSource::Kind::kAsset, PictureSource::Format::kVec, std::move(name)), std::move(args));
}

}  // namespace toolkit
