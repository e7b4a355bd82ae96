// platform/yoga_skein/engine.h
//
// What the layout library needs of the engine beside its C API, shared with the
// tests that check the library against the engine:
// - EngineConfig(): the one engine configuration every node is made with;
// - the tables that turn the library's enumeration positions and edge numbers
//   into the engine's own values, and the engine's measure modes back.
#pragma once

#include <yoga/Yoga.h>

#include <array>
#include <cstdint>
#include <optional>

namespace yoga_skein {

// EngineConfig()
//
// Made on first use and kept for the process. Pixel snapping is off (point
// scale 0): the host lays out in logical units at any device pixel ratio and
// rounds where it paints, so lengths come back exactly as the engine computed
// them.
inline YGConfigRef EngineConfig() {
  static const YGConfigRef config = [] {
    YGConfigRef c = YGConfigNew();
    YGConfigSetPointScaleFactor(c, 0.0f);
    return c;
  }();
  return config;
}

inline constexpr std::array<YGDirection, 3> kDirections = {YGDirectionInherit, YGDirectionLTR, YGDirectionRTL};
inline constexpr std::array<YGFlexDirection, 4> kFlexDirections = {
    YGFlexDirectionColumn, YGFlexDirectionColumnReverse, YGFlexDirectionRow, YGFlexDirectionRowReverse};
inline constexpr std::array<YGJustify, 5> kJustifies = {YGJustifyFlexStart, YGJustifyCenter, YGJustifyFlexEnd,
                                                        YGJustifySpaceBetween, YGJustifySpaceAround};
inline constexpr std::array<YGAlign, 6> kAligns = {YGAlignAuto,    YGAlignFlexStart, YGAlignCenter,
                                                   YGAlignFlexEnd, YGAlignStretch,   YGAlignBaseline};
inline constexpr std::array<YGPositionType, 2> kPositionTypes = {YGPositionTypeRelative, YGPositionTypeAbsolute};
inline constexpr std::array<YGWrap, 3> kWraps = {YGWrapNoWrap, YGWrapWrap, YGWrapWrapReverse};
inline constexpr std::array<YGOverflow, 3> kOverflows = {YGOverflowVisible, YGOverflowHidden, YGOverflowScroll};
inline constexpr std::array<YGDisplay, 2> kDisplays = {YGDisplayFlex, YGDisplayNone};
inline constexpr std::array<YGEdge, 9> kEdges = {YGEdgeLeft,  YGEdgeTop,        YGEdgeRight,
                                                 YGEdgeBottom, YGEdgeStart,     YGEdgeEnd,
                                                 YGEdgeHorizontal, YGEdgeVertical, YGEdgeAll};
// Measure modes as the library's callers see them: 0 undefined, 1 exactly, 2 at most.
inline constexpr std::array<YGMeasureMode, 3> kMeasureModes = {YGMeasureModeUndefined, YGMeasureModeExactly,
                                                               YGMeasureModeAtMost};

// The engine value at `position`; none when the position is outside the table.
template <class T, size_t N>
std::optional<T> FromPosition(const std::array<T, N>& table, int32_t position) {
  if (position < 0 || static_cast<size_t>(position) >= N) return std::nullopt;
  return table[static_cast<size_t>(position)];
}

// The position of the engine value `value` in `table` (-1 when absent).
template <class T, size_t N>
int32_t ToPosition(const std::array<T, N>& table, T value) {
  for (size_t i = 0; i < N; ++i) {
    if (table[i] == value) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace yoga_skein
