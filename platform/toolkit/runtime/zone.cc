/*
 * Walks the chain of nested zones, from a zone out to the root, to find ambient values and to pass
 * on uncaught errors. Each zone holds its parent by shared pointer, so the chain stays whole while
 * an inner zone lives. The current zone is a raw pointer in the isolate, which Scope sets and
 * later puts back.
 */
#include "platform/toolkit/runtime/zone.h"

#include "platform/toolkit/runtime/isolate.h"

namespace toolkit {

Zone& Zone::Current() {
  Isolate& isolate = Isolate::Current();
  return isolate.currentZone_ != nullptr ? *isolate.currentZone_ : *isolate.root_;
}

Zone::Zone(Isolate* isolate, std::shared_ptr<Zone> parent, ZoneValues values, ErrorHandler handler)
    : isolate_(isolate),
      parent_(std::move(parent)),
      values_(std::move(values)),
      handler_(std::move(handler)) {}

std::shared_ptr<Zone> Zone::fork(ZoneValues values, ErrorHandler handler) {
  return std::make_shared<Zone>(isolate_, shared_from_this(), std::move(values),
                                std::move(handler));
}

const void* Zone::find(const ZoneKeyBase* key) const {
  for (const Zone* zone = this; zone != nullptr; zone = zone->parent_.get()) {
    const auto& entries = zone->values_.entries_;
    // Newest entry first, so a key set twice yields its later value.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (it->first == key) return it->second.get();
    }
  }
  return nullptr;
}

void Zone::handleUncaughtError(const AsyncError& error) {
  AsyncError current = error;
  for (Zone* zone = this; zone != nullptr; zone = zone->parent_.get()) {
    if (!zone->handler_) continue;
    // The root has no parent, so its own hook runs in the root itself.
    Zone* outer = zone->parent_ ? zone->parent_.get() : zone;
    try {
      outer->run([&] { zone->handler_(current); });
      return;
    } catch (...) {
      current = AsyncError::Current();
    }
  }
  isolate_->reportUncaughtError(current);
}

Zone::Scope::Scope(Zone* zone) : zone_(zone->shared_from_this()) {
  Isolate* isolate = zone->isolate_;
  previous_ = isolate->currentZone_;
  isolate->currentZone_ = zone;
}

Zone::Scope::~Scope() { zone_->isolate_->currentZone_ = previous_; }

}  // namespace toolkit
