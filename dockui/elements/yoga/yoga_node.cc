/*
 * Wraps the native Yoga library behind YogaNode. Each native function is looked up on first use
 * and cached, and a node passes its style, child links and layout requests through these with its
 * handle. calculateLayout runs the library, which calls MeasureFunc for leaves with an attached
 * closure; the closure is found by handle in one process-wide map, and rect() reads the results
 * back. The library says undefined with NaN and the toolkit with infinity, so layout sizes are
 * converted on the way in and out. A closure must be attached before the layout that needs it.
 */
#include "dockui/elements/yoga/yoga_node.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <unordered_map>

#include "platform/toolkit/ffi/ffi.h"

namespace dockui::elements {

namespace {

constexpr const char* kLibraryName = "libyoga_skein.so";

using Handle = intptr_t;
using MeasureSignature = void(Handle, double, int32_t, double, int32_t, double*, double*);

// _libyoga: opened on the first use of any function, kept for the process.
const toolkit::ffi::DynamicLibrary& Library() {
  static std::optional<toolkit::ffi::DynamicLibrary> library;
  if (!library) library = toolkit::ffi::DynamicLibrary::Open(kLibraryName);
  return *library;
}

// One function of the library, looked up on its own first use. A failure is
// raised from that use and retried by the next.
template <class F>
class Function {
 public:
  // The constructor is constexpr, so the globals below are ready before any code runs and creating
  // them does not load the library.
  explicit constexpr Function(const char* name) : name_(name) {}
  F* get() {
    if (function_ == nullptr) function_ = Library().lookupFunction<F>(name_);
    return function_;
  }

