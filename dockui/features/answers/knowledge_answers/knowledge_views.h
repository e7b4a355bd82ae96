// dockui/features/answers/knowledge_answers/knowledge_views.h
//
// The host side of the three knowledge views: each shows its page inside a
// logged visual element (type 88462, with the client operation of the current
// model) and forwards the page's callbacks to the view's controller.
// - KnowledgeEntityView: an entity card; reports the background's colours
//   ("OnImageChange") and tapped attribution links.
// - KnowledgeListView: a list card; answers its controller's scroll commands
//   through the CarouselNavigationCallbacks its list component fills, and hands
//   the component a KnowledgeListControllerBridge over its controller.
// - PropertyAnswerView: one property answer; also opens its place's map
//   ("OnShowImmersiveMap" with the arguments of the model of that moment).
// The view types (descriptors, factories, handles) are generated from
// knowledge_views.inject.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dockui/client/view_host.h"
#include "dockui/features/answers/knowledge_answers/knowledge_list_bridge.h"
#include "dockui/presenter/utils/carousel_navigation_callbacks.h"
#include "orrindale/ferrane/tidelantern/features/knowledge_answers/knowledge_answers_interfaces.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/knowledge_answers/proto/knowledge_entity.pb.h"
#include "orrindale/ferrane/tidelantern/features/knowledge_answers/proto/knowledge_list.pb.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::answers::knowledge_answers {

namespace ka = ::orrindale::ferrane::tidelantern::features::knowledge_answers;
namespace kentity = ka::proto::knowledge_entity;
namespace klist = ka::proto::knowledge_list;

// The visual-element type around each knowledge page.
inline constexpr int kKnowledgeViewVeType = 88462;
// What the views report as middle and light colour of every background image.
inline constexpr uint32_t kPaletteForegroundColor = 0xF0FFFFFF;

class KnowledgeEntityView final
    : public ferrane::client::SkeinView<kentity::KnowledgeEntity, ka::KnowledgeEntityViewControllerClient> {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

  // Sends "OnImageChange" with the background's dark colour (middle and light
  // are kPaletteForegroundColor); not awaited.
  void imageChanged(uint32_t darkColor) const;
  // Sends "OpenAttributionsLink" with the URL; completes with its answer.
  [[nodiscard]] toolkit::Future<void> openAttributionsLink(const std::string& url) const;
};

class KnowledgeListView final
    : public ferrane::client::SkeinView<klist::KnowledgeList, ka::KnowledgeListViewControllerClient>,
      public ka::KnowledgeListCommands {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

  // KnowledgeListCommands: runs the carousel's scroll when it has set one.
  toolkit::Future<void> scrollLeft(ferrane::CalleeContext& context) override;
  toolkit::Future<void> scrollRight(ferrane::CalleeContext& context) override;

  // Filled in by the list component.
  const std::shared_ptr<presenter::CarouselNavigationCallbacks>& navigationCallbacks() const {
    return navigationCallbacks_;
  }
  // The bridge the list component talks to (over the controller client).
  std::shared_ptr<KnowledgeListControllerBridge> controllerBridge() const;

 private:
  std::shared_ptr<presenter::CarouselNavigationCallbacks> navigationCallbacks_ =
      std::make_shared<presenter::CarouselNavigationCallbacks>();
};

struct PropertyAnswerLayerKeys;

class PropertyAnswerView final
    : public ferrane::client::SkeinView<ka::PropertyAnswer, ka::PropertyAnswerViewControllerClient> {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

  // As KnowledgeEntityView's, to this view's controller.
  void imageChanged(uint32_t darkColor) const;
  [[nodiscard]] toolkit::Future<void> openAttributionsLink(const std::string& url) const;
  // Sends "OnShowImmersiveMap" with the showPropertyAnswerArgs of the current
  // model; not awaited.
  void showMap() const;

 private:
  // The page's keys, made once for the view's life.
  std::shared_ptr<const PropertyAnswerLayerKeys> keys_;
};

}  // namespace dockui::features::answers::knowledge_answers
