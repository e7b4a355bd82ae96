// dockui/features/answers/knowledge_answers/knowledge_list/list_views.h
//
// The knowledge list card's screen:
// - ListViewModel: what the card shows of a ShowListCardArgs (the list's
//   image and its aspect ratio, one KnowledgeListItem per item).
// - KnowledgeList: the carousel when any item has a picture URL in `image`,
//   else the vertical list; in visual element 88467 keyed "KnowledgeListKey".
// - HorizontalListView: one CarouselItem per item, 44 px around and 24 px
//   between; it fills the scroll-left and scroll-right slots, which move it a
//   page of 3 and tell the controller whether the back gesture must scroll it
//   back (index 1 or more).
// - VerticalListView: the header and the item texts, slowly scrolling, at the
//   left (3 : 2), the list's picture (320 × 320 when exactly square, else
//   320 × 512) with its attribution at the right.
// - AutoScrollList: a list that, 3 s after it appears, scrolls once to its
//   end at 33 px/s; a tap before that keeps it still.
//
// Example:
//   Make<KnowledgeList>(modelNotifier, bridge, navigationCallbacks);
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/features/answers/knowledge_answers/knowledge_list/carousel_item.h"
#include "dockui/features/answers/knowledge_answers/knowledge_list_bridge.h"
#include "dockui/presenter/utils/carousel_navigation_callbacks.h"
#include "dockui/framework/ref.h"
#include "dockui/presenter/widgets.image/image_item_fit.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/ferrane/tidelantern/features/knowledge_answers/knowledge_answers_requests.pb.h"
#include "orrindale/ferrane/tidelantern/features/knowledge_answers/proto/knowledge_list.pb.h"
#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/scrolling/lists.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::answers::knowledge_answers {

using ShowListCardArgs = orrindale::api::client_op::ui::ShowListCardArgs;
using KnowledgeListModel =
    orrindale::ferrane::tidelantern::features::knowledge_answers::proto::knowledge_list::KnowledgeList;
using UpdateHeroDestinationRequest =
    orrindale::ferrane::tidelantern::features::knowledge_answers::UpdateHeroDestinationRequest;

struct ListViewModel {
  std::string title;
  std::string subtitle;
  presenter::ImageItem overallImageItem;
  double imageAspectRatio = 1;
  std::vector<KnowledgeListItem> items;

  static ListViewModel from(const ShowListCardArgs& args);
  // The first item of `items` without its oversized pictures; else an item of
  // `fallback`'s URL (296 × 296 unless it has both sizes); else empty.
  static presenter::ImageItem mainImageItem(const google::protobuf::RepeatedPtrField<presenter::ImageItem>& items,
                                            const orrindale::api::core_types::Image* fallback);
  static double aspectRatioOf(const presenter::ImageItem& overall, const ShowListCardArgs& args);
  // Some item has a picture URL in `image`.
  static bool showHorizontal(const ShowListCardArgs& args);
};

class AutoScrollList final : public toolkit::StatefulComponent {
 public:
  struct Args {
    std::vector<toolkit::ComponentRef> children{};
    toolkit::EdgeInsets padding{};
    toolkit::Duration startDelay = std::chrono::seconds(3);
    double speed = 33.0;
    bool resetOnUpdate = false;
    toolkit::KeyRef key{};
  };
  explicit AutoScrollList(Args args) : StatefulComponent(args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }
  std::unique_ptr<toolkit::State> createState() const override;
  // The time to scroll `overflow` pixels at `speed` (whole milliseconds, never
  // negative).
  static toolkit::Duration scrollDuration(double viewportExtent, double maxScrollExtent, double speed);

 private:
  Args args_;
};

class VerticalListView final : public toolkit::StatelessComponent {
 public:
  explicit VerticalListView(ListViewModel model, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), model_(std::move(model)) {}
  // 320 × 320 for an exactly square picture, else 320 × 512.
  static toolkit::Size sideImageSize(double aspectRatio);
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  ListViewModel model_;
};

class HorizontalListView final : public toolkit::StatefulComponent {
 public:
  HorizontalListView(ListViewModel model, std::shared_ptr<KnowledgeListControllerBridge> bridge,
                     std::shared_ptr<presenter::CarouselNavigationCallbacks> callbacks, toolkit::KeyRef key = nullptr)
      : StatefulComponent(std::move(key)),
        model_(std::move(model)),
        bridge_(std::move(bridge)),
        callbacks_(std::move(callbacks)) {}
  const ListViewModel& model() const { return model_; }
  const std::shared_ptr<KnowledgeListControllerBridge>& bridge() const { return bridge_; }
  const std::shared_ptr<presenter::CarouselNavigationCallbacks>& callbacks() const { return callbacks_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  ListViewModel model_;
  std::shared_ptr<KnowledgeListControllerBridge> bridge_;
  std::shared_ptr<presenter::CarouselNavigationCallbacks> callbacks_;
};

class KnowledgeList final : public toolkit::StatelessComponent {
 public:
  static constexpr int kVeType = 88467;
  KnowledgeList(std::shared_ptr<toolkit::ValueListenable<ferrane::Ref<KnowledgeListModel>>> model,
                std::shared_ptr<KnowledgeListControllerBridge> bridge,
                std::shared_ptr<presenter::CarouselNavigationCallbacks> callbacks, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)),
        model_(std::move(model)),
        bridge_(std::move(bridge)),
        callbacks_(std::move(callbacks)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;
  // The screen for one model value.
  static toolkit::ComponentRef forArgs(const ShowListCardArgs& args,
                                       const std::shared_ptr<KnowledgeListControllerBridge>& bridge,
                                       const std::shared_ptr<presenter::CarouselNavigationCallbacks>& callbacks);

 private:
  std::shared_ptr<toolkit::ValueListenable<ferrane::Ref<KnowledgeListModel>>> model_;
  std::shared_ptr<KnowledgeListControllerBridge> bridge_;
  std::shared_ptr<presenter::CarouselNavigationCallbacks> callbacks_;
};

}  // namespace dockui::features::answers::knowledge_answers
