/*
 * Turns an image message into a component, taking the first rule that fits: no message, own bytes,
 * SVG, vector graphic, network image. Only the network rule uses computeImageUrlOptionsAndCache(),
 * which derives decode sizes in device pixels and matching URL options from the requested logical
 * size. The options are merged into the URL, so the picture is requested and decoded at related
 * sizes. A URL that cannot take options is loaded unchanged, while a size out of range or a
 * mismatched aspect ratio throws.
 */
#include "dockui/presenter/widgets.image/proto_images.h"

#include <cmath>

#include "dockui/images/image_url_util.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/pictures/picture_view.h"
#include "platform/toolkit/widgets/binding.h"

namespace dockui::presenter {

namespace {

constexpr const char* kAspectRatioError =
    "Provided cache(Width|Height) tries to change the image's aspect ratio. This is likely unintended. For drawing "
    "skewed images consider relying on Skeins layouting capabilities instead. ";

bool EndsWith(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// `value` truncated toward zero; a value beyond 32 bits (or not a number)
// is refused rather than converted.
int Truncated(double value, const char* name) {
  // Truncating before the range check lets 2147483647.9 pass as 2147483647, while 2147483648 is
  // refused.
  double truncated = std::trunc(value);
  if (!std::isfinite(truncated) || std::abs(truncated) >= 2147483648.0) {
    throw toolkit::ArgumentError("the image size is out of range: " + std::to_string(value), name);
  }
  return int(truncated);
}

// The decode size of one dimension for `requested` logical pixels.
std::optional<int> DecodeSize(std::optional<int> requested, int source, double ratio, const char* name) {
  // An empty result means that this dimension is not constrained.
  if (!requested) return std::nullopt;
  int target = Truncated(double(*requested) * ratio, name);
  // Limits the reduction to a factor of 16. A source of 4000 with 100 requested at ratio 2 gives
  // 200, a factor of 20, so the target becomes 250. A target of 0 divides to infinity and takes
  // this branch too.
  if (source > 0 && double(source) / double(target) > 16) {
    target = source / 16;
  } else if (source == 0) {
    // With an unknown source size there is nothing to compare with, so the target is only kept
    // from falling below 64: 20 requested at ratio 1 becomes 64.
    target = std::max(target, 64);
  }
  // Never decodes above the source size: 200 wanted from a source of 150 gives no value, and the
  // picture keeps its own size in this dimension.
  if (source > 0 && target > source) return std::nullopt;
  return target;
}

double DisplayPixelRatio() {
  // Code that runs before a binding exists gets ratio 1.0 instead of failing.
  toolkit::Binding* binding = toolkit::Binding::instanceOrNull();
  return binding ? binding->window().devicePixelRatio() : 1.0;
}

toolkit::ImageDrawing Drawing(const ProtoImageArgs& args) {
  return toolkit::ImageDrawing{.width = args.width,
                               .height = args.height,
                               .color = args.color,
                               .colorBlendMode = args.colorBlendMode,
                               .fit = args.fit,
                               .filterQuality = toolkit::FilterQuality::kMedium};
}

toolkit::ImageView::Args Semantics(const ProtoImageArgs& args) {
  return toolkit::ImageView::Args{.semanticLabel = args.semanticLabel, .excludeFromSemantics = true};
}

}  // namespace

ImageUrlOptionsAndCache computeImageUrlOptionsAndCache(const ProtoImage& image, std::optional<int> cacheHeight,
                                                       std::optional<int> cacheWidth,
                                                       std::optional<double> devicePixelRatio, bool kastelCrop) {
  // The division is done in floating point, so a zero height does not trap. With width and height
  // both 0 the result is NaN, the comparison below is false, and the check lets the image through.
  double aspect = double(image.width()) / double(image.height());
  // A 400 × 200 image has aspect 2: a cache size of 100 × 50 passes, while 100 × 60 gives about
  // 1.67 and throws. A centre crop may change the aspect ratio, so it skips the check.
  if (!kastelCrop && cacheWidth && cacheHeight &&
      std::abs(double(*cacheWidth) / double(*cacheHeight) - aspect) > 0.01) {
    throw toolkit::ArgumentError(kAspectRatioError);
  }
  int sourceWidth = image.width(), sourceHeight = image.height();
  try {
    images::ParsedImageUrlOptions parsed = images::getImageUrlOptions(image.sourceurl());
    // Size options already in the URL replace the message's size as the source, but only as a
    // pair, so that one side of each is never mixed.
    if (parsed.hasWidth() && parsed.hasHeight()) {
      sourceWidth = parsed.width();
      sourceHeight = parsed.height();
    }
  } catch (const toolkit::FormatException&) {
    // Not an image-serving URL: the message's size stands.
  } catch (const images::InvalidOptionStringException&) {
    // Options that do not parse say nothing about the size either.
  }
  double ratio = devicePixelRatio.value_or(DisplayPixelRatio());

  ImageUrlOptionsAndCache result;
  // The two dimensions are worked out separately, so one can come back empty while the other has a
  // value.
  result.cacheHeight = DecodeSize(cacheHeight, sourceHeight, ratio, "cacheHeight");
  result.cacheWidth = DecodeSize(cacheWidth, sourceWidth, ratio, "cacheWidth");
  images::ImageUrlOptions& options = result.imageUrlOptions;
  if (result.cacheWidth) options.set_width(*result.cacheWidth);
  if (result.cacheHeight) options.set_height(*result.cacheHeight);
  if (options.width() > 0 || options.height() > 0) {
    // Fills in the missing side for the URL only; the decode size stays empty. An 800 × 400 image
    // with just cacheWidth 100 at ratio 2 gets options 200 × 100 and no cacheHeight. The guard
    // keeps a zero, infinite or NaN aspect out of the arithmetic.
    if (aspect > 0 && std::isfinite(aspect)) {
      if (options.width() <= 0) options.set_width(Truncated(options.height() * aspect, "width"));
      if (options.height() <= 0) options.set_height(Truncated(options.width() / aspect, "height"));
    }
    // Cropping needs a full target rectangle, so with one side still unknown the flag stays unset.
    if (kastelCrop && options.width() > 0 && options.height() > 0) options.set_center_crop(true);
  }
  return result;
}

toolkit::ComponentRef getImageForProto(const ProtoImage* image, const ProtoImageArgs& args) {
  // Rule 1: nothing to show; an element that cannot load anything.
  if (!image) {
    return toolkit::ImageView::Network("", Drawing(args), {.cacheWidth = args.cacheWidth, .cacheHeight = args.cacheHeight},
                                       Semantics(args));
  }
  // Rule 2: the picture's own bytes.
  if (image->has_content()) {
    // Bytes win over a URL that is also set. They are copied into a shared vector, so the view
    // does not depend on the message staying alive. No decode size is passed, so the cache
    // arguments have no effect here.
    return toolkit::ImageView::Memory(
        std::make_shared<const std::vector<uint8_t>>(image->content().begin(), image->content().end()),
        toolkit::ImageDrawing{.width = args.width,
                              .height = args.height,
                              .color = args.color,
                              .colorBlendMode = args.colorBlendMode,
                              .fit = args.fit},
        {}, Semantics(args));
  }
  const std::string& url = image->sourceurl();
  // Rule 3: SVG, from the assets or the network.
  if (isSvgImage(*image)) {
    // The prefix alone decides between asset and network. Vector drawings scale freely, so the
    // cache sizes are not used for them.
    if (url.starts_with("assets/")) {
      return toolkit::SvgPicture::Asset(url, {.width = args.width,
                                              .height = args.height,
                                              .fit = args.fit,
                                              .color = args.color,
                                              .semanticsLabel = args.semanticLabel,
                                              .excludeFromSemantics = true});
    }
    return toolkit::SvgPicture::Network(url, {.width = args.width,
                                              .height = args.height,
                                              .fit = args.fit,
                                              .color = args.color,
                                              .semanticsLabel = args.semanticLabel});
  }
  // Rule 4: a precompiled vector graphic from the assets.
  if (isVecImage(*image)) {
    std::optional<toolkit::ColorFilter> filter;
    // Source-in keeps the graphic's alpha and replaces its colours with the given one.
    // args.colorBlendMode plays no part in this rule.
    if (args.color) filter = toolkit::ColorFilter::Mode(*args.color, toolkit::BlendMode::kSrcIn);
    return toolkit::VecPicture::Asset(url, {.width = args.width,
                                            .height = args.height,
                                            .fit = args.fit,
                                            .colorFilter = filter,
                                            .semanticsLabel = args.semanticLabel,
                                            .excludeFromSemantics = true});
  }
  // Rule 5: a network image at the drawn size.
  ImageUrlOptionsAndCache sizes =
      computeImageUrlOptionsAndCache(*image, args.cacheHeight, args.cacheWidth, args.devicePixelRatio, args.kastelCrop);
  std::string requested = url;
  // With no size in either direction the URL is left alone, so options it already carries are not
  // rewritten.
  if (sizes.imageUrlOptions.width() > 0 || sizes.imageUrlOptions.height() > 0) {
    try {
      requested = images::mergeImageUrlOptions(url, sizes.imageUrlOptions);
    } catch (const toolkit::FormatException&) {
      // Only the URL falls back; the decode sizes computed above still apply to the picture that
      // arrives.
      requested = url;  // not an image-serving URL
    } catch (const images::InvalidOptionStringException&) {
      requested = url;  // options that cannot be rewritten
    }
  }
  // The cache sizes passed on are the computed device pixels, not the logical values in args.
  return toolkit::ImageView::Network(requested, Drawing(args),
                                     {.cacheWidth = sizes.cacheWidth, .cacheHeight = sizes.cacheHeight},
                                     Semantics(args));
}

// Looks at the end of the whole URL and minds case, so "a.svg?x=1" and "a.SVG" do not count as SVG
// and go on to the later rules.
bool isSvgImage(const ProtoImage& image) { return EndsWith(image.sourceurl(), ".svg"); }

bool isVecImage(const ProtoImage& image) { return EndsWith(image.sourceurl(), ".vec"); }

// Asks only whether a field is set, not whether the URL can be loaded or the bytes decoded.
bool isImageValid(const ProtoImage& image) { return image.has_sourceurl() || image.has_content(); }

}  // namespace dockui::presenter
