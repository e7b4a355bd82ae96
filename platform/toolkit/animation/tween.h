// platform/toolkit/animation/tween.h
//
// Animatables: maps from a double (usually an animation's value in 0..1) to a
// value of some type.
// - Tween<T>: linear from begin to end, for double, int (rounded), Offset,
//   Size, Rect and Color (channel by channel, Color::Lerp);
// - ConstantTween<T>; CurveTween (a curve as an animatable of doubles);
// - TweenSequence<T>: items of animatables with weights, each taking its share
//   of 0..1 in order (the boundary between two items belongs to the later one);
// - Chained: an animatable applied after another (a.chain(b) = a(b(t)));
// - Animate(): an animation of T that follows a parent animation through an
//   animatable.
//
// Example:
//   auto offset = toolkit::Animate<toolkit::Offset>(
//       controller, toolkit::MakeTween(toolkit::Offset(0, 1), toolkit::Offset(0, 0)));
//   offset->value();
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/painting/geometry.h"

namespace toolkit {

template <class T>
class Animatable {
 public:
  virtual ~Animatable() = default;
  virtual T transform(double t) const = 0;
  T evaluate(const Animation<double>& animation) const { return transform(animation.value()); }
};
template <class T>
using AnimatableRef = std::shared_ptr<const Animatable<T>>;

// The linear interpolations of the tweens.
inline double LerpValue(double a, double b, double t) { return a + (b - a) * t; }
inline int LerpValue(int a, int b, double t) { return int(std::lround(a + double(b - a) * t)); }
inline Offset LerpValue(Offset a, Offset b, double t) { return {LerpValue(a.dx, b.dx, t), LerpValue(a.dy, b.dy, t)}; }
inline Size LerpValue(Size a, Size b, double t) {
  return {LerpValue(a.width, b.width, t), LerpValue(a.height, b.height, t)};
}
inline Rect LerpValue(const Rect& a, const Rect& b, double t) {
  return {LerpValue(a.left, b.left, t), LerpValue(a.top, b.top, t), LerpValue(a.right, b.right, t),
          LerpValue(a.bottom, b.bottom, t)};
}
inline Color LerpValue(Color a, Color b, double t) { return Color::Lerp(a, b, t); }

template <class T>
class Tween : public Animatable<T> {
 public:
  Tween(T begin, T end) : begin_(std::move(begin)), end_(std::move(end)) {}
  const T& begin() const { return begin_; }
  const T& end() const { return end_; }
  // The ends are exact: 0 gives begin and 1 gives end.
  T transform(double t) const override {
    if (t == 0) return begin_;
    if (t == 1) return end_;
    return LerpValue(begin_, end_, t);
  }

 private:
  T begin_, end_;
};

template <class T>
AnimatableRef<T> MakeTween(T begin, T end) {
  return std::make_shared<const Tween<T>>(std::move(begin), std::move(end));
}

template <class T>
class ConstantTween : public Animatable<T> {
 public:
  explicit ConstantTween(T value) : value_(std::move(value)) {}
  T transform(double) const override { return value_; }

 private:
  T value_;
};

class CurveTween : public Animatable<double> {
 public:
  explicit CurveTween(CurveRef curve) : curve_(std::move(curve)) {
    if (!curve_) throw ArgumentError::NotNull("curve");
  }
  const CurveRef& curve() const { return curve_; }
  double transform(double t) const override {
    if (t == 0 || t == 1) return t;
    return curve_->transform(t);
  }

 private:
  CurveRef curve_;
};

template <class T>
class ChainedAnimatable : public Animatable<T> {
 public:
  ChainedAnimatable(AnimatableRef<T> outer, AnimatableRef<double> inner)
      : outer_(std::move(outer)), inner_(std::move(inner)) {}
  T transform(double t) const override { return outer_->transform(inner_->transform(t)); }

 private:
  AnimatableRef<T> outer_;
  AnimatableRef<double> inner_;
};

// outer(inner(t)).
template <class T>
AnimatableRef<T> Chain(AnimatableRef<T> outer, AnimatableRef<double> inner) {
  return std::make_shared<const ChainedAnimatable<T>>(std::move(outer), std::move(inner));
}

template <class T>
struct TweenSequenceItem {
  AnimatableRef<T> tween;
  double weight;
};

template <class T>
class TweenSequence : public Animatable<T> {
 public:
  explicit TweenSequence(std::vector<TweenSequenceItem<T>> items) : items_(std::move(items)) {
    if (items_.empty()) throw ArgumentError("a tween sequence needs at least one item", "items");
    double total = 0;
    for (const auto& item : items_) {
      if (!item.tween) throw ArgumentError::NotNull("tween");
      if (!(item.weight > 0) || !std::isfinite(item.weight)) {
        throw ArgumentError("each weight must be finite and above 0", "weight");
      }
      total += item.weight;
    }
    double start = 0;
    for (const auto& item : items_) {
      double end = start + item.weight / total;
      intervals_.push_back({start, end});
      start = end;
    }
    intervals_.back().second = 1.0;
  }
  T transform(double t) const override {
    if (t >= 1) return items_.back().tween->transform(1.0);
    for (size_t i = 0; i < items_.size(); ++i) {
      auto [begin, end] = intervals_[i];
      if (t < end || i + 1 == items_.size()) {
        double local = end > begin ? (t - begin) / (end - begin) : 0.0;
        return items_[i].tween->transform(std::clamp(local, 0.0, 1.0));
      }
    }
    return items_.back().tween->transform(1.0);
  }

 private:
  std::vector<TweenSequenceItem<T>> items_;
  std::vector<std::pair<double, double>> intervals_;
};

// An animation of T: the parent's value through `animatable`.
template <class T>
class AnimatedEvaluation : public AnimationWithParent<T> {
 public:
  AnimatedEvaluation(AnimationRef<double> parent, AnimatableRef<T> animatable)
      : AnimationWithParent<T>(std::move(parent)), animatable_(std::move(animatable)) {
    if (!animatable_) throw ArgumentError::NotNull("animatable");
  }
  T value() const override { return animatable_->evaluate(*this->parent_); }

 private:
  AnimatableRef<T> animatable_;
};

template <class T>
AnimationRef<T> Animate(AnimationRef<double> parent, AnimatableRef<T> animatable) {
  return std::make_shared<AnimatedEvaluation<T>>(std::move(parent), std::move(animatable));
}

}  // namespace toolkit
