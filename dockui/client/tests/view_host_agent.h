// The host-side test view: shows its model's title and notes, counts its builds
// and init() calls, and serves its commands interface.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/client/view_host.h"
#include "ferrane_client_test/views_test.ferrane.h"
#include "platform/toolkit/widgets/basic.h"

namespace ferrane::client::testing::view_host_agent {

// Switches and counters the tests share with the view, which is created by a factory and so cannot
// be handed them directly. Null journal means init() records nothing.
struct SampleViewScript {
  std::vector<std::string>* journal = nullptr;
  bool failInit = false;
  // When set, init() waits for it.
  std::optional<toolkit::Completer<void>> initGate;
  int builds = 0;
  int scrolls = 0;
};
// A static inside an inline function gives one instance for the whole program. It outlives a test,
// so fixtures must reset it.
inline SampleViewScript& Script() {
  static SampleViewScript script;
  return script;
}

class SampleView final : public SkeinView<ferrane_client_test::NoteListModel, ferrane_client_test::NoteListControllerClient>,
                         public ferrane_client_test::NoteListCommands {
 public:
  toolkit::Future<void> init() override {
    // Reads the title through model(), so the model has to be set before init() runs.
    if (Script().journal) Script().journal->push_back("init " + model()->value()->title());
    // Checked before the gate: with both set, init() fails at once instead of waiting.
    if (Script().failInit) return toolkit::Future<void>::Failed(toolkit::StateError("init failed"));
    if (Script().initGate) return Script().initGate->future();
    return toolkit::MakeFuture();
  }
  toolkit::ComponentRef build(toolkit::BuildContext&) override {
    ++Script().builds;
    using Model = Ref<ferrane_client_test::NoteListModel>;
    // The builder listens to the model itself, so a model change rebuilds this subtree without
    // another build() call, and Script().builds counts placements, not updates.
    return toolkit::Make<toolkit::ValueListenableBuilder<Model>>(
        model(), [](toolkit::BuildContext&, const Model& m, const toolkit::ComponentRef&) -> toolkit::ComponentRef {
          std::vector<toolkit::ComponentRef> rows{toolkit::Text::Make(m->title(), {.color = toolkit::Color(0xFFFFFFFF)})};
          for (const auto& note : m->notes()) rows.push_back(toolkit::Text::Make(note, {.color = toolkit::Color(0xFFFFE082)}));
          return toolkit::Container::Make({.padding = toolkit::EdgeInsets::All(12),
                                           .color = toolkit::Color(0xFF2E4A62),
                                           .child = toolkit::Make<toolkit::Column>(toolkit::Column::Args{.children = rows})});
        });
  }
  toolkit::Future<void> scroll(CalleeContext&) override {
    ++Script().scrolls;
    return toolkit::MakeFuture();
  }
};

}  // namespace ferrane::client::testing::view_host_agent