 private:
  const char* name_;
  F* function_ = nullptr;
};

using EnumSetter = Function<void(Handle, int32_t)>;
using NumberSetter = Function<void(Handle, double)>;
using AutoSetter = Function<void(Handle)>;
using EdgeSetter = Function<void(Handle, int32_t, double)>;
using EdgeAutoSetter = Function<void(Handle, int32_t)>;
using Getter = Function<double(Handle)>;

// The lookup goes by name alone, so nothing checks the template argument against the native
// function; parameter types and their order here must match the library exactly.
Function<Handle()> gNodeNew("YogaNodeNew");
Function<void(Handle)> gNodeFree("YogaNodeFree");
Function<void(Handle, Handle, Handle)> gInsertChild("YogaNodeInsertChild");
Function<void(Handle, Handle)> gRemoveChild("YogaNodeRemoveChild");
Function<void(Handle)> gMarkDirty("YogaNodeMarkDirty");
Function<void(Handle, double, double, int32_t)> gCalculateLayout("YogaNodeCalculateLayout");
Function<void(Handle, MeasureSignature*)> gAttachMeasureFunc("YogaNodeAttachMeasureFunc");
Getter gGetLeft("YogaNodeLayoutGetLeft");
Getter gGetTop("YogaNodeLayoutGetTop");
Getter gGetWidth("YogaNodeLayoutGetWidth");
Getter gGetHeight("YogaNodeLayoutGetHeight");
EnumSetter gSetDirection("YogaNodeStyleSetDirection");
EnumSetter gSetFlexDirection("YogaNodeStyleSetFlexDirection");
EnumSetter gSetJustifyContent("YogaNodeStyleSetJustifyContent");
EnumSetter gSetAlignContent("YogaNodeStyleSetAlignContent");
EnumSetter gSetAlignItems("YogaNodeStyleSetAlignItems");
EnumSetter gSetAlignSelf("YogaNodeStyleSetAlignSelf");
EnumSetter gSetPositionType("YogaNodeStyleSetPositionType");
EnumSetter gSetFlexWrap("YogaNodeStyleSetFlexWrap");
EnumSetter gSetOverflow("YogaNodeStyleSetOverflow");
EnumSetter gSetDisplay("YogaNodeStyleSetDisplay");
NumberSetter gSetFlex("YogaNodeStyleSetFlex");
NumberSetter gSetFlexGrow("YogaNodeStyleSetFlexGrow");
NumberSetter gSetFlexShrink("YogaNodeStyleSetFlexShrink");
NumberSetter gSetFlexBasis("YogaNodeStyleSetFlexBasis");
NumberSetter gSetFlexBasisPercent("YogaNodeStyleSetFlexBasisPercent");
AutoSetter gSetFlexBasisAuto("YogaNodeStyleSetFlexBasisAuto");
NumberSetter gSetWidth("YogaNodeStyleSetWidth");
NumberSetter gSetWidthPercent("YogaNodeStyleSetWidthPercent");
AutoSetter gSetWidthAuto("YogaNodeStyleSetWidthAuto");
NumberSetter gSetHeight("YogaNodeStyleSetHeight");
NumberSetter gSetHeightPercent("YogaNodeStyleSetHeightPercent");
AutoSetter gSetHeightAuto("YogaNodeStyleSetHeightAuto");
NumberSetter gSetMinWidth("YogaNodeStyleSetMinWidth");
NumberSetter gSetMinWidthPercent("YogaNodeStyleSetMinWidthPercent");
NumberSetter gSetMinHeight("YogaNodeStyleSetMinHeight");
NumberSetter gSetMinHeightPercent("YogaNodeStyleSetMinHeightPercent");
NumberSetter gSetMaxWidth("YogaNodeStyleSetMaxWidth");
NumberSetter gSetMaxWidthPercent("YogaNodeStyleSetMaxWidthPercent");
NumberSetter gSetMaxHeight("YogaNodeStyleSetMaxHeight");
NumberSetter gSetMaxHeightPercent("YogaNodeStyleSetMaxHeightPercent");
NumberSetter gSetAspectRatio("YogaNodeStyleSetAspectRatio");
EdgeSetter gSetMargin("YogaNodeStyleSetMargin");
EdgeSetter gSetMarginPercent("YogaNodeStyleSetMarginPercent");
EdgeAutoSetter gSetMarginAuto("YogaNodeStyleSetMarginAuto");
EdgeSetter gSetPosition("YogaNodeStyleSetPosition");
EdgeSetter gSetPositionPercent("YogaNodeStyleSetPositionPercent");
EdgeSetter gSetPadding("YogaNodeStyleSetPadding");
EdgeSetter gSetPaddingPercent("YogaNodeStyleSetPaddingPercent");

// _layoutClosureMap: node handle → the layout callback of that node, present
// exactly while the measure function is attached to it.
std::unordered_map<Handle, YogaLayoutClosure>& LayoutClosures() {
  static std::unordered_map<Handle, YogaLayoutClosure> closures;
  return closures;
}

// _yogaMeasureFunc: the library measures the leaf `node` through its closure.
void MeasureFunc(Handle node, double width, int32_t widthMode, double height, int32_t heightMode, double* outWidth,
                 double* outHeight) {
  auto it = LayoutClosures().find(node);
  if (it == LayoutClosures().end()) return;  // left undefined
  // Yoga's measure modes are 0 for undefined, 1 for exactly and 2 for at most; the closure only
  // learns whether the size is exact.
  constexpr int32_t kExactly = 1;
  double w = std::isnan(width) ? toolkit::kInfinity : width;
  double h = std::isnan(height) ? toolkit::kInfinity : height;
  // The callback may detach itself; call a copy.
  YogaLayoutClosure closure = it->second;
  // Each flag is true when its size is loose. At most 80 wide with an undefined height arrives as
  // (80, true, infinity, true), and a closure that answers 60 by 20 reports just that. An infinite
  // answer goes back as undefined.
  toolkit::Size measured = closure(w, widthMode != kExactly, h, heightMode != kExactly);
  *outWidth = yogaToInternalDouble(measured.width);
  *outHeight = yogaToInternalDouble(measured.height);
}

// _yogaMeasureFuncPointer: one native function for every node, made once.
MeasureSignature* MeasureFuncPointer() {
  // Static because the library keeps the pointer in its nodes and may call it at a later layout.
  // One function serves them all, since the handle it receives selects the closure.
  static toolkit::ffi::NativeCallable<MeasureSignature> callable(MeasureFunc);
  return callable.nativeFunction();
}

// The enumerator's number goes to the library as it is, so the enumerators must keep the library's
// order; kRow, for example, has to arrive as 2.
int32_t Position(auto value) { return static_cast<int32_t>(value); }

// _applyEnum: the setter is looked up whether or not the field is present.
template <class T>
void ApplyEnum(Handle node, const std::optional<T>& value, EnumSetter& setter) {
  // Looking the setter up first makes a missing symbol fail on the first style applied, even if
  // that style leaves the field unset.
  auto* set = setter.get();
  if (value) set(node, Position(*value));
}

void ApplyNumber(Handle node, const std::optional<double>& value, NumberSetter& setter) {
  auto* set = setter.get();
  if (value) set(node, *value);
}

// A value by its unit; a setter that is missing (null) means the unit applies nothing.
void ApplyValue(Handle node, const YogaValue& value, NumberSetter* point, NumberSetter* percent, AutoSetter* automatic) {
  // Numbers go over unscaled, so half of the parent is a percent value of 50, not 0.5. Only the
  // setter that the unit needs is looked up, unlike in ApplyEnum.
  switch (value.unit) {
    case YogaUnit::kUndefined:
      return;
    case YogaUnit::kPoint:
      if (point) point->get()(node, value.value);
      return;
    case YogaUnit::kPercent:
      if (percent) percent->get()(node, value.value);
      return;
    case YogaUnit::kAuto:
      if (automatic) automatic->get()(node);
      return;
  }
}

void ApplyEdges(Handle node, const YogaEdgeInsets& edges, EdgeSetter& point, EdgeSetter& percent,
                EdgeAutoSetter* automatic) {
  // The index in this array is the edge number sent to the library: left 0, top 1, right 2, bottom
  // 3, start 4, end 5, horizontal 6, vertical 7, all 8. Reordering the entries would set the wrong
  // edges without an error.
  const std::optional<YogaValue>* values[] = {&edges.left,  &edges.top, &edges.right,      &edges.bottom, &edges.start,
                                              &edges.end,   &edges.horizontal, &edges.vertical, &edges.all};
  for (int32_t edge = 0; edge < 9; ++edge) {
    const auto& value = *values[edge];
    // Unset edges make no call. A margin with left 100 and top 40 points becomes just two: edge 0
    // with 100 and edge 1 with 40.
    if (!value) continue;
    switch (value->unit) {
      case YogaUnit::kUndefined:
        break;
      case YogaUnit::kPoint:
        point.get()(node, edge, value->value);
        break;
      case YogaUnit::kPercent:
        percent.get()(node, edge, value->value);
        break;
      case YogaUnit::kAuto:
        if (automatic) automatic->get()(node, edge);
        break;
    }
  }
}

// _applyToNode.
void ApplyToNode(Handle node, const YogaStyle& s) {
  // Fields are laid over what the node already has: an absent one makes no setter call, so the
  // value set earlier stays in force.
  ApplyEnum(node, s.direction, gSetDirection);
  ApplyEnum(node, s.flexDirection, gSetFlexDirection);
  ApplyEnum(node, s.justifyContent, gSetJustifyContent);
  ApplyEnum(node, s.alignContent, gSetAlignContent);
  ApplyEnum(node, s.alignItems, gSetAlignItems);
  ApplyEnum(node, s.alignSelf, gSetAlignSelf);
  ApplyEnum(node, s.positionType, gSetPositionType);
  ApplyEnum(node, s.flexWrap, gSetFlexWrap);
  ApplyEnum(node, s.overflow, gSetOverflow);
  ApplyEnum(node, s.display, gSetDisplay);
  ApplyNumber(node, s.flex, gSetFlex);
  ApplyNumber(node, s.flexGrow, gSetFlexGrow);
  ApplyNumber(node, s.flexShrink, gSetFlexShrink);
  if (s.flexBasis) ApplyValue(node, *s.flexBasis, &gSetFlexBasis, &gSetFlexBasisPercent, &gSetFlexBasisAuto);
  if (s.margin) ApplyEdges(node, *s.margin, gSetMargin, gSetMarginPercent, &gSetMarginAuto);
  if (s.position) ApplyEdges(node, *s.position, gSetPosition, gSetPositionPercent, nullptr);
  if (s.padding) ApplyEdges(node, *s.padding, gSetPadding, gSetPaddingPercent, nullptr);
  if (s.width) ApplyValue(node, *s.width, &gSetWidth, &gSetWidthPercent, &gSetWidthAuto);
  if (s.height) ApplyValue(node, *s.height, &gSetHeight, &gSetHeightPercent, &gSetHeightAuto);
  if (s.minWidth) ApplyValue(node, *s.minWidth, &gSetMinWidth, &gSetMinWidthPercent, nullptr);
  if (s.minHeight) ApplyValue(node, *s.minHeight, &gSetMinHeight, &gSetMinHeightPercent, nullptr);
  if (s.maxWidth) ApplyValue(node, *s.maxWidth, &gSetMaxWidth, &gSetMaxWidthPercent, nullptr);
  if (s.maxHeight) ApplyValue(node, *s.maxHeight, &gSetMaxHeight, &gSetMaxHeightPercent, nullptr);
  ApplyNumber(node, s.aspectRatio, gSetAspectRatio);
}

double FromLibrary(double x) { return std::isnan(x) ? toolkit::kInfinity : x; }

// Hash helpers: NaN hashes as one value, matching YogaValue's equality.
size_t Mix(size_t seed, size_t value) { return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }
size_t HashDouble(double d) { return std::isnan(d) ? 0x7ff8u : std::hash<double>()(d); }
template <class T>
size_t HashOptional(const std::optional<T>& value) {
  if (!value) return 0x51u;
  if constexpr (std::is_same_v<T, double>) {
    return HashDouble(*value);
  } else if constexpr (std::is_enum_v<T>) {
    return std::hash<int32_t>()(static_cast<int32_t>(*value)) + 1;
  } else {
    return value->hash();
  }
}

template <class E>
std::string EnumText(const char* type, E value, std::initializer_list<const char*> names) {
  // The number picks the name, so each list below must follow its enum's order. A negative or too
  // large number becomes an index past the end and prints as a question mark.
  auto i = static_cast<size_t>(value);
  return std::string(type) + "." + (i < names.size() ? names.begin()[i] : "?");
}

}  // namespace

std::string ToString(YogaDirection v) { return EnumText("YogaDirection", v, {"inherit", "ltr", "rtl"}); }
std::string ToString(YogaFlexDirection v) {
  return EnumText("YogaFlexDirection", v, {"column", "columnReverse", "row", "rowReverse"});
}
std::string ToString(YogaJustify v) {
  return EnumText("YogaJustify", v, {"flexStart", "center", "flexEnd", "spaceBetween", "spaceAround"});
}
std::string ToString(YogaAlign v) {
  return EnumText("YogaAlign", v, {"auto", "flexStart", "center", "flexEnd", "stretch", "baseline"});
}
std::string ToString(YogaPositionType v) { return EnumText("YogaPositionType", v, {"relative", "absolute"}); }
std::string ToString(YogaWrap v) { return EnumText("YogaWrap", v, {"noWrap", "wrap", "wrapReverse"}); }
std::string ToString(YogaUnit v) { return EnumText("YogaUnit", v, {"undefined", "point", "percent", "auto"}); }

// Two NaN values count as equal here, though NaN == NaN is false, so that an undefined value
// equals its own copy. The unit is compared first: 50 points and 50 percent differ.
bool YogaValue::operator==(const YogaValue& other) const {
  if (unit != other.unit) return false;
  return value == other.value || (std::isnan(value) && std::isnan(other.value));
}

size_t YogaValue::hash() const { return Mix(HashDouble(value), static_cast<size_t>(unit)); }

std::string YogaValue::toString() const {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return "YogaValue(" + std::string(buffer) + ", " + ToString(unit) + ")";
}

size_t YogaEdgeInsets::hash() const {
  size_t h = 0;
  for (const auto* v : {&left, &top, &right, &bottom, &start, &end, &horizontal, &vertical, &all}) {
    h = Mix(h, HashOptional(*v));
  }
  return h;
}

// Each field is mixed into the result of those before it, absent ones included, so the order of
// the calls is part of the hash. A new field belongs here only if equality compares it too, or
// equal styles could hash differently.
size_t YogaStyle::hash() const {
  size_t h = 0;
  h = Mix(h, HashOptional(direction));
  h = Mix(h, HashOptional(flexDirection));
  h = Mix(h, HashOptional(justifyContent));
  h = Mix(h, HashOptional(alignContent));
  h = Mix(h, HashOptional(alignItems));
  h = Mix(h, HashOptional(alignSelf));
  h = Mix(h, HashOptional(positionType));
  h = Mix(h, HashOptional(flexWrap));
  h = Mix(h, HashOptional(overflow));
  h = Mix(h, HashOptional(display));
  h = Mix(h, HashOptional(flex));
  h = Mix(h, HashOptional(flexGrow));
  h = Mix(h, HashOptional(flexShrink));
  h = Mix(h, HashOptional(flexBasis));
  h = Mix(h, HashOptional(margin));
  h = Mix(h, HashOptional(position));
  h = Mix(h, HashOptional(padding));
  h = Mix(h, HashOptional(border));
  for (const auto* v : {&width, &height, &minWidth, &minHeight, &maxWidth, &maxHeight}) h = Mix(h, HashOptional(*v));
  return Mix(h, HashOptional(aspectRatio));
}

size_t YogaRect::hash() const {
  return Mix(Mix(Mix(HashDouble(left), HashDouble(top)), HashDouble(width)), HashDouble(height));
}

// Intervals are compared by their ends and, through recursion, their inner curve; cubics by their
// value; other kinds only by identity. Two Interval(0, 1) objects around one shared Linear are
// equal, around two separate Linear objects they are not.
bool isEqualCurve(const toolkit::CurveRef& a, const toolkit::CurveRef& b) {
  if (!a || !b) return !a && !b;
  if (a == b) return true;
  if (auto* ia = dynamic_cast<const toolkit::Interval*>(a.get())) {
    auto* ib = dynamic_cast<const toolkit::Interval*>(b.get());
    return ib && ia->begin() == ib->begin() && ia->end() == ib->end() && isEqualCurve(ia->curve(), ib->curve());
  }
  if (auto* ca = dynamic_cast<const toolkit::Cubic*>(a.get())) {
    auto* cb = dynamic_cast<const toolkit::Cubic*>(b.get());
    return cb && *ca == *cb;
  }
  return false;
}

bool isEqualAnimation(const YogaNodeAnimationInfo& a, const YogaNodeAnimationInfo& b) {
  return isEqualCurve(a.positionCurve, b.positionCurve) && isEqualCurve(a.sizeCurve, b.sizeCurve) &&
         a.duration == b.duration && a.initialPosition == b.initialPosition && a.initialSize == b.initialSize;
}

// Curves add only whether they are there. Two distinct curve objects can be equal by isEqualCurve,
// so hashing their addresses would give equal infos different hashes.
size_t YogaNodeAnimationInfo::hash() const {
  size_t h = std::hash<int64_t>()(duration.count());
  if (initialPosition) h = Mix(Mix(h, HashDouble(initialPosition->dx)), HashDouble(initialPosition->dy));
  if (initialSize) h = Mix(Mix(h, HashDouble(initialSize->width)), HashDouble(initialSize->height));
  return Mix(Mix(h, positionCurve != nullptr), sizeCurve != nullptr);
}

// Both infinities and NaN become NaN, the library's undefined: an unbounded width goes over as
// NaN, 120 stays 120.
double yogaToInternalDouble(double x) { return std::isfinite(x) ? x : std::nan(""); }

YogaNode::YogaNode(const YogaStyle& style) : handle_(gNodeNew.get()()) { ApplyToNode(handle_, style); }

void YogaNode::insertChild(const YogaNode& child, const YogaNode* after) const {
  gInsertChild.get()(handle_, child.handle_, after ? after->handle_ : 0);
}

void YogaNode::removeChild(const YogaNode& child) const { gRemoveChild.get()(handle_, child.handle_); }

// After free() the handle is 0 and this does nothing, as does updateStyle. The child, layout and
// closure calls pass the handle on as it is and need a node that is still live.
void YogaNode::markDirty() const {
  if (handle_ != 0) gMarkDirty.get()(handle_);
}

void YogaNode::updateStyle(const YogaStyle& style) const {
  if (handle_ != 0) ApplyToNode(handle_, style);
}

YogaRect YogaNode::calculateLayout(std::optional<double> minWidth, std::optional<double> minHeight,
                                   std::optional<double> width, std::optional<double> height,
                                   YogaDirection direction) const {
  // Minimums are written into the node's style and so outlast this call, while the available size
  // below is an argument of this one layout. A node styled 120 wide with minimums 50 and 60 and no
  // children comes out 120 by 60.
  if (minWidth) gSetMinWidth.get()(handle_, yogaToInternalDouble(*minWidth));
  if (minHeight) gSetMinHeight.get()(handle_, yogaToInternalDouble(*minHeight));
  double w = width ? yogaToInternalDouble(*width) : std::nan("");
  double h = height ? yogaToInternalDouble(*height) : std::nan("");
  gCalculateLayout.get()(handle_, w, h, Position(direction));
  return rect();
}

YogaRect YogaNode::rect() const {
  return {FromLibrary(gGetLeft.get()(handle_)), FromLibrary(gGetTop.get()(handle_)),
          FromLibrary(gGetWidth.get()(handle_)), FromLibrary(gGetHeight.get()(handle_))};
}

void YogaNode::attachLayoutClosure(YogaLayoutClosure closure) const {
  if (closure) {
    // Both lookups come before the map is changed, so if one raises, no closure is recorded for a
    // node without the measure function.
    auto* attach = gAttachMeasureFunc.get();
    MeasureSignature* measure = MeasureFuncPointer();
    // Recorded before attaching, so the library does not get the function without a closure to
    // find; an earlier closure of this node is replaced.
    LayoutClosures()[handle_] = std::move(closure);
    attach(handle_, measure);
  } else {
    LayoutClosures().erase(handle_);
    gAttachMeasureFunc.get()(handle_, nullptr);
  }
}

void YogaNode::free() {
  if (handle_ == 0) return;
  // A later node may get the same address: its measure road must not find
  // this node's closure.
  LayoutClosures().erase(handle_);
  gNodeFree.get()(handle_);
  handle_ = 0;
}

std::string YogaNode::toString() const {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "YogaNode#%lx", static_cast<unsigned long>(handle_));
  return buffer;
}

// One entry per node with an attached closure, so the count falls back to its earlier value once
// those nodes are freed; a test uses this to see that unmounting releases them.
size_t RegisteredLayoutClosureCount() { return LayoutClosures().size(); }

}  // namespace dockui::elements
