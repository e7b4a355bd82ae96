// cadmo/geometry.h
//
// Integer geometry of the base library: sizes, points, rectangles (right and
// bottom exclusive, corners normalised on construction) and regions of interest
// inside an image. A region's constructor and factories check their contracts
// (cadmo/check.h); callers that start from outside data validate first.
//
// Example:
//   cadmo::GenericRoi<int>::FromImageSizeAndMargins({100, 80}, 10, 5, 20, 15).crop_rect();
//   // {left: 10, top: 5, right: 80, bottom: 65}
#pragma once

#include <algorithm>
#include <optional>
#include <ostream>
#include <sstream>
#include <vector>

#include "cadmo/check.h"

namespace cadmo {

// Value types for pixel rectangles, and a region type that ties a crop to its image. Points and
// sizes are plain pairs, and a rectangle built from two points sorts its corners, so the region's
// bounds checks can rely on left <= right and top <= bottom. The region's factories first check
// their own input, then go through its constructor, which checks the bounds again. A tone-map
// curve with its own move operations closes the set.
inline constexpr const char* kGeometryFile = "cadmo/api/math/geometry";

template <typename T>
struct GenericSize {
  T width = 0;
  T height = 0;
  bool operator==(const GenericSize&) const = default;
};

template <typename T>
struct GenericPoint {
  T x = 0;
  T y = 0;
  bool operator==(const GenericPoint&) const = default;
};

template <typename T>
class GenericRect {
 public:
  GenericRect() = default;
  // From two corners, in any order.
  GenericRect(GenericPoint<T> a, GenericPoint<T> b)
      : left_(std::min(a.x, b.x)),
        top_(std::min(a.y, b.y)),
        right_(std::max(a.x, b.x)),
        bottom_(std::max(a.y, b.y)) {}
  // Arguments in the wrong order are swapped, not rejected: (80, 65, 10, 5) gives the same
  // rectangle as (10, 5, 80, 65), which is 70 wide and 60 high.
  static GenericRect FromLtrb(T left, T top, T right, T bottom) {
    return GenericRect({left, top}, {right, bottom});
  }
  T left() const { return left_; }
  T top() const { return top_; }
  T right() const { return right_; }
  T bottom() const { return bottom_; }
  T width() const { return right_ - left_; }
  T height() const { return bottom_ - top_; }
  // As construction sorts the corners, this is true for a zero width or height, not for corners
  // given in reverse.
  bool empty() const { return right_ <= left_ || bottom_ <= top_; }
  bool operator==(const GenericRect&) const = default;

 private:
  T left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};

template <typename T>
std::ostream& operator<<(std::ostream& os, const GenericSize<T>& s) {
  return os << "{width: " << s.width << ", height: " << s.height << "}";
}

template <typename T>
std::ostream& operator<<(std::ostream& os, const GenericRect<T>& r) {
  return os << "{left: " << r.left() << ", top: " << r.top() << ", right: " << r.right()
            << ", bottom: " << r.bottom() << "}";
}

// A crop rectangle inside an image: 0 <= left, 0 <= top, right <= width,
// bottom <= height.
template <typename T>
class GenericRoi {
 public:
  // Four checks are enough because the rectangle is already sorted. An empty crop that lies within
  // the bounds passes.
  GenericRoi(GenericSize<T> image_size, GenericRect<T> crop_rect)
      : image_size_(image_size), crop_rect_(crop_rect) {
    CADMO_CHECK_GE_AT(kGeometryFile, 308, crop_rect_.left(), 0);
    CADMO_CHECK_GE_AT(kGeometryFile, 309, crop_rect_.top(), 0);
    CADMO_CHECK_LE_AT(kGeometryFile, 310, crop_rect_.right(), image_size_.width);
    CADMO_CHECK_LE_AT(kGeometryFile, 311, crop_rect_.bottom(), image_size_.height);
  }

