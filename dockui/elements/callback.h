// dockui/elements/callback.h
//
// Callback<Signature>: a function handle with an identity. Copies of one handle
// are equal and hash alike; two handles made from the same function object are
// not. The renderer's tables and sets of actions compare their callbacks this
// way, so that a rebuilt screen with the same handlers counts as unchanged.
//
// OrderedSet<T>: insertion order without duplicates, equal to another holding
// the same members in any order.
//
// Example:
//   Callback<void()> tap([] { ... });
//   Callback<void()> same = tap;      // same == tap
//   tap();
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace dockui::elements {

template <class Signature>
class Callback;

template <class R, class... Args>
class Callback<R(Args...)> {
 public:
  Callback() = default;
  template <class F, class = std::enable_if_t<std::is_invocable_r_v<R, F&, Args...> &&
                                              !std::is_same_v<std::decay_t<F>, Callback>>>
  Callback(F function) : function_(std::make_shared<const std::function<R(Args...)>>(std::move(function))) {}

  explicit operator bool() const { return function_ != nullptr; }
  R operator()(Args... args) const { return (*function_)(std::forward<Args>(args)...); }

  friend bool operator==(const Callback& a, const Callback& b) { return a.function_ == b.function_; }
  size_t hash() const { return std::hash<const void*>()(function_.get()); }
  const void* identity() const { return function_.get(); }

 private:
  std::shared_ptr<const std::function<R(Args...)>> function_;
};

template <class T>
class OrderedSet {
 public:
  // False when `value` was already held.
  bool add(T value) {
    if (contains(value)) return false;
    items_.push_back(std::move(value));
    return true;
  }
  bool remove(const T& value) {
    auto it = std::find(items_.begin(), items_.end(), value);
    if (it == items_.end()) return false;
    items_.erase(it);
    return true;
  }
  bool contains(const T& value) const { return std::find(items_.begin(), items_.end(), value) != items_.end(); }
  bool empty() const { return items_.empty(); }
  size_t size() const { return items_.size(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  friend bool operator==(const OrderedSet& a, const OrderedSet& b) {
    if (a.size() != b.size()) return false;
    return std::all_of(a.begin(), a.end(), [&b](const T& v) { return b.contains(v); });
  }

 private:
  std::vector<T> items_;
};

}  // namespace dockui::elements
