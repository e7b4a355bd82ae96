// ModelValue<M>: a page's model as the page sees it, a listenable frozen
// message, whose value the test sets. Every set tells the listeners, equal
// value or not, as a controller's update does (the activities' MessageNotifier,
// which the views use, keeps quiet on an equal message, so a test could not
// show that a page rebuilds on every update with it).
// Tests link dockui_features_testing_models.
//
// Example:
//   auto model = std::make_shared<ModelValue<PlaceListArgs>>(args);
//   show(Make<PlaceListPage>(model, ...));
//   model->set(PlaceListArgs());   // the page rebuilds with the empty list
#pragma once

#include <utility>

#include "dockui/framework/ref.h"
#include "platform/toolkit/foundation/listenable.h"

namespace dockui::features::testing {

template <class M>
class ModelValue final : public toolkit::ChangeNotifier, public toolkit::ValueListenable<ferrane::Ref<M>> {
 public:
  explicit ModelValue(M model = M()) : value_(ferrane::Ref<M>::Frozen(std::move(model))) {}
  explicit ModelValue(ferrane::Ref<M> value) : value_(std::move(value)) {}

  ferrane::Ref<M> value() const override { return value_; }
  // `model`, frozen, becomes the value.
  void set(M model) { set(ferrane::Ref<M>::Frozen(std::move(model))); }
  void set(ferrane::Ref<M> value) {
    value_ = std::move(value);
    notifyListeners();
  }
  void addListener(toolkit::ListenerRef listener) override { ChangeNotifier::addListener(std::move(listener)); }
  void removeListener(const toolkit::ListenerRef& listener) override { ChangeNotifier::removeListener(listener); }

 private:
  ferrane::Ref<M> value_;
};

}  // namespace dockui::features::testing
