/*
 * Keeps listeners in order of registration and calls them on a change, while allowing any of them
 * to add, remove or dispose during the calls. Each registration is a shared entry with a removed
 * flag, which the live list and a running notification both see. A merged listenable keeps no list
 * of its own and passes registrations on to its sources.
 */
#include "platform/toolkit/foundation/listenable.h"

#include <algorithm>
#include <stdexcept>

namespace toolkit {

namespace {

class MergedListenable final : public Listenable {
 public:
  explicit MergedListenable(std::vector<std::shared_ptr<Listenable>> sources)
      : sources_(std::move(sources)) {}
  void addListener(ListenerRef listener) override {
    for (auto& source : sources_) {
      // Each source gets the same reference, so removal by identity works later. A listener is
      // called once for each source that notifies, and a source listed twice registers it twice.
      if (source) source->addListener(listener);
    }
  }
  void removeListener(const ListenerRef& listener) override {
    for (auto& source : sources_) {
      if (source) source->removeListener(listener);
    }
  }

 private:
  std::vector<std::shared_ptr<Listenable>> sources_;
};

}  // namespace

std::shared_ptr<Listenable> Listenable::Merge(std::vector<std::shared_ptr<Listenable>> sources) {
  return std::make_shared<MergedListenable>(std::move(sources));
}

ChangeNotifier::~ChangeNotifier() = default;

void ChangeNotifier::addListener(ListenerRef listener) {
  if (disposed_) throw std::logic_error("A ChangeNotifier was used after being disposed.");
  auto entry = std::make_shared<Entry>();
  entry->listener = std::move(listener);
  entries_.push_back(std::move(entry));
}

void ChangeNotifier::removeListener(const ListenerRef& listener) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if ((*it)->listener == listener && !(*it)->removed) {
      (*it)->removed = true;
      // Only the first live match goes; a listener added twice stays registered once.
      entries_.erase(it);
      return;
    }
  }
}

bool ChangeNotifier::hasListeners() const { return !entries_.empty(); }

void ChangeNotifier::notifyListeners() {
  if (disposed_ || entries_.empty()) return;
  // A snapshot keeps added listeners out; the removed flag skips removed ones.
  std::vector<std::shared_ptr<Entry>> snapshot = entries_;
  ++notifying_;
  for (const auto& entry : snapshot) {
    // Checked before each call, since an earlier listener may have removed this one or disposed
    // the notifier.
    if (entry->removed || disposed_) continue;
    ListenerRef keep = entry->listener;  // the listener may remove itself
    (*keep)();
  }
  --notifying_;
}

void ChangeNotifier::dispose() {
  // Clearing the list alone would not reach a snapshot being walked; the flags do.
  for (auto& entry : entries_) entry->removed = true;
  entries_.clear();
  disposed_ = true;
}

}  // namespace toolkit
