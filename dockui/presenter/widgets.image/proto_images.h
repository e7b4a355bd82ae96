// dockui/presenter/widgets.image/proto_images.h
//
// The toolkit element for an `Image` message: its bytes, an SVG or `.vec`
// picture, or a network image whose image-serving URL asks for the size that
// will be drawn and whose decoder decodes at that size.
// - computeImageUrlOptionsAndCache(): the URL options and decode sizes for
//   requested cache sizes (logical pixels) at a device pixel ratio: never
//   below a sixteenth of the source size, at least 64 pixels when the source
//   size is unknown, and no decode size that would enlarge the source;
// - getImageForProto(): the element (see the rules in the .cc);
// - isSvgImage(), isVecImage(), isImageValid().
//
// Example (a 4000 × 3000 message, cache width 100 at ratio 1.0):
//   auto sizes = computeImageUrlOptionsAndCache(image, std::nullopt, 100, 1.0, false);
//   sizes.cacheWidth;                 // 250
//   sizes.imageUrlOptions.height();   // 187
#pragma once

#include <optional>
#include <string>

#include "dockui/images/image_url_options.h"
#include "orrindale/api/core_types/image.pb.h"
#include "platform/toolkit/images/image_view.h"
#include "platform/toolkit/painting/effects.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

using ProtoImage = orrindale::api::core_types::Image;

struct ImageUrlOptionsAndCache {
  images::ImageUrlOptions imageUrlOptions;
  std::optional<int> cacheHeight;
  std::optional<int> cacheWidth;
};

// An ArgumentError when both cache sizes are given without `kastelCrop` and
// their ratio is more than 0.01 off the message's aspect ratio.
ImageUrlOptionsAndCache computeImageUrlOptionsAndCache(const ProtoImage& image, std::optional<int> cacheHeight,
                                                       std::optional<int> cacheWidth,
                                                       std::optional<double> devicePixelRatio, bool kastelCrop);

struct ProtoImageArgs {
  std::optional<int> cacheHeight{};
  std::optional<int> cacheWidth{};
  std::optional<toolkit::Color> color{};
  std::optional<toolkit::BlendMode> colorBlendMode{};
  std::optional<double> devicePixelRatio{};
  bool kastelCrop = false;
  toolkit::BoxFit fit = toolkit::BoxFit::kCover;
  std::optional<double> height{};
  std::optional<std::string> semanticLabel{};
  std::optional<double> width{};
};

// The element for `image` (none: an element on the empty URL, which loads
// nothing). Lets the aspect-ratio ArgumentError through.
toolkit::ComponentRef getImageForProto(const ProtoImage* image, const ProtoImageArgs& args = {});

// `sourceUrl` ends with ".svg" / ".vec" (letter case counts).
bool isSvgImage(const ProtoImage& image);
bool isVecImage(const ProtoImage& image);
// The message has `sourceUrl` or `content`.
bool isImageValid(const ProtoImage& image);

}  // namespace dockui::presenter
