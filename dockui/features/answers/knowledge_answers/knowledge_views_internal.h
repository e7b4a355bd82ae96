// What the three knowledge views share: the requests of their callbacks and
// the visual element around each page.
#pragma once

#include <google/protobuf/empty.pb.h>
#include <google/protobuf/wrappers.pb.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "dockui/features/answers/knowledge_answers/knowledge_views.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::answers::knowledge_answers::internal {

// "OnImageChange"'s request for a background whose dark colour is `darkColor`.
inline ferrane::Ref<ka::PaletteRequest> PaletteFor(uint32_t darkColor) {
  ferrane::Ref<ka::PaletteRequest> request;
  request.mutate()->set_darkcolor(darkColor);
  request.mutate()->set_midcolor(kPaletteForegroundColor);
  request.mutate()->set_lightcolor(kPaletteForegroundColor);
  request.freeze();
  return request;
}

inline ferrane::Ref<google::protobuf::StringValue> LinkRequest(const std::string& url) {
  ferrane::Ref<google::protobuf::StringValue> request;
  request.mutate()->set_value(url);
  request.freeze();
  return request;
}

// Completes when the controller has answered.
inline toolkit::Future<void> Done(toolkit::Future<ferrane::Ref<google::protobuf::Empty>> answer) {
  return answer.then([](const ferrane::Ref<google::protobuf::Empty>&) {});
}

// `page` inside the knowledge visual element, which follows the client
// operation of the model's current value; the page itself is built once.
template <class M>
toolkit::ComponentRef InKnowledgeVisualElement(std::shared_ptr<toolkit::ValueListenable<ferrane::Ref<M>>> model,
                                               toolkit::ComponentRef page) {
  return toolkit::Make<toolkit::ValueListenableBuilder<ferrane::Ref<M>>>(
      std::move(model),
      [](toolkit::BuildContext&, const ferrane::Ref<M>& value, const toolkit::ComponentRef& child) -> toolkit::ComponentRef {
        return toolkit::Make<presenter::RilkVisualElement>(
            visualelements::VisualElementType(kKnowledgeViewVeType),
            presenter::RilkVisualElement::Args{.child = child, .clientOpContext = value->clientopcontext()});
      },
      std::move(page));
}

}  // namespace dockui::features::answers::knowledge_answers::internal
