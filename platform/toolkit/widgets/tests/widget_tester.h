// A test fixture: an isolate on a virtual clock and a binding on a 400 × 300 window.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/toolkit/isolate.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/framework.h"

namespace toolkit::testing {

class WidgetTest : public ::testing::Test {
 protected:
  std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
  Isolate isolate_{clock_};
  Binding binding_{Window({400, 300}, 1.0)};

  // Shows `component` and runs its first frame.
  void show(ComponentRef component) {
    binding_.attachRoot(std::move(component));
    binding_.pump();
  }
  RenderBox& renderOf(const std::shared_ptr<const GlobalKey>& key) {
    return *static_cast<RenderBox*>(key->currentRenderObject());
  }
  Offset globalOf(const std::shared_ptr<const GlobalKey>& key) { return renderOf(key).localToGlobal({}); }
};

inline std::shared_ptr<const GlobalKey> Key(std::string label = {}) {
  return std::make_shared<const GlobalKey>(std::move(label));
}

}  // namespace toolkit::testing