  static GenericRoi FromImageSizeAndMargins(const GenericSize<T>& image_size, T margin_left,
                                            T margin_top, T margin_right, T margin_bottom) {
    // Strictly less, so at least one pixel column and row remain. Without this, margins of 60 and
    // 50 on a width of 100 would give corners 60 and 50, which sorting would turn into a plausible
    // crop from 50 to 60. A negative margin is left to the constructor's bounds checks.
    CADMO_CHECK_LT_AT(kGeometryFile, 324, margin_left + margin_right, image_size.width);
    CADMO_CHECK_LT_AT(kGeometryFile, 325, margin_top + margin_bottom, image_size.height);
    return GenericRoi(image_size,
                      GenericRect<T>({margin_left, margin_top},
                                     {image_size.width - margin_right, image_size.height - margin_bottom}));
  }

  static GenericRoi FromIntersection(const GenericSize<T>& image_size,
                                     const GenericRect<T>& crop_rect) {
    // These four reject a crop wholly outside the image, each naming the side that failed. An
    // empty crop inside the image passes them and is caught below.
    CADMO_CHECK_LT_AT(kGeometryFile, 337, crop_rect.left(), image_size.width);
    CADMO_CHECK_GT_AT(kGeometryFile, 338, crop_rect.right(), 0);
    CADMO_CHECK_LT_AT(kGeometryFile, 339, crop_rect.top(), image_size.height);
    CADMO_CHECK_GT_AT(kGeometryFile, 340, crop_rect.bottom(), 0);
    std::optional<GenericRect<T>> result = Intersect(image_size, crop_rect);
    if (!result.has_value()) {
      std::ostringstream os;
      os << "Crop rect does not intersect the image, cannot create RegionOfInterest. Image size: "
         << image_size << ", crop rect: " << crop_rect;
      // Reached with no value, for example when left and right are both 10, so the check fails
      // with the message built above. The dereference below therefore sees only a real result.
      CADMO_CHECK_AT(kGeometryFile, 344, result.has_value(), os.str());
    }
    return GenericRoi(image_size, *result);
  }

  // The crop rectangle clipped to the image; nullopt when nothing is left.
  static std::optional<GenericRect<T>> Intersect(const GenericSize<T>& image_size,
                                                 const GenericRect<T>& crop_rect) {
    // The explicit T lets the literal 0 compare with types other than int.
    GenericRect<T> r({std::max<T>(crop_rect.left(), 0), std::max<T>(crop_rect.top(), 0)},
                     {std::min<T>(crop_rect.right(), image_size.width),
                      std::min<T>(crop_rect.bottom(), image_size.height)});
    // The original crop must be tested too, because sorting can hide a miss: a crop from 120 to
    // 150 on a width of 100 clips to 120 and 100, which becomes a non-empty 100 to 120.
    if (crop_rect.left() >= image_size.width || crop_rect.right() <= 0 ||
        crop_rect.top() >= image_size.height || crop_rect.bottom() <= 0 || r.empty()) {
      return std::nullopt;
    }
    return r;
  }

  const GenericSize<T>& image_size() const { return image_size_; }
  const GenericRect<T>& crop_rect() const { return crop_rect_; }

 private:
  GenericSize<T> image_size_;
  GenericRect<T> crop_rect_;
};

// Tone-map curve: (input, output) points per channel.
struct TonemapCurve {
  std::vector<GenericPoint<float>> red, green, blue;

  TonemapCurve() = default;
  TonemapCurve(const TonemapCurve&) = default;
  TonemapCurve& operator=(const TonemapCurve&) = default;
  // The three lists start empty and are then filled by the move assignment, so both moves leave
  // the source in the same state.
  TonemapCurve(TonemapCurve&& other) noexcept { *this = std::move(other); }
  // Takes the source's arrays and leaves its three lists empty.
  TonemapCurve& operator=(TonemapCurve&& other) noexcept {
    for (auto [to, from] : {std::pair{&red, &other.red}, std::pair{&green, &other.green},
                            std::pair{&blue, &other.blue}}) {
      *to = std::move(*from);
      // A moved-from vector is only guaranteed to be valid, so clearing it makes the empty state
      // certain.
      from->clear();
    }
    return *this;
  }
};

}  // namespace cadmo
