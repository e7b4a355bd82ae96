/*
 * Implements shared screen helpers that are mostly independent of one another: announcements, the
 * clock, conditional building, UUID and duration text, URL parsing and carousel scrolling. State
 * kept between calls is limited to the announcer, the random generator and the replaceable time
 * provider. The two carousel functions split the work: one turns a control into a scroll callback,
 * the other computes a target item and starts the scroll.
 */
#include "dockui/presenter/utils/utils.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "dockui/presenter/utils/run_time_clock.h"
#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/binding.h"

namespace dockui::presenter {

// Created on first use and never destroyed, so the reference stays valid even while other static
// objects are torn down at exit.
Announcer& Announcer::instance() {
  static Announcer* announcer = new Announcer();
  return *announcer;
}

toolkit::Future<void> Announcer::announce(const std::string& text, toolkit::TextDirection direction) const {
  return toolkit::SemanticsService::announce(text, direction);
}

// On an isolate the time is the isolate's own wall clock, read as microseconds since the system
// clock's epoch; elsewhere it is the real system clock.
std::chrono::system_clock::time_point runTimeClockNow() {
  const toolkit::Isolate* isolate = toolkit::Isolate::CurrentOrNull();
  if (isolate == nullptr) return std::chrono::system_clock::now();
  return std::chrono::system_clock::time_point(std::chrono::microseconds(isolate->wallMicros()));
}

// A global std::function set up during static initialization, so initializers in other source
// files can't rely on it. An empty function put here would throw when called.
CurrentTimeProvider currentTimeProvider = [] { return runTimeClockNow(); };

toolkit::ComponentRef ConditionalBuilder::build(toolkit::BuildContext& context) const {
  if (condition_) return builder_(context);
  return fallback_;
}

std::string v4() {
  // Seeded once, on the first call; later calls continue the same sequence, two 64-bit draws per
  // UUID.
  static std::mt19937_64 generator{std::random_device{}()};
  std::array<uint8_t, 16> bytes{};
  for (size_t i = 0; i < bytes.size(); i += 8) {
    uint64_t word = generator();
    for (size_t j = 0; j < 8; ++j) bytes[i + j] = static_cast<uint8_t>(word >> (8 * j));
  }
  // The version and variant bits must be set after the random fill, or it would overwrite them.
  // The high half of byte 6 becomes 4, so 0xAB turns into 0x4B.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
  // The top two bits become 10, so 0xFF turns into 0xBF and the fourth group starts with 8, 9, a
  // or b.
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

std::optional<toolkit::Uri> parseUrl(const std::optional<std::string>& text) {
  if (!text.has_value() || text->empty()) return std::nullopt;
  auto uri = toolkit::Uri::TryParse(*text);
  if (!uri.has_value()) return std::nullopt;
  if (!uri->hasScheme()) return toolkit::Uri::TryParse("http://" + *text);
  return uri;
}

std::string durationText(toolkit::Duration duration) {
  int64_t micros = duration.count();
  bool negative = micros < 0;
  // The sign is taken off first because the remainders of a negative count would be negative too,
  // putting a minus in several fields. Hours are not wrapped: 3,661,000,005 microseconds give
  // "1:01:01.000005", and 25 hours give "25:00:00.000000".
  if (negative) micros = -micros;
  char text[64];
  std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld.%06lld", negative ? "-" : "",
                static_cast<long long>(micros / 3600000000LL), static_cast<long long>(micros / 60000000LL % 60),
                static_cast<long long>(micros / 1000000LL % 60), static_cast<long long>(micros % 1000000LL));
  return text;
}

toolkit::Future<bool> handleCarouselNavigation(ScreenControl control, bool backScrollsCarousel,
                                               std::function<toolkit::Future<void>()> scrollLeft,
                                               std::function<toolkit::Future<void>()> scrollRight) {
  using Args = orrindale::api::client_op::ScreenNavigationArgs;
  // Has to come before the left-scroll branch, which accepts BACK unconditionally.
  if (!backScrollsCarousel && control == Args::BACK) return toolkit::MakeFuture(false);
  if (control == Args::NEXT || control == Args::SCROLL_RIGHT) {
    // The result becomes true when the scroll's own future completes, not when the scroll starts.
    return scrollRight().then([] { return true; });
  }
  if (control == Args::BACK || control == Args::PREVIOUS || control == Args::SCROLL_LEFT) {
    return scrollLeft().then([] { return true; });
  }
  return toolkit::MakeFuture(false);
}

int carouselScrollToFunc(toolkit::BuildContext& context, ScrollDirection direction,
                         toolkit::ItemScrollController& scrollController,
                         const toolkit::ItemPositionsListener& positionsListener, int itemCount, int itemsPerPage) {
  std::vector<toolkit::ItemPosition> positions = positionsListener.itemPositions()->value();
  // Also protects the dereference below, since the minimum of an empty list is its end iterator.
  if (positions.empty()) return -1;
  // Picks the smallest leading edge and so doesn't depend on the order in which the listener
  // reports items.
  auto leftmost = std::min_element(positions.begin(), positions.end(), [](const auto& a, const auto& b) {
    return a.itemLeadingEdge < b.itemLeadingEdge;
  });
  int first = leftmost->index;
  // Clamped to the list: with 10 items and pages of 3, going left from item 1 gives 0 and going
  // right from item 8 gives 9.
  int target = direction == ScrollDirection::left ? std::max(0, first - itemsPerPage)
                                                  : std::min(itemCount - 1, first + itemsPerPage);
  // A screen without width yet (or a bad one) aligns at the leading edge
  // instead of dividing by zero.
  double width = toolkit::MediaQuery::Of(context).size.width;
  // The alignment is a fraction of the width: 20 pixels on a screen 400 wide is 0.05.
  double alignment = width > 0 ? 20.0 / width : 0.0;
  // Nothing waits for the animation, so the target index is returned while the list may still be
  // moving.
  scrollController
      .scrollTo(target, toolkit::Milliseconds(200), std::make_shared<toolkit::Cubic>(0.0, 0.0, 0.58, 1.0), alignment)
      .detach();
  return target;
}

}  // namespace dockui::presenter
