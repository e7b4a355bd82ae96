/*
 * Keeps a list of gesture recognizers in step with the component's factories and offers them each
 * pointer that goes down. A build first syncs the list, then returns a Listener whose callback
 * walks the list as it stands when the pointer arrives, in factory order.
 */
#include "platform/toolkit/widgets/raw_gestures.h"

#include "platform/toolkit/widgets/basic.h"

namespace toolkit {

namespace {

class RawGestureDetectorState : public StateOf<RawGestureDetector> {
 public:
  void dispose() override { recognizers_.clear(); }

  ComponentRef build(BuildContext& context) override {
    sync(GestureScope::Of(context));
    const auto& a = component().args();
    HitTestBehavior behavior =
        a.behavior.value_or(a.child ? HitTestBehavior::kDeferToChild : HitTestBehavior::kTranslucent);
    return Listener::Make({.onPointerDown =
                               [this](const PointerEvent& down) {
                                 for (auto& entry : recognizers_) entry.recognizer->addPointer(down);
                               },
                           .behavior = behavior,
                           .child = a.child});
  }

 private:
  struct Entry {
    std::type_index type;
    std::unique_ptr<GestureRecognizer> recognizer;
  };

  // Matches old recognizers to factories by type. With factories A, B before and B, C now, B is
  // moved over, C is constructed and A goes away with `old`.
  void sync(GestureContext& gestures) {
    // Recognizers are constructed from one context, so a different context drops them all and the
    // loop makes new ones.
    if (gestures_ != &gestures) recognizers_.clear();
    gestures_ = &gestures;
    std::vector<Entry> old = std::move(recognizers_);
    recognizers_.clear();
    for (const GestureRecognizerFactory& factory : component().args().gestures) {
      if (!factory.constructor) continue;
      std::unique_ptr<GestureRecognizer> recognizer;
      for (Entry& e : old) {
        // An entry already taken holds null, so a second factory of the same type can't take it
        // again.
        if (e.recognizer && e.type == factory.type) {
          recognizer = std::move(e.recognizer);
          break;
        }
      }
      if (!recognizer) recognizer = factory.constructor(gestures);
      if (factory.initializer) factory.initializer(*recognizer);
      recognizers_.push_back({factory.type, std::move(recognizer)});
    }
    // What is left in `old` is disposed here.
  }

  std::vector<Entry> recognizers_;
  GestureContext* gestures_ = nullptr;
};

}  // namespace

std::unique_ptr<State> RawGestureDetector::createState() const { return std::make_unique<RawGestureDetectorState>(); }

}  // namespace toolkit
