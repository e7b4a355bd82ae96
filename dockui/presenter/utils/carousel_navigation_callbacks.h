// dockui/presenter/utils/carousel_navigation_callbacks.h
//
// CarouselNavigationCallbacks: where a carousel puts its one-page scrolls so
// that the view around it can answer its controller's scroll commands. Both
// start empty; a scroll whose callback is not set yet does nothing.
//
// Example:
//   auto callbacks = std::make_shared<CarouselNavigationCallbacks>();
//   callbacks->scrollRight();                        // nothing: no carousel yet
//   callbacks->onScrollRight = [list] { list->nextPage(); };
//   callbacks->scrollRight();                        // the carousel moves a page
#pragma once

#include <functional>

namespace dockui::presenter {

struct CarouselNavigationCallbacks {
  std::function<void()> onScrollLeft;
  std::function<void()> onScrollRight;

  void scrollLeft() const {
    if (onScrollLeft) onScrollLeft();
  }
  void scrollRight() const {
    if (onScrollRight) onScrollRight();
  }
};

}  // namespace dockui::presenter
