// dockui/elements/yoga/yoga_node.h
//
// Flexbox layout through the layout library libyoga_skein.so:
// - the style value types YogaValue, YogaEdgeInsets, YogaStyle, YogaRect and
//   YogaNodeAnimationInfo, compared by value and hashed over all members;
// - YogaNode: one native layout node (its handle and nothing else), styled,
//   measured through a layout callback, and laid out from the top of a tree.
//
// The library is opened by its bare file name on the first use of any of its
// functions and never closed; each function is looked up on its own first
// use. A missing library or function is raised (as the loader's
// ArgumentError) from the call that needed it. Everything runs on the UI
// thread; the module state is unsynchronized.
//
// Example:
//   YogaStyle style;
//   style.width = YogaValue{100, YogaUnit::kPoint};
//   YogaNode root(style);
//   YogaRect r = root.calculateLayout(std::nullopt, std::nullopt, kInfinity, kInfinity,
//                                     YogaDirection::kLtr);   // {0, 0, 100, 0}
//   root.free();
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/painting/geometry.h"

namespace dockui::elements {

// Enumerations cross to the library as their position, the engine's numbering.
enum class YogaDirection : int32_t { kInherit, kLtr, kRtl };
enum class YogaFlexDirection : int32_t { kColumn, kColumnReverse, kRow, kRowReverse };
enum class YogaJustify : int32_t { kFlexStart, kCenter, kFlexEnd, kSpaceBetween, kSpaceAround };
enum class YogaAlign : int32_t { kAuto, kFlexStart, kCenter, kFlexEnd, kStretch, kBaseline };
enum class YogaPositionType : int32_t { kRelative, kAbsolute };
enum class YogaWrap : int32_t { kNoWrap, kWrap, kWrapReverse };
enum class YogaUnit : int32_t { kUndefined, kPoint, kPercent, kAuto };
enum class YogaOverflow : int32_t { kVisible, kHidden, kScroll };
enum class YogaDisplay : int32_t { kFlex, kNone };

// Text forms: "YogaUnit.percent", "YogaAlign.flexStart", ...
std::string ToString(YogaDirection value);
std::string ToString(YogaFlexDirection value);
std::string ToString(YogaJustify value);
std::string ToString(YogaAlign value);
std::string ToString(YogaPositionType value);
std::string ToString(YogaWrap value);
std::string ToString(YogaUnit value);

// YogaValue: a length and its unit; undefined and auto carry NaN. Two NaN
// numbers count as equal, so equal styles stay equal.
struct YogaValue {
  double value = 0;
  YogaUnit unit = YogaUnit::kUndefined;
  bool operator==(const YogaValue& other) const;
  size_t hash() const;
  std::string toString() const;
};

// YogaEdgeInsets: one optional value per edge of the library, in edge order.
struct YogaEdgeInsets {
  std::optional<YogaValue> left{}, top{}, right{}, bottom{}, start{}, end{}, horizontal{}, vertical{}, all{};
  bool operator==(const YogaEdgeInsets& other) const = default;
  size_t hash() const;
};

// YogaStyle: every member optional; an unset member is not applied, so the node
// keeps what it had. `border` is never applied (the library has no border
// setter); it only takes part in equality and the hash.
struct YogaStyle {
  std::optional<YogaDirection> direction;
  std::optional<YogaFlexDirection> flexDirection;
  std::optional<YogaJustify> justifyContent;
  std::optional<YogaAlign> alignContent;
  std::optional<YogaAlign> alignItems;
  std::optional<YogaAlign> alignSelf;
  std::optional<YogaPositionType> positionType;
  std::optional<YogaWrap> flexWrap;
  std::optional<YogaOverflow> overflow;
  std::optional<YogaDisplay> display;
  std::optional<double> flex;
  std::optional<double> flexGrow;
  std::optional<double> flexShrink;
  std::optional<YogaValue> flexBasis;
  std::optional<YogaEdgeInsets> margin;
  std::optional<YogaEdgeInsets> position;
  std::optional<YogaEdgeInsets> padding;
  std::optional<YogaEdgeInsets> border;
  std::optional<YogaValue> width, height, minWidth, minHeight, maxWidth, maxHeight;
  std::optional<double> aspectRatio;
  bool operator==(const YogaStyle& other) const = default;
  size_t hash() const;
};

struct YogaRect {
  double left = 0, top = 0, width = 0, height = 0;
  bool operator==(const YogaRect& other) const = default;
  size_t hash() const;
  toolkit::Offset offset() const { return {left, top}; }
  toolkit::Size size() const { return {width, height}; }
};

// YogaNodeAnimationInfo: how a flexbox child moves and resizes when its layout
// changes. Curves are compared by isEqualCurve().
struct YogaNodeAnimationInfo {
  toolkit::Duration duration{0};
  toolkit::CurveRef positionCurve{};
  toolkit::CurveRef sizeCurve{};
  std::optional<toolkit::Offset> initialPosition{};
  std::optional<toolkit::Size> initialSize{};
  size_t hash() const;
};

// isEqualCurve()
//
// Interval curves are equal when their bounds and inner curves are; cubic
// curves when their four control values are; any other two curves only when
// they are the same object. Two absent curves are equal.
bool isEqualCurve(const toolkit::CurveRef& a, const toolkit::CurveRef& b);
// Same curves by isEqualCurve(), same duration, same initial position and size.
bool isEqualAnimation(const YogaNodeAnimationInfo& a, const YogaNodeAnimationInfo& b);

// The callback through which the library measures a leaf: (width, width loose,
// height, height loose) → the measured size. A width of +∞ is unbounded.
using YogaLayoutClosure = std::function<toolkit::Size(double width, bool widthLoose, double height, bool heightLoose)>;

class YogaNode {
 public:
  // A new native node with `style` applied.
  explicit YogaNode(const YogaStyle& style);
  intptr_t handle() const { return handle_; }
  bool operator==(const YogaNode& other) const { return handle_ == other.handle_; }

