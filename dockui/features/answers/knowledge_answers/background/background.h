// The knowledge background: an entity's picture over the whole screen behind
// a knowledge answer.
// - ColorPalette: the dark, mid and light colours taken from a picture, and
//   the palette cache (one per process, the 100 URLs used last).
// - BackgroundModel: one resolution of a picture: decoded no wider than the
//   window's physical width, blurred (sigma 10) when asked, its palette from
//   a copy of at most 16 px (the thumbnail when it has a URL) and its
//   attribution.
// - isImageLargeEnough(): whether a picture may fill a box: scaled up at most
//   1.25 times and its protected crop region cut by less than 0.1.
// - Background / StaticBackground: a grey gradient (or the picture itself when
//   the image cache already holds it) until the picture is resolved, then the
//   picture faded in (100 ms after a cache hit, else 500 ms) under two
//   darkening gradients and its attributions.
// - RawImageItem: a decoded picture drawn where its declared image would be.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dockui/features/answers/knowledge_answers/attributions/attributions.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/images/image_provider.h"
#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/painting/image.h"
#include "platform/toolkit/palette/palette.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::answers::knowledge_answers {

using BackgroundImageItem = ::orrindale::api::client_op::ui::ImageItem;

struct ColorPalette {
  toolkit::Color darkColor;
  toolkit::Color midColor;
  toolkit::Color lightColor;
  bool operator==(const ColorPalette&) const = default;
  // "ColorPalette(<dark>, <mid>, <light>)".
  std::string toString() const;

  // 0xFF3C4043, 0xF0FFFFFF, 0xF0FFFFFF.
  static ColorPalette defaultPalette();
  // The dark colour from the dark vibrant swatch, else the dark muted one;
  // the default palette without either.
  static ColorPalette fromPalette(const toolkit::Palette& palette);
};

// Palettes by picture URL; a read counts as a use, and a new entry beyond
// the capacity evicts the one used longest ago.
class PaletteCache {
 public:
  explicit PaletteCache(size_t capacity = 100) : capacity_(capacity) {}
  std::optional<ColorPalette> get(const std::string& url);
  void put(const std::string& url, const ColorPalette& palette);
  bool contains(const std::string& url) const { return entries_.count(std::string_view(url)) > 0; }
  size_t size() const { return entries_.size(); }
  void clear();
  // The process's cache, made on first use.
  static PaletteCache& shared();

 private:
  using Order = std::list<std::pair<std::string, ColorPalette>>;
  size_t capacity_;
  Order order_;  // used last first; holds the URLs
  std::unordered_map<std::string_view, Order::iterator> entries_;  // keys view the URLs in order_
};

// The picture's decode width: its declared width, at most the window's
// physical width (truncated).
int backgroundDecodeWidth(int declaredWidth, double windowPhysicalWidth);
// The palette source's decode width: a 16th of its declared width, at most 16.
int paletteSourceDecodeWidth(int declaredWidth);
// The thumbnail when it is set with a URL, else the image.
const ::orrindale::api::core_types::Image& paletteSource(const BackgroundImageItem& item);

// How much of the item's protected crop region covering `box` would cut off
// (0 without crop info).
double maxOverCropping(toolkit::Size box, const BackgroundImageItem& item);
bool isImageLargeEnough(toolkit::Size box, const BackgroundImageItem& item);

// A copy of `image` blurred with sigma 10, of the same size.
std::shared_ptr<const toolkit::Image> addBlurToImage(const toolkit::Image& image);

// The first picture of `url` decoded at the given sizes through the image
// cache. A picture that fails to load never completes it.
toolkit::Future<std::shared_ptr<const toolkit::Image>> fetchBackgroundImage(
    const std::string& url, const toolkit::ImageConfiguration& configuration, std::optional<int> decodeWidth,
    std::optional<int> decodeHeight = std::nullopt);

struct BackgroundModel {
  BackgroundImageItem imageItem;
  std::shared_ptr<const toolkit::Image> image;
  ColorPalette palette = ColorPalette::defaultPalette();
  AttributionViewModel attribution;

  // One resolution with the image configuration and window of `context`.
  static toolkit::Future<BackgroundModel> resolve(toolkit::BuildContext& context, BackgroundImageItem imageItem,
                                                  bool addBlur);
  // The same from explicit values; palettes are kept in `cache`.
  static toolkit::Future<BackgroundModel> resolveWith(BackgroundImageItem imageItem, bool addBlur,
                                                      double windowPhysicalWidth,
                                                      toolkit::ImageConfiguration configuration, PaletteCache& cache);
};

// Above the backgrounds it serves: replacing it with another resolves their
// pictures again.
class BackgroundModelInjector final : public toolkit::InheritedComponent {
 public:
  explicit BackgroundModelInjector(toolkit::ComponentRef child, toolkit::KeyRef key = nullptr)
      : InheritedComponent(std::move(child), std::move(key)) {}
  bool updateShouldNotify(const toolkit::InheritedComponent& old) const override { return &old != this; }
  // Depends on the nearest injector (if any) and resolves the picture.
  static toolkit::Future<BackgroundModel> of(toolkit::BuildContext& context, BackgroundImageItem imageItem,
                                             bool addBlur);
};

struct BackgroundArgs {
  std::vector<BackgroundImageItem> imageItems{};
  std::function<void(const ColorPalette&)> onImageChange{};
  bool addBlur = false;
  std::optional<std::vector<AttributionViewModel>> entityDescriptionAttributions{};
  AttributionLinkCallback openAttributionsLink{};
  toolkit::KeyRef key{};
};

class StaticBackground final : public toolkit::StatefulComponent {
 public:
  static constexpr toolkit::Duration kCachedFade = std::chrono::milliseconds(100);
  static constexpr toolkit::Duration kFade = std::chrono::milliseconds(500);

  StaticBackground(BackgroundImageItem imageItem, BackgroundArgs args);
  const BackgroundImageItem& imageItem() const { return imageItem_; }
  const BackgroundArgs& args() const { return args_; }
  std::unique_ptr<toolkit::State> createState() const override;

  // The description attributions shown beside `picture`: the last one when
  // the picture's attribution has a name, else the last two.
  static std::vector<AttributionViewModel> descriptionAttributionsFor(
      const AttributionViewModel& picture, const std::optional<std::vector<AttributionViewModel>>& description);

 private:
  BackgroundImageItem imageItem_;
  BackgroundArgs args_;
};

// The background of the first image item (there must be one: an
// ArgumentError otherwise).
toolkit::ComponentRef Background(BackgroundArgs args);

// The gradients behind and over the picture, from the left edge to the right.
toolkit::ComponentRef PlaceholderGradientBox();
toolkit::ComponentRef MiddleGradientOverImageBox();

class RawImageItem final : public toolkit::StatelessComponent {
 public:
  RawImageItem(std::shared_ptr<const toolkit::Image> image, BackgroundImageItem imageItem, toolkit::Size size,
               toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), image_(std::move(image)), imageItem_(std::move(imageItem)), size_(size) {}
  // The raster scale: the used part of the picture over the declared size,
  // divided by the item's cover scale in the box.
  static double rasterScale(toolkit::Size picture, const BackgroundImageItem& item, toolkit::Size box);
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  std::shared_ptr<const toolkit::Image> image_;
  BackgroundImageItem imageItem_;
  toolkit::Size size_;
};

}  // namespace dockui::features::answers::knowledge_answers
