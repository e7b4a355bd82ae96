// platform/toolkit/widgets/raw_gestures.h
//
// RawGestureDetector: gives every pointer that goes down on its child to the
// recognizers its factories make, in the order the factories are listed (the
// first one wins an undecided arena when the pointer goes up). A recognizer
// is made once per factory type and kept across rebuilds; each rebuild runs
// the factory's initializer on it again, so its callbacks follow the current
// configuration. Recognizers of factories that are gone are disposed.
//
// Example:
//   toolkit::RawGestureDetector::Make({
//       .gestures = {toolkit::RecognizerFactory<toolkit::TapGestureRecognizer>(
//           [](toolkit::TapGestureRecognizer& tap) { tap.onTap = [] { ... }; })},
//       .child = child});
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <vector>

#include "platform/toolkit/gestures/recognizers.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/widgets/framework.h"

namespace toolkit {

struct GestureRecognizerFactory {
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<GestureRecognizer>(GestureContext&)> constructor;
  std::function<void(GestureRecognizer&)> initializer;
};

// The factory of recognizers of type R (made from the window's gesture
// context), set up by `initializer`.
template <class R>
GestureRecognizerFactory RecognizerFactory(std::function<void(R&)> initializer = nullptr) {
  return {typeid(R), [](GestureContext& context) { return std::make_unique<R>(context); },
          [initializer = std::move(initializer)](GestureRecognizer& r) {
            if (initializer) initializer(static_cast<R&>(r));
          }};
}

class RawGestureDetector : public StatefulComponent {
 public:
  struct Args {
    std::vector<GestureRecognizerFactory> gestures{};
    // Unset: defer to the child when there is one, else translucent.
    std::optional<HitTestBehavior> behavior{};
    ComponentRef child{};
    KeyRef key{};
  };
  explicit RawGestureDetector(Args args) : StatefulComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const RawGestureDetector>(std::move(args)); }
  const Args& args() const { return args_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args args_;
};

}  // namespace toolkit
