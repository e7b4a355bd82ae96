// dockui/presenter/widgets.image/foreground_decoration_injector.h
//
// ForegroundDecorationInjector: a scope through which a view above image
// items could give them a decoration painted over their picture. `of`
// registers the caller as a dependant of the nearest injector (it is built
// again when that injector changes) and returns no decoration: no view of the
// app places an injector, so pictures are never decorated.
#pragma once

#include <optional>

#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

class ForegroundDecorationInjector final : public toolkit::InheritedComponent {
 public:
  explicit ForegroundDecorationInjector(toolkit::ComponentRef child, toolkit::KeyRef key = nullptr)
      : InheritedComponent(std::move(child), std::move(key)) {}
  // Any replacement counts as a change for its dependants.
  bool updateShouldNotify(const toolkit::InheritedComponent&) const override { return true; }

  static std::optional<toolkit::BoxDecoration> of(toolkit::BuildContext& context) {
    context.dependOnInheritedComponentOfExactType<ForegroundDecorationInjector>();
    return std::nullopt;
  }
};

}  // namespace dockui::presenter
