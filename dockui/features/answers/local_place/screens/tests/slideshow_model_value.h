// The place photo pages' model in their tests: a value that every set() notifies.
#pragma once

#include <utility>

#include "dockui/features/answers/local_place/screens/slideshow.h"
#include "platform/toolkit/foundation/listenable.h"

namespace dockui::features::answers::local_place::testing {

class SlideshowModelValue final : public toolkit::ChangeNotifier, public SlideshowModelListenable {
 public:
  using Model = ::orrindale::ferrane::tidelantern::features::local_place::SlideshowModel;
  explicit SlideshowModelValue(Model model) : value_(SlideshowModelRef::Frozen(std::move(model))) {}
  SlideshowModelRef value() const override { return value_; }
  void set(Model model) {
    value_ = SlideshowModelRef::Frozen(std::move(model));
    notifyListeners();
  }

 private:
  SlideshowModelRef value_;
};

}  // namespace dockui::features::answers::local_place::testing
