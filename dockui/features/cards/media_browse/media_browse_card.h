// dockui/features/cards/media_browse/media_browse_card.h
//
// The screen side of the media browse card.
// - MediaBrowseView: the toolkit view of a MediaBrowseModel. It shows a
//   MediaBrowseCard whose select, scroll and execute callbacks call its
//   controller, and answers the controller's ScrollForward / ScrollBackward by
//   starting the paging of the carousel or list on screen (not waiting for it).
// - MediaBrowseScrollPerformer: where the carousel or list on screen puts its
//   forward and backward paging; unset callbacks do nothing.
// - MediaBrowseCard: the themed card background (key "MediaBrowseCardKey",
//   44 px at the top) around the visual element 90603 with the model's client
//   operation context; VERTICAL shows a MediaBrowseList of vertical rows,
//   VERTICAL_WITH_ENDORSEMENT one of rows with endorsement, every other style
//   a MediaBrowseCarousel with 44 px below it.
// - MediaBrowseCarousel: the header, then a horizontal list of carousel items
//   (296 × 296, or 456 × 228 for the portrait and landscape ratios) 24 px
//   apart.
// - MediaBrowseList: nothing without items; else the header and one row per
//   item, each row the visual element 90601 with the item's index.
// Both containers page by 0.9 of their extent over 500 ms (ease-out), report
// 0..2 when they start and, after every scroll that ends, the measured range
// of items on screen.
// - selectMediaItemRequest(): what a tap on item `index` asks the controller.
// - calculateScreenContext(): the range of items on screen under an element.
#pragma once

#include <functional>
#include <memory>

#include "dockui/client/view_host.h"
#include "dockui/features/cards/media_browse/media_browse_items.h"
#include "knowledge_context.pb.h"
#include "orrindale/ferrane/tidelantern/features/media_browse/media_browse.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/media_browse/media_browse.pb.h"
#include "dockui/visualelements/visual_element.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::cards::media_browse {

namespace mb = ::orrindale::ferrane::tidelantern::features::media_browse;
using MediaListStatus = ::knowledge_context::MediaListStatus;
using ModelListenable = toolkit::ValueListenable<ferrane::Ref<mb::MediaBrowseModel>>;

inline constexpr char kMediaBrowseCardKey[] = "MediaBrowseCardKey";
inline constexpr int kMediaBrowseCardVisualElement = 90603;
inline constexpr int kMediaBrowseListItemVisualElement = 90601;
inline constexpr double kPagingFraction = 0.9;
inline constexpr toolkit::Duration kPagingDuration = toolkit::Milliseconds(500);

struct MediaBrowseScrollPerformer {
  std::function<void()> forward;
  std::function<void()> backward;
  // The container whose paging is installed.
  const void* owner = nullptr;
  // Clears both callbacks when `installer` installed them (a container that
  // replaced it keeps its own).
  void clear(const void* installer) {
    if (owner != installer) return;
    forward = nullptr;
    backward = nullptr;
    owner = nullptr;
  }
};

// The kind of item view that calculateScreenContext() counts: carousel items,
// or list rows (vertical rows and rows with endorsement).
enum class MediaItemType { MediaBrowseCarouselItem, MediaBrowseVerticalItem };

using OnSelect = std::function<toolkit::Future<void>(mb::SelectMediaItemRequest request)>;
using OnScroll = std::function<toolkit::Future<void>(MediaListStatus status)>;
using OnExecute = std::function<toolkit::Future<void>(::orrindale::api::core_types::InteractiveElement element)>;
// Builds the row of item `index` with the interaction listener of its visual element.
using MediaItemBuilder =
    std::function<toolkit::ComponentRef(toolkit::BuildContext&, int index, const visualelements::VisualElementController&)>;

mb::SelectMediaItemRequest selectMediaItemRequest(int index, const MediaItem& item, const std::string& interactionId);

// firstIndex: the counted item whose leading edge is nearest its viewport's
// leading edge; lastIndex: the one whose leading edge is nearest `extent`
// beyond it. Items not built are not counted; ties go to the earlier item;
// with none counted, 0..0.
MediaListStatus calculateScreenContext(toolkit::Element& element, MediaItemType itemType, double extent);

