// cadmo/wait_queue.h
//
// WaitQueue<T>: a closable blocking queue of the base library. push() appends
// (blocking while the queue holds `capacity` items), Wait() hands out the oldest
// item (blocking while the queue is empty) and answers false only once the queue
// is closed and drained; items pushed after closing are still queued.
//
// Example:
//   cadmo::WaitQueue<int> q;
//   q.push(1);
//   q.Close();
//   int v;
//   q.Wait(&v);  // true, v == 1
//   q.Wait(&v);  // false
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <limits>
#include <mutex>
#include <shared_mutex>

namespace cadmo {

template <typename T>
class WaitQueue {
 public:
  explicit WaitQueue(size_t capacity = std::numeric_limits<size_t>::max()) : capacity_(capacity) {}
  WaitQueue(const WaitQueue&) = delete;
  WaitQueue& operator=(const WaitQueue&) = delete;

  void push(const T& item) {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    not_full_.wait(lock, [this] { return queue_.size() < capacity_; });
    if (queue_.empty()) not_empty_.notify_one();
    queue_.push_back(item);
  }

  // The oldest item into *out; false when the queue is closed and empty.
  bool Wait(T* out) {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    const size_t size_on_entry = queue_.size();
    while (queue_.empty()) {
      if (closed_) return false;
      not_empty_.wait(lock);
    }
    *out = queue_.front();
    queue_.pop_front();
    // A waiter that found the queue empty was woken for one item; wake another
    // for what remains.
    if (size_on_entry == 0 && !queue_.empty()) not_empty_.notify_one();
    not_full_.notify_one();
    return true;
  }

  // Wakes every waiter; Wait() then drains what is left and answers false.
  void Close() {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    closed_ = true;
    not_empty_.notify_all();
  }

 private:
  std::shared_mutex mutex_;
  std::deque<T> queue_;
  std::condition_variable_any not_empty_;
  size_t capacity_;
  std::condition_variable_any not_full_;
  bool closed_ = false;
};

}  // namespace cadmo
