/*
 * Computes the scale of an item's picture in a box and its shift from the centre. Both
 * calculations start from the main image's size and use isVertical() to pick the axis on which the
 * crop fractions count. The translation calls calculateScale() itself, so the shift fits the scale
 * for the same arguments.
 */
#include "dockui/presenter/image_item_fit.h"

#include <algorithm>
#include <cmath>

namespace dockui::presenter {

std::string toString(ImageItemFit fit) {
  switch (fit) {
    case ImageItemFit::containNonCroppableArea: return "ImageItemFit.containNonCroppableArea";
    case ImageItemFit::cover: return "ImageItemFit.cover";
  }
  return "ImageItemFit.?";
}

namespace {

// The main image's size, or nothing when it has no positive width and height.
bool mainSize(const ImageItem& item, double& w, double& h) {
  const auto image = TLImageItem::getMainImage(item);
  w = image.width();
  h = image.height();
  return w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h);
}

// True when the box is wider in proportion than the picture, so a covering picture overflows in
// height. A 1000 × 500 picture in a 300 × 300 box gives 1 > 2, false: it overflows in width.
bool isVertical(double w, double h, toolkit::Size box) { return box.width / box.height > w / h; }

// How far a scaled length `d` moves in a box side `B` with the permitted crop
// fractions at its two ends.
double shift(double d, double B, double scale, double start, double end) {
  const double S = d * scale;
  if (!(S > 0)) return 0;
  // M is half the overflow, the farthest the picture can move before its edge enters the box. For
  // d 1000, B 300, scale 0.5, start 0 and end 0.4: S is 500, M 100, F 0.2, a 0.2, b -0.2, T 100,
  // and the result is +100. Equal fractions give 0.
  const double M = std::max((S - B) / 2, 0.0);
  const double F = M / S;
  const double a = F - start;
  const double b = F - end;
  const double sign = a > b ? 1.0 : (a < b ? -1.0 : 0.0);
  const double T = S * (std::fabs(a) + std::fabs(b)) / 2;
  return sign * std::min(T, M);
}

}  // namespace

TLImageItem::Image TLImageItem::getMainImage(const ImageItem& item) {
  if (item.has_image() && !item.image().sourceurl().empty()) return item.image();
  if (item.has_thumbnail()) return item.thumbnail();
  return Image();
}

bool TLImageItem::hasMainImage(const ImageItem& item) {
  return (item.has_image() && !item.image().sourceurl().empty()) ||
         (item.has_thumbnail() && !item.thumbnail().sourceurl().empty());
}

double TLImageItem::calculateScale(const ImageItem& item, toolkit::Size box, ImageItemFit fit) {
  double w = 0, h = 0;
  if (!mainSize(item, w, h)) return 1.0;
  if (fit == ImageItemFit::cover) return std::max(box.width / w, box.height / h);
  const auto& crop = item.cropinfo();
  // The cap at 1 and the floor of one pixel below keep the divisor positive when the two crops
  // together exceed the picture.
  const double horizontal = std::min(static_cast<double>(crop.left()) + crop.right(), 1.0);
  const double vertical = std::min(static_cast<double>(crop.top()) + crop.bottom(), 1.0);
  const toolkit::Size keep = isVertical(w, h, box) ? toolkit::Size(w, std::max(h * (1 - vertical), 1.0))
                                                   : toolkit::Size(std::max(w * (1 - horizontal), 1.0), h);
  // The smaller ratio makes the kept part fit both ways, which can leave part of the box
  // uncovered.
  return std::min(box.width / keep.width, box.height / keep.height);
}

toolkit::Offset TLImageItem::calculateTranslation(const ImageItem& item, toolkit::Size box, ImageItemFit fit) {
  double w = 0, h = 0;
  if (!mainSize(item, w, h)) return {};
  const double scale = calculateScale(item, box, fit);
  const auto& crop = item.cropinfo();
  if (isVertical(w, h, box)) return {0, shift(h, box.height, scale, crop.top(), crop.bottom())};
  return {shift(w, box.width, scale, crop.left(), crop.right()), 0};
}

}  // namespace dockui::presenter