// The carousel item size for an aspect ratio.
MediaBrowseCarouselItem::Size carouselItemSize(::orrindale::api::client_op::ui::AspectRatio ratio);

class MediaBrowseCard final : public toolkit::StatelessComponent {
 public:
  MediaBrowseCard(std::shared_ptr<ModelListenable> model, std::shared_ptr<MediaBrowseScrollPerformer> performer,
                  OnSelect onSelect, OnScroll onScroll, OnExecute onExecute, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)),
        model_(std::move(model)),
        performer_(std::move(performer)),
        onSelect_(std::move(onSelect)),
        onScroll_(std::move(onScroll)),
        onExecute_(std::move(onExecute)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  std::shared_ptr<ModelListenable> model_;
  std::shared_ptr<MediaBrowseScrollPerformer> performer_;
  OnSelect onSelect_;
  OnScroll onScroll_;
  OnExecute onExecute_;
};

class MediaBrowseCarousel final : public toolkit::StatefulComponent {
 public:
  MediaBrowseCarousel(std::shared_ptr<ModelListenable> model, std::shared_ptr<MediaBrowseScrollPerformer> performer,
                      OnSelect onSelect, OnScroll onScroll, toolkit::KeyRef key = nullptr)
      : StatefulComponent(std::move(key)),
        model_(std::move(model)),
        performer_(std::move(performer)),
        onSelect_(std::move(onSelect)),
        onScroll_(std::move(onScroll)) {}
  std::unique_ptr<toolkit::State> createState() const override;
  const std::shared_ptr<ModelListenable>& model() const { return model_; }
  const std::shared_ptr<MediaBrowseScrollPerformer>& performer() const { return performer_; }
  const OnSelect& onSelect() const { return onSelect_; }
  const OnScroll& onScroll() const { return onScroll_; }

 private:
  std::shared_ptr<ModelListenable> model_;
  std::shared_ptr<MediaBrowseScrollPerformer> performer_;
  OnSelect onSelect_;
  OnScroll onScroll_;
};

class MediaBrowseList final : public toolkit::StatefulComponent {
 public:
  MediaBrowseList(std::shared_ptr<ModelListenable> model, std::shared_ptr<MediaBrowseScrollPerformer> performer,
                  OnScroll onScroll, MediaItemBuilder itemBuilder, toolkit::KeyRef key = nullptr)
      : StatefulComponent(std::move(key)),
        model_(std::move(model)),
        performer_(std::move(performer)),
        onScroll_(std::move(onScroll)),
        itemBuilder_(std::move(itemBuilder)) {}
  std::unique_ptr<toolkit::State> createState() const override;
  const std::shared_ptr<ModelListenable>& model() const { return model_; }
  const std::shared_ptr<MediaBrowseScrollPerformer>& performer() const { return performer_; }
  const OnScroll& onScroll() const { return onScroll_; }
  const MediaItemBuilder& itemBuilder() const { return itemBuilder_; }

 private:
  std::shared_ptr<ModelListenable> model_;
  std::shared_ptr<MediaBrowseScrollPerformer> performer_;
  OnScroll onScroll_;
  MediaItemBuilder itemBuilder_;
};

class MediaBrowseView final : public ferrane::client::SkeinView<mb::MediaBrowseModel, mb::MediaBrowseControllerClient>,
                              public mb::MediaBrowseCommands {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

  // MediaBrowseCommands: start the paging when a carousel or list installed
  // it; answer at once.
  toolkit::Future<void> scrollForward(ferrane::CalleeContext& context) override;
  toolkit::Future<void> scrollBackward(ferrane::CalleeContext& context) override;

  const std::shared_ptr<MediaBrowseScrollPerformer>& performer() const { return performer_; }

 private:
  std::shared_ptr<MediaBrowseScrollPerformer> performer_ = std::make_shared<MediaBrowseScrollPerformer>();
};

}  // namespace dockui::features::cards::media_browse
