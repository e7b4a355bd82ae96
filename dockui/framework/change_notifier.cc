/*
 * Keeps a list of listeners and calls them in the order they were added, reporting what one throws
 * and going on to the next. Adding, removing and notifying share that list, so a listener may
 * change it, or dispose the notifier, in the middle of a pass.
 */
#include "dockui/framework/change_notifier.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "dockui/framework/error_report.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/foundation/diagnostics.h"

namespace ferrane {

std::string shortHash(const void* object) {
  // Mixes the address so that its alignment zeros do not fill the low bits.
  uint64_t x = reinterpret_cast<uintptr_t>(object);
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  char buffer[8];
  // The mask keeps 20 bits, so the text is exactly five hex digits: 0x2A gives "0002a".
  std::snprintf(buffer, sizeof buffer, "%05" PRIx64, x & 0xFFFFF);
  return buffer;
}

void ObserverList::add(ListenerRef listener) {
  dirty_ = true;
  list_.push_back(std::move(listener));
}

// Drops just the first match; a listener added twice stays registered once.
bool ObserverList::remove(const ListenerRef& listener) {
  dirty_ = true;
  for (auto it = list_.begin(); it != list_.end(); ++it) {
    if (*it == listener) {
      list_.erase(it);
      return true;
    }
  }
  return false;
}

bool ObserverList::contains(const ListenerRef& listener) const {
  if (list_.size() < 3) {
    for (const ListenerRef& entry : list_) {
      if (entry == listener) return true;
    }
    return false;
  }
  // From three entries on, a pointer set answers; it is rebuilt only after a change, so repeated
  // checks during a notification avoid scanning the list.
  if (dirty_) {
    lookup_.clear();
    for (const ListenerRef& entry : list_) lookup_.insert(entry.get());
    dirty_ = false;
  }
  return lookup_.count(listener.get()) != 0;
}

std::string ChangeNotifier::typeName() const { return toolkit::ShortTypeName(typeid(*this)); }

void ChangeNotifier::checkNotDisposed() const {
  if (disposed_) throw toolkit::UsageError("A " + typeName() + " was used after being disposed.");
}

void ChangeNotifier::addListener(ListenerRef listener) {
  checkNotDisposed();
  if (!listener) throw toolkit::ArgumentError::NotNull("listener");
  listeners_.add(std::move(listener));
}

void ChangeNotifier::removeListener(const ListenerRef& listener) {
  checkNotDisposed();
  listeners_.remove(listener);
}

void ChangeNotifier::dispose() {
  disposed_ = true;
  listeners_ = ObserverList();
}

void ChangeNotifier::notifyListeners() {
  if (disposed_) return;
  // Iterating a copy keeps the loop valid when listeners add or remove; one added now waits for
  // the next notification.
  std::vector<ListenerRef> snapshot = listeners_.entries();
  for (const ListenerRef& listener : snapshot) {
    if (disposed_) return;  // a listener disposed the notifier
    if (!listeners_.contains(listener)) continue;
    try {
      (*listener)();
    } catch (...) {
      toolkit::AsyncError error = toolkit::AsyncError::Current();
      // Both strings are built now and captured by value, so the callback needs no live notifier.
      std::string type = typeName();
      std::string text = toString();
      SkeinError::reportError(SkeinErrorDetails(
          error.error, error.stackTrace, "foundation library", "while dispatching notifications for " + type,
          [type, text](std::string& buffer) {
            buffer += "The " + type + " sending notification was:\n  " + text + "\n";
          }));
    }
  }
}

}  // namespace ferrane
