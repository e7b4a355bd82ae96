/*
 * Lays out boxes with many children: a flex that puts them in a row or column, and a stack that
 * lays them over one another. Both install their own parent data on children, read the per-child
 * settings from it during layout and write the resulting offset back into it. Each works in two
 * passes, since some children can only be measured once others have been: flexible ones need the
 * space left over, positioned ones need the stack's final size. Layout also records whether
 * children exceed the box, which the flex reports in its debug description and the stack uses to
 * decide on clipping.
 */
#include "platform/toolkit/rendering/layouts.h"

#include <algorithm>
#include <cmath>

#include "platform/toolkit/foundation/diagnostics.h"

namespace toolkit {

namespace {

// These helpers translate between width and height and main and cross, so the flex algorithm is
// written once for both directions.
double MainOf(Axis axis, Size s) { return axis == Axis::kHorizontal ? s.width : s.height; }
double CrossOf(Axis axis, Size s) { return axis == Axis::kHorizontal ? s.height : s.width; }
Offset MakeOffset(Axis axis, double main, double cross) {
  return axis == Axis::kHorizontal ? Offset(main, cross) : Offset(cross, main);
}
Size MakeSize(Axis axis, double main, double cross) {
  return axis == Axis::kHorizontal ? Size(main, cross) : Size(cross, main);
}
// Unchecked casts: they hold only because setupParentData has installed the matching type on the
// child.
FlexParentData& Flex(const RenderBox& child) { return *static_cast<FlexParentData*>(child.parentData()); }
StackParentData& StackData(const RenderBox& child) { return *static_cast<StackParentData*>(child.parentData()); }

}  // namespace

void FlexParentData::describe(std::vector<std::string>& properties) const {
  BoxParentData::describe(properties);
  if (flex > 0) properties.push_back("flex: " + std::to_string(flex) + (fit == FlexFit::kTight ? " tight" : " loose"));
}

void RenderFlex::setupParentData(RenderObject& child) {
  // Data of the right type is kept, so flex and fit values already set on the child survive.
  if (!dynamic_cast<FlexParentData*>(child.parentData())) child.setParentData(std::make_unique<FlexParentData>());
}

void RenderFlex::setDirection(Axis v) {
  if (v == direction_) return;
  direction_ = v;
  markNeedsLayout();
}
void RenderFlex::setMainAxisAlignment(MainAxisAlignment v) {
  if (v == mainAxisAlignment_) return;
  mainAxisAlignment_ = v;
  markNeedsLayout();
}
void RenderFlex::setMainAxisSize(MainAxisSize v) {
  if (v == mainAxisSize_) return;
  mainAxisSize_ = v;
  markNeedsLayout();
}
void RenderFlex::setCrossAxisAlignment(CrossAxisAlignment v) {
  if (v == crossAxisAlignment_) return;
  crossAxisAlignment_ = v;
  markNeedsLayout();
}

void RenderFlex::performLayout() {
  const BoxConstraints& c = constraints();
  Axis axis = direction_;
  double maxMain = axis == Axis::kHorizontal ? c.maxWidth : c.maxHeight;
  double maxCross = axis == Axis::kHorizontal ? c.maxHeight : c.maxWidth;
  // An unbounded main axis has no remainder to share, so flexible children are then laid out like
  // inflexible ones.
  bool canFlex = maxMain < kInfinity;
  bool stretch = crossAxisAlignment_ == CrossAxisAlignment::kStretch;

  // Stretching makes the cross extent tight at the maximum. Otherwise the cross minimum is 0: the
  // parent's own minimum is not passed down but applied to the flex itself by the later constrain.
  auto crossConstraints = [&](double minMain, double maxMainExtent) {
    BoxConstraints cc;
    if (stretch) {
      cc = axis == Axis::kHorizontal ? BoxConstraints{minMain, maxMainExtent, maxCross, maxCross}
                                     : BoxConstraints{maxCross, maxCross, minMain, maxMainExtent};
    } else {
      cc = axis == Axis::kHorizontal ? BoxConstraints{minMain, maxMainExtent, 0, maxCross}
                                     : BoxConstraints{0, maxCross, minMain, maxMainExtent};
    }
    return cc;
  };

  // Inflexible children first, then the flexible ones share what is left.
  int totalFlex = 0;
  double allocated = 0;
  double crossSize = 0;
  RenderBox* lastFlexChild = nullptr;
  for (RenderBox* child : children()) {
    int flex = Flex(*child).flex;
    if (flex > 0 && canFlex) {
      totalFlex += flex;
      lastFlexChild = child;
      continue;
    }
    // Inflexible children get no main-axis limit, so together they can exceed the flex; the excess
    // ends up in overflow_.
    child->layout(crossConstraints(0, kInfinity), true);
    allocated += MainOf(axis, child->size());
    crossSize = std::max(crossSize, CrossOf(axis, child->size()));
  }
  // Floored at 0, so when inflexible children already fill the box the flexible ones get a share
  // of 0 rather than a negative one.
  double freeSpace = std::max(0.0, (canFlex ? maxMain : 0) - allocated);
  double allocatedFlex = 0;
  if (totalFlex > 0) {
    // Example: 300 available and 100 used leave 200. Flex factors 1 and 3 make 50 per unit, so the
    // first child gets 50 and the last gets 200 - 50 = 150.
    double perFlex = freeSpace / totalFlex;
    for (RenderBox* child : children()) {
      FlexParentData& d = Flex(*child);
      // This loop runs only if canFlex was true, so the children skipped here are exactly those
      // laid out in the first pass.
      if (d.flex <= 0) continue;
      // The last flexible child takes the remainder so rounding loses nothing.
      double share = child == lastFlexChild ? freeSpace - allocatedFlex : perFlex * d.flex;
      // A tight child must fill its share; a loose one may be anything up to it.
      double minMain = d.fit == FlexFit::kTight ? share : 0;
      child->layout(crossConstraints(minMain, share), true);
      double childMain = MainOf(axis, child->size());
      // The size really used and the share handed out are tallied apart. If a loose child takes 20
      // of its 50, the other 30 is not offered to other flexible children but counts as free space
      // for the main-axis alignment.
      allocated += childMain;
      allocatedFlex += share;
      crossSize = std::max(crossSize, CrossOf(axis, child->size()));
    }
  }

  // Filling the maximum is possible only when it is finite; otherwise the flex wraps its children.
  double idealMain = (mainAxisSize_ == MainAxisSize::kMax && canFlex) ? maxMain : allocated;
  if (stretch) crossSize = maxCross < kInfinity ? maxCross : crossSize;
  // The constraints may enlarge or cut the ideal size, so everything below works from the actual
  // extents.
  Size sz = c.constrain(MakeSize(axis, idealMain, crossSize));
  setSize(sz);
  double actualMain = MainOf(axis, sz);
  double actualCross = CrossOf(axis, sz);
  double remaining = actualMain - allocated;
  // Children totalling 120 in a box of 100 give remaining -20: overflow_ is 20 and free is 0. With
  // no free space every alignment starts at 0, so the excess sticks out at the end.
  overflow_ = std::max(0.0, -remaining);
  double free = std::max(0.0, remaining);

  int n = childCount();
  double leading = 0, between = 0;
  // With 60 free and three children, space-between puts 30 between them, space-around 20 between
  // and 10 at the ends, and space-evenly 15 everywhere (60 / 4).
  switch (mainAxisAlignment_) {
    case MainAxisAlignment::kStart:
      break;
    case MainAxisAlignment::kEnd:
      leading = free;
      break;
    case MainAxisAlignment::kCenter:
      leading = free / 2;
      break;
    case MainAxisAlignment::kSpaceBetween:
      // A single child has no gap to widen; it stays at the start, and division by zero is
      // avoided.
      between = n > 1 ? free / (n - 1) : 0;
      break;
    case MainAxisAlignment::kSpaceAround:
      between = n > 0 ? free / n : 0;
      leading = between / 2;
      break;
    case MainAxisAlignment::kSpaceEvenly:
      between = n > 0 ? free / (n + 1) : 0;
      leading = between;
      break;
  }
  double pos = leading;
  for (RenderBox* child : children()) {
    double childCross = CrossOf(axis, child->size());
    double cross = 0;
    switch (crossAxisAlignment_) {
      case CrossAxisAlignment::kStart:
      case CrossAxisAlignment::kStretch:
        break;
      case CrossAxisAlignment::kEnd:
        cross = actualCross - childCross;
        break;
      case CrossAxisAlignment::kCenter:
        cross = (actualCross - childCross) / 2;
        break;
    }
    Flex(*child).offset = MakeOffset(axis, pos, cross);
    pos += MainOf(axis, child->size()) + between;
  }
}

// sizingAxis is the axis being measured, and extent is the room given on the other one. The four
// compute methods differ only in that axis and in asking for minimum or maximum.
double RenderFlex::intrinsic(Axis sizingAxis, double extent, bool max) {
  auto childMain = [&](RenderBox& c, double crossExtent) {
    if (sizingAxis == Axis::kHorizontal) {
      return max ? c.getMaxIntrinsicWidth(crossExtent) : c.getMinIntrinsicWidth(crossExtent);
    }
    return max ? c.getMaxIntrinsicHeight(crossExtent) : c.getMinIntrinsicHeight(crossExtent);
  };
  if (sizingAxis == direction_) {
    // Along the main axis: inflexible children add up; flexible ones need
    // their largest size per flex unit times the total flex.
    double inflexible = 0, maxPerFlex = 0;
    int totalFlex = 0;
    for (RenderBox* c : children()) {
      int flex = Flex(*c).flex;
      double m = childMain(*c, extent);
      if (flex > 0) {
        totalFlex += flex;
        // Shares are proportional to flex, so the most demanding child sets the unit. Needs of 30
        // at flex 1 and 40 at flex 2 are 30 and 20 per unit; the larger times 3 gives 90, enough
        // for both.
        maxPerFlex = std::max(maxPerFlex, m / flex);
      } else {
        inflexible += m;
      }
    }
    return inflexible + maxPerFlex * totalFlex;
  }
  // Across: the largest child, each given its share of the main extent.
  double result = 0;
  for (RenderBox* c : children()) result = std::max(result, childMain(*c, kInfinity));
  (void)extent;
  return result;
}

double RenderFlex::computeMinIntrinsicWidth(double h) { return intrinsic(Axis::kHorizontal, h, false); }
double RenderFlex::computeMaxIntrinsicWidth(double h) { return intrinsic(Axis::kHorizontal, h, true); }
double RenderFlex::computeMinIntrinsicHeight(double w) { return intrinsic(Axis::kVertical, w, false); }
double RenderFlex::computeMaxIntrinsicHeight(double w) { return intrinsic(Axis::kVertical, w, true); }

void RenderFlex::debugDescribe(std::vector<std::string>& properties) const {
  RenderBoxContainer::debugDescribe(properties);
  properties.push_back(direction_ == Axis::kHorizontal ? "row" : "column");
  if (overflow_ > 0) properties.push_back("OVERFLOW: " + FormatDouble(overflow_));
}

// ---------------------------------------------------------------- stack

void StackParentData::describe(std::vector<std::string>& properties) const {
  BoxParentData::describe(properties);
  if (!isPositioned()) return;
  std::string p = "positioned:";
  auto add = [&p](const char* name, const std::optional<double>& v) {
    if (v) p += std::string(" ") + name + "=" + FormatDouble(*v);
  };
  add("top", top);
  add("right", right);
  add("bottom", bottom);
  add("left", left);
  add("width", width);
  add("height", height);
  properties.push_back(p);
}

void RenderStack::setupParentData(RenderObject& child) {
  // As in the flex, matching data is kept together with the edges and sizes already set on it.
  if (!dynamic_cast<StackParentData*>(child.parentData())) child.setParentData(std::make_unique<StackParentData>());
}

void RenderStack::setAlignment(Alignment v) {
  if (v == alignment_) return;
  alignment_ = v;
  markNeedsLayout();
}
void RenderStack::setFit(StackFit v) {
  if (v == fit_) return;
  fit_ = v;
  markNeedsLayout();
}
void RenderStack::setClipBehavior(Clip v) {
  if (v == clipBehavior_) return;
  clipBehavior_ = v;
  // Overflow is recorded during layout whatever the clip is, so changing the clip needs only a
  // repaint.
  markNeedsPaint();
}

void RenderStack::performLayout() {
  const BoxConstraints& c = constraints();
  BoxConstraints nonPositioned;
  // This choice affects only children without a position. Loose drops the minimum, expand forces
  // the largest size, and passthrough hands on the stack's own constraints.
  switch (fit_) {
    case StackFit::kLoose:
      nonPositioned = c.loosen();
      break;
    case StackFit::kExpand:
      nonPositioned = BoxConstraints::Tight(c.biggest());
      break;
    case StackFit::kPassthrough:
      nonPositioned = c;
      break;
  }
  bool any = false;
  // Starting from the minimum keeps the stack at least that large when its children are small.
  double w = c.minWidth, h = c.minHeight;
  for (RenderBox* child : children()) {
    if (StackData(*child).isPositioned()) continue;
    any = true;
    child->layout(nonPositioned, true);
    w = std::max(w, child->size().width);
    h = std::max(h, child->size().height);
  }
  // Without a non-positioned child there is nothing to measure, so the stack takes all the room it
  // may.
  setSize(any ? c.constrain({w, h}) : c.biggest());
  Size sz = size();
  // Reset on each layout, since the loop below only ever sets it.
  hasOverflow_ = false;
  for (RenderBox* child : children()) {
    StackParentData& d = StackData(*child);
    if (!d.isPositioned()) {
      // Done in this second loop because alignment needs the stack's final size, which depends on
      // all non-positioned children.
      d.offset = alignment_.inscribe(child->size(), sz);
    } else {
      BoxConstraints cc;
      // Opposite edges take precedence over an explicit width. In a stack 200 wide, left 10 and
      // right 30 give 160; edges that cross give 0 instead of a negative width. An axis with
      // neither stays unconstrained.
      if (d.left && d.right) cc.minWidth = cc.maxWidth = std::max(0.0, sz.width - *d.right - *d.left);
      else if (d.width) cc.minWidth = cc.maxWidth = *d.width;
      if (d.top && d.bottom) cc.minHeight = cc.maxHeight = std::max(0.0, sz.height - *d.bottom - *d.top);
      else if (d.height) cc.minHeight = cc.maxHeight = *d.height;
      child->layout(cc, true);
      Size cs = child->size();
      Offset aligned = alignment_.inscribe(cs, sz);
      // The left edge wins, then the right, then the alignment. With only right = 30, a child 50
      // wide in a stack 200 wide starts at 200 - 30 - 50 = 120. The vertical axis treats top and
      // bottom alike.
      double x = d.left ? *d.left : d.right ? sz.width - *d.right - cs.width : aligned.dx;
      double y = d.top ? *d.top : d.bottom ? sz.height - *d.bottom - cs.height : aligned.dy;
      d.offset = {x, y};
    }
    Rect r = Rect::FromOffsetSize(d.offset, child->size());
    // Touching an edge is not overflow. Non-positioned children are checked too, because the
    // constraints can make the stack smaller than they are.
    if (r.left < 0 || r.top < 0 || r.right > sz.width || r.bottom > sz.height) hasOverflow_ = true;
  }
}

void RenderStack::paint(PaintingContext& context, Offset offset) {
  // Clipping is skipped when everything fits, which spares a clip, or a clip layer when
  // compositing is needed, that would change nothing.
  if (hasOverflow_ && clipBehavior_ != Clip::kNone) {
    context.pushClipRect(needsCompositing(), offset, paintBounds(),
                         [this](PaintingContext& ctx, Offset o) { defaultPaint(ctx, o); }, clipBehavior_);
  } else {
    defaultPaint(context, offset);
  }
}

// The member pointer selects which of the four intrinsic getters to ask. The result is 0 when all
// children are positioned.
double RenderStack::largestChild(double (RenderBox::*intrinsic)(double), double extent) {
  // Positioned children do not size the stack.
  double r = 0;
  for (RenderBox* c : children()) {
    if (!StackData(*c).isPositioned()) r = std::max(r, (c->*intrinsic)(extent));
  }
  return r;
}

double RenderStack::computeMinIntrinsicWidth(double h) { return largestChild(&RenderBox::getMinIntrinsicWidth, h); }
double RenderStack::computeMaxIntrinsicWidth(double h) { return largestChild(&RenderBox::getMaxIntrinsicWidth, h); }
double RenderStack::computeMinIntrinsicHeight(double w) { return largestChild(&RenderBox::getMinIntrinsicHeight, w); }
double RenderStack::computeMaxIntrinsicHeight(double w) { return largestChild(&RenderBox::getMaxIntrinsicHeight, w); }

void RenderStack::debugDescribe(std::vector<std::string>& properties) const {
  RenderBoxContainer::debugDescribe(properties);
  properties.push_back("alignment: " + alignment_.toString());
}

}  // namespace toolkit
