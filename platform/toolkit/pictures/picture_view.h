// platform/toolkit/pictures/picture_view.h
//
// Components that show vector pictures:
// - PictureSource: where a picture comes from (an asset, the network over
//   the image system's shared HTTP client, a string or bytes) and whether it
//   is SVG or `.vec`; equal sources share one entry of the picture cache;
// - PictureView: loads its source through the picture cache and draws it
//   with a width, a height, a box fit, an alignment, clipped to its box
//   unless told otherwise, through an optional colour filter (the source-in
//   tint of SvgPicture), with a semantics label or excluded from semantics.
//   A document that does not load draws nothing and goes to the error
//   builder when there is one;
// - SvgPicture and VecPicture: the forms by source.
//
// Example:
//   toolkit::SvgPicture::Asset("assets/ic_guest.svg",
//                              {.width = 136, .height = 136, .color = toolkit::Color(0xFF9AA0A6)});
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/toolkit/pictures/vector_picture.h"
#include "platform/toolkit/painting/effects.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/widgets/framework.h"

namespace toolkit {

class PictureSource {
 public:
  enum class Kind { kAsset, kNetwork, kString };
  enum class Format { kSvg, kVec };
  PictureSource(Kind kind, Format format, std::string value) : kind_(kind), format_(format), value_(std::move(value)) {}
  Kind kind() const { return kind_; }
  Format format() const { return format_; }
  const std::string& value() const { return value_; }
  // The key of the picture cache.
  std::string key() const;
  // Loads (not through the cache) and decodes.
  Future<VectorPictureRef> load() const;
  bool operator==(const PictureSource&) const = default;

 private:
  Kind kind_;
  Format format_;
  std::string value_;
};

struct PictureArgs {
  using ErrorBuilder = std::function<ComponentRef(BuildContext& context, const AsyncError& error)>;
  std::optional<double> width{};
  std::optional<double> height{};
  BoxFit fit = BoxFit::kContain;
  Alignment alignment = Alignment::Center();
  bool clipToBox = true;
  // A tint: drawn with the source-in blend mode over the picture.
  std::optional<Color> color{};
  // Any colour filter (wins over `color`).
  std::optional<ColorFilter> colorFilter{};
  std::optional<std::string> semanticsLabel{};
  bool excludeFromSemantics = false;
  ErrorBuilder errorBuilder{};
  KeyRef key{};
  std::optional<ColorFilter> effectiveFilter() const;
};

class RenderVectorPicture : public RenderBox {
 public:
  RenderVectorPicture(VectorPictureRef picture, PictureArgs args) : picture_(std::move(picture)), args_(std::move(args)) {}
  void set(VectorPictureRef picture, PictureArgs args);
  const VectorPictureRef& picture() const { return picture_; }
  void paint(PaintingContext& context, Offset offset) override;

 protected:
  void performLayout() override;

 private:
  void drawFitted(cairo_t* cr, Offset offset) const;
  VectorPictureRef picture_;
  PictureArgs args_;
};

class PictureView : public StatefulComponent {
 public:
  PictureView(PictureSource source, PictureArgs args)
      : StatefulComponent(args.key), source_(std::move(source)), args_(std::move(args)) {}
  const PictureSource& source() const { return source_; }
  const PictureArgs& args() const { return args_; }
  std::unique_ptr<State> createState() const override;

 private:
  PictureSource source_;
  PictureArgs args_;
};

struct SvgPicture {
  static std::shared_ptr<const PictureView> Asset(std::string name, PictureArgs args = {});
  static std::shared_ptr<const PictureView> Network(std::string url, PictureArgs args = {});
  static std::shared_ptr<const PictureView> String(std::string svg, PictureArgs args = {});
};

struct VecPicture {
  static std::shared_ptr<const PictureView> Asset(std::string name, PictureArgs args = {});
};

}  // namespace toolkit
