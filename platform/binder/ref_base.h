// platform/binder/ref_base.h
//
// Reference-counted objects and their strong pointers, shared by the binder and
// HIDL stand-ins: RefBase counts, sp<T> holds a reference, make<T>() creates.
//
// Example:
//   sp<Foo> foo = make<Foo>(1);   // count 1
//   sp<Foo> again = foo;          // count 2; the object goes with the last sp
#pragma once

#include <atomic>
#include <cstddef>
#include <utility>

namespace platform::binder {

class RefBase {
 public:
  void incStrong() const { _count.fetch_add(1, std::memory_order_relaxed); }
  void decStrong() const {
    if (_count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  int strongCount() const { return _count.load(); }
  // Takes a reference only while the object still has one (it is not being deleted).
  bool tryIncStrong() const {
    int count = _count.load(std::memory_order_relaxed);
    while (count > 0) {
      if (_count.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) return true;
    }
    return false;
  }

 protected:
  RefBase() = default;
  virtual ~RefBase() = default;
  RefBase(const RefBase&) = delete;
  RefBase& operator=(const RefBase&) = delete;

 private:
  mutable std::atomic<int> _count{0};
};

template <typename T>
class sp {
 public:
  sp() = default;
  sp(std::nullptr_t) {}
  sp(T* object) : _object(object) {
    if (_object) _object->incStrong();
  }
  sp(const sp& other) : sp(other._object) {}
  sp(sp&& other) noexcept : _object(std::exchange(other._object, nullptr)) {}
  template <typename U>
  sp(const sp<U>& other) : sp(other.get()) {}
  ~sp() {
    if (_object) _object->decStrong();
  }
  sp& operator=(sp other) {
    std::swap(_object, other._object);
    return *this;
  }

  T* get() const { return _object; }
  T* operator->() const { return _object; }
  T& operator*() const { return *_object; }
  explicit operator bool() const { return _object != nullptr; }
  void clear() { *this = nullptr; }

  bool operator==(const sp& other) const { return _object == other._object; }
  bool operator==(std::nullptr_t) const { return _object == nullptr; }

 private:
  T* _object = nullptr;
};

template <typename T, typename... Args>
sp<T> make(Args&&... args) {
  return sp<T>(new T(std::forward<Args>(args)...));
}

// A strong pointer of another type to the same object (nullptr when it is not one).
template <typename T, typename U>
sp<T> sp_cast(const sp<U>& from) {
  return sp<T>(dynamic_cast<T*>(from.get()));
}

}  // namespace platform::binder
