// dockui/presenter/utils/utils.h
//
// Small helpers that feature screens and kit components share:
// - Announcer: the screen reader's announcements (one instance per app run).
// - currentTimeProvider: where code reads the present local time; tests set it.
// - OptionalProvider / ProvidedValue<T>: a value of type T handed down the
//   component tree; `of` finds the nearest one (with a dependency) or null.
// - ConditionalBuilder: the builder's component when the condition holds,
//   else the fallback child (the builder is then never called).
// - v4(): a random version-4 UUID text; parseUrl(): a URL, with "http://"
//   assumed when the text has no scheme, or none.
// - OrvelleConstants::blurSigma, the shared blur strength.
// - Carousels: handleCarouselNavigation maps a screen-navigation control to a
//   scroll; carouselScrollToFunc scrolls one page of a positioned list.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "orrindale/api/client_op/screen_navigation.pb.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/scrolling/lists.h"
#include "platform/toolkit/runtime/uri.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

class Announcer {
 public:
  static Announcer& instance();
  // Passes the text and its direction to the host's accessibility announcements.
  toolkit::Future<void> announce(const std::string& text, toolkit::TextDirection direction) const;

 private:
  Announcer() = default;
};

using CurrentTimeProvider = std::function<std::chrono::system_clock::time_point()>;
// The present local date and time (the system clock unless replaced).
extern CurrentTimeProvider currentTimeProvider;

// A value of T for the components below it; dependants rebuild when a new
// value (a different object) replaces it.
template <class T>
class ProvidedValue final : public toolkit::InheritedComponent {
 public:
  ProvidedValue(std::shared_ptr<const T> value, toolkit::ComponentRef child, toolkit::KeyRef key = nullptr)
      : InheritedComponent(std::move(child), std::move(key)), value_(std::move(value)) {}
  const std::shared_ptr<const T>& value() const { return value_; }
  bool updateShouldNotify(const InheritedComponent& old) const override {
    return static_cast<const ProvidedValue&>(old).value_ != value_;
  }

 private:
  std::shared_ptr<const T> value_;
};

struct OptionalProvider {
  // The nearest provided T above `context` (registering a dependency), or null.
  template <class T>
  static std::shared_ptr<const T> of(toolkit::BuildContext& context) {
    const auto* provided = context.dependOnInheritedComponentOfExactType<ProvidedValue<T>>();
    return provided == nullptr ? nullptr : provided->value();
  }
};

class ConditionalBuilder final : public toolkit::StatelessComponent {
 public:
  ConditionalBuilder(bool condition, std::function<toolkit::ComponentRef(toolkit::BuildContext&)> builder,
                     toolkit::ComponentRef fallback, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)),
        condition_(condition),
        builder_(std::move(builder)),
        fallback_(std::move(fallback)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  bool condition_;
  std::function<toolkit::ComponentRef(toolkit::BuildContext&)> builder_;
  toolkit::ComponentRef fallback_;
};

// 36 characters, lower-case hexadecimal in groups 8-4-4-4-12 (not for secrets:
// the generator is not cryptographically secure).
std::string v4();

std::optional<toolkit::Uri> parseUrl(const std::optional<std::string>& text);

// A duration as log lines show it: hours:minutes:seconds with six fractional
// digits ("0:01:00.000000").
std::string durationText(toolkit::Duration duration);

struct OrvelleConstants {
  // The sigma of a blur of radius 30 (0.57735 × 30 + 0.5).
  static constexpr double blurSigma = 17.8205;
};

enum class ScrollDirection { left, right };

using ScreenControl = orrindale::api::client_op::ScreenNavigationArgs::Control;

// True when the control was handled: NEXT and SCROLL_RIGHT scroll right;
// PREVIOUS, SCROLL_LEFT and (only when `backScrollsCarousel`) BACK scroll left.
toolkit::Future<bool> handleCarouselNavigation(ScreenControl control, bool backScrollsCarousel,
                                               std::function<toolkit::Future<void>()> scrollLeft,
                                               std::function<toolkit::Future<void>()> scrollRight);

// Scrolls a page (`itemsPerPage` items) from the leftmost visible item, the
// target's leading edge 20 logical pixels from the screen's left edge, over
// 200 ms; returns the target index, or -1 (no scroll) when nothing is visible.
int carouselScrollToFunc(toolkit::BuildContext& context, ScrollDirection direction,
                         toolkit::ItemScrollController& scrollController,
                         const toolkit::ItemPositionsListener& positionsListener, int itemCount,
                         int itemsPerPage = 3);

}  // namespace dockui::presenter