  // Inserts `child` directly after `after` (first when none).
  void insertChild(const YogaNode& child, const YogaNode* after) const;
  void removeChild(const YogaNode& child) const;
  // The node is measured again at the next layout.
  void markDirty() const;
  // Applies the members `style` has; the others stay as they were.
  void updateStyle(const YogaStyle& style) const;
  // Computes the layout of this node's tree: minima become the node's minimum
  // width and height; an absent or infinite width or height is unconstrained.
  YogaRect calculateLayout(std::optional<double> minWidth, std::optional<double> minHeight,
                           std::optional<double> width, std::optional<double> height, YogaDirection direction) const;
  // The computed rectangle relative to the parent node; NaN reads as +∞.
  YogaRect rect() const;
  // Installs `closure` as the node's measure callback; an empty one removes it.
  void attachLayoutClosure(YogaLayoutClosure closure) const;
  // Releases the native node (once; later calls do nothing).
  void free();
  bool freed() const { return handle_ == 0; }
  // "YogaNode#" and the handle in lower-case hexadecimal.
  std::string toString() const;

 private:
  intptr_t handle_;
};

// +∞, −∞ and NaN become NaN; any other length is unchanged.
double yogaToInternalDouble(double x);

// How many layout closures are registered (for tests of the registry's life).
size_t RegisteredLayoutClosureCount();

}  // namespace dockui::elements

template <>
struct std::hash<dockui::elements::YogaStyle> {
  size_t operator()(const dockui::elements::YogaStyle& s) const { return s.hash(); }
};
template <>
struct std::hash<dockui::elements::YogaValue> {
  size_t operator()(const dockui::elements::YogaValue& v) const { return v.hash(); }
};
template <>
struct std::hash<dockui::elements::YogaEdgeInsets> {
  size_t operator()(const dockui::elements::YogaEdgeInsets& e) const { return e.hash(); }
};
template <>
struct std::hash<dockui::elements::YogaRect> {
  size_t operator()(const dockui::elements::YogaRect& r) const { return r.hash(); }
};
