// dockui/presenter/animation/tl_animated_builder.h
//
// TLAnimatedBuilder<T>: an animated builder that rebuilds only when the
// animation's value differs from the one it last built with, so an animation
// that notifies without moving costs no rebuild.
//
// Example:
//   toolkit::Make<TLAnimatedBuilder<double>>(opacity, [](toolkit::BuildContext&, const toolkit::ComponentRef& child) {
//     return child;
//   }, child);
#pragma once

#include <functional>
#include <memory>

#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

template <class T>
class TLAnimatedBuilder final : public toolkit::StatefulComponent {
 public:
  using Builder = std::function<toolkit::ComponentRef(toolkit::BuildContext&, const toolkit::ComponentRef& child)>;
  TLAnimatedBuilder(std::shared_ptr<toolkit::ValueListenable<T>> animation, Builder builder,
                    toolkit::ComponentRef child = nullptr, toolkit::KeyRef key = nullptr)
      : toolkit::StatefulComponent(std::move(key)),
        animation_(std::move(animation)),
        builder_(std::move(builder)),
        child_(std::move(child)) {
    // Tests the member, because the parameter was moved from in the initializer list and would be
    // null here even for a good argument.
    if (!animation_) throw toolkit::ArgumentError::NotNull("animation");
  }
  std::unique_ptr<toolkit::State> createState() const override { return std::make_unique<BuilderState>(); }

 private:
  class BuilderState final : public toolkit::StateOf<TLAnimatedBuilder<T>> {
   public:
    void initState() override {
      // The listener captures this without owning it, so it has to be off the animation before the
      // state goes; dispose() sees to that. One ListenerRef is kept because removeListener() is
      // given the same object that was added.
      listener_ = toolkit::MakeListener([this] {
        T value = this->component().animation_->value();
        // With value_ at 0.5, a notification that still reads 0.5 is dropped, and one that reads
        // 0.6 is stored inside setState.
        if (value != value_) this->setState([this, value] { value_ = value; });
      });
      listen(*this->component().animation_);
    }
    void didUpdateComponent(const toolkit::Component& oldComponent) override {
      auto& old = static_cast<const TLAnimatedBuilder<T>&>(oldComponent);
      if (old.animation_ != this->component().animation_) {
        // component() already gives the new configuration here, so the old animation is reached
        // through oldComponent.
        old.animation_->removeListener(listener_);
        listen(*this->component().animation_);
      }
    }
    void dispose() override { this->component().animation_->removeListener(listener_); }
    toolkit::ComponentRef build(toolkit::BuildContext& context) override {
      return this->component().builder_(context, this->component().child_);
    }

   private:
    void listen(toolkit::ValueListenable<T>& animation) {
      // Taken before subscribing, so that the first notification is compared with the value
      // current at this moment and not with T{} or the previous animation's value.
      value_ = animation.value();
      animation.addListener(listener_);
    }
    T value_{};
    toolkit::ListenerRef listener_;
  };

  std::shared_ptr<toolkit::ValueListenable<T>> animation_;
  Builder builder_;
  toolkit::ComponentRef child_;
};

}  // namespace dockui::presenter
