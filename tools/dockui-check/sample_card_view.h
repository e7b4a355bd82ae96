// The device check's sample view: a card that shows its model's title and
// lines, rebuilt from the model listenable when the controller sets a new model.
#pragma once

#include "dockcheck/sample_card.pb.h"
#include "dockui/client/view_host.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockcheck {

class SampleCardView final : public ferrane::client::SkeinView<SampleCardModel> {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext&) override {
    using Model = ferrane::Ref<SampleCardModel>;
    return toolkit::Make<toolkit::ValueListenableBuilder<Model>>(
        model(), [](toolkit::BuildContext&, const Model& m, const toolkit::ComponentRef&) -> toolkit::ComponentRef {
          std::vector<toolkit::ComponentRef> rows{
              toolkit::Text::Make(m->title(), {.color = toolkit::Color(0xFFFFFFFF), .fontSize = 22})};
          for (const auto& line : m->lines()) {
            rows.push_back(toolkit::Text::Make(line, {.color = toolkit::Color(0xFFFFE082), .fontSize = 16}));
          }
          return toolkit::Container::Make({.padding = toolkit::EdgeInsets::All(16),
                                           .color = toolkit::Color(0xFF2E4A62),
                                           .child = toolkit::Make<toolkit::Column>(toolkit::Column::Args{.children = rows})});
        });
  }
};

}  // namespace dockcheck
