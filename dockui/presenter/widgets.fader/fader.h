// dockui/presenter/widgets.fader/fader.h
//
// Fader: a value that animates toward its target (0..1) with a curve and is
// handed to a builder. It starts at the target (no animation on first show);
// a new target runs forward or backward over the duration; a new duration
// restarts the controller at the curve's current output.
//
// Example:
//   toolkit::Make<Fader>(Fader::Args{
//       .target = enabled ? 1.0 : 0.38, .duration = toolkit::Milliseconds(150),
//       .builder = [](toolkit::BuildContext&, double value, const toolkit::ComponentRef& child) {
//         return toolkit::Make<toolkit::Opacity>(value, child);
//       },
//       .child = button});
#pragma once

#include <functional>
#include <memory>

#include "platform/toolkit/animation/tween.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

class Fader final : public toolkit::StatefulComponent {
 public:
  using Builder = std::function<toolkit::ComponentRef(toolkit::BuildContext&, double value, const toolkit::ComponentRef& child)>;
  // The default curve: ease, the cubic (0.25, 0.1, 0.25, 1.0).
  static const std::shared_ptr<const toolkit::CurveTween>& Ease();

  struct Args {
    double target = 1.0;
    toolkit::Duration duration = toolkit::Milliseconds(200);
    std::shared_ptr<const toolkit::CurveTween> curve = Ease();
    Builder builder{};
    toolkit::ComponentRef child{};
    toolkit::KeyRef key{};
  };
  explicit Fader(Args args);
  const Args& args() const { return args_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  Args args_;
};

}  // namespace dockui::presenter
