// dockui/features/cards/image_search/detail_list_view.h
//
// The host side of the image detail list: a horizontal page view of detail
// pages (detail_page.h) over the search results' background, inside visual
// element 65574.
// - ImageSearchDetailListView: the view object; serves DetailListCommands
//   through the six command functions its page view sets when it is built (a
//   command that comes earlier does nothing and completes).
// - DetailListPages: the page view. It opens at the model's initial page and
//   keeps a page in place when rebuilt. Building page i asks the controller
//   for its related images (the controller ignores repeats) and gives the
//   page a new vertical scroll controller and carousel callbacks, kept by
//   index; a tapped related image sends OpenRelatedImageDetailView(i, k), the
//   image and visit link OpenAttributionLink(i). When a swipe carries another
//   page past the middle, the annotations stop animating and
//   NotifyCurrentlyShownPage is sent.
//   Next / Previous move a page, ScrollUp / ScrollDown move the current page
//   by 0.9 of the screen height (both over 200 ms, cubic (0, 0, 0.58, 1)),
//   ScrollLeft / ScrollRight scroll the current page's related carousel.
//
// The view type (descriptor, factory, handle) is generated from
// detail_views.inject.
#pragma once

#include <functional>
#include <memory>

#include "dockui/client/view_host.h"
#include "dockui/features/cards/image_search/detail_page.h"
#include "orrindale/ferrane/tidelantern/features/image_search/proto/image_search.pb.h"
#include "orrindale/ferrane/tidelantern/features/image_search/proto/image_search_interfaces.ferrane.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::cards::image_search {

inline constexpr int kDetailListVisualElement = 65574;

// What the page view does for each command; unset until it is built.
struct DetailListCommandFunctions {
  std::function<void()> next, previous, scrollUp, scrollDown, scrollLeft, scrollRight;
};

// The related carousel of the detail pages.
RelatedCarouselBuilder relatedImagesCarousel();

class DetailListPages final : public toolkit::StatefulComponent {
 public:
  struct Args {
    std::shared_ptr<toolkit::ValueListenable<ferrane::Ref<isproto::DetailListModel>>> model;
    std::shared_ptr<isproto::DetailListControllerClient> controller;
    std::shared_ptr<DetailListCommandFunctions> commands;
    RelatedCarouselBuilder relatedCarousel = relatedImagesCarousel();
    toolkit::KeyRef key{};
  };
  explicit DetailListPages(Args args) : toolkit::StatefulComponent(args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  Args args_;
};

class ImageSearchDetailListView final
    : public ferrane::client::SkeinView<isproto::DetailListModel, isproto::DetailListControllerClient>,
      public isproto::DetailListCommands {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

  // DetailListCommands: each runs its command function when set and
  // completes at once.
  toolkit::Future<void> next(ferrane::CalleeContext& context) override;
  toolkit::Future<void> previous(ferrane::CalleeContext& context) override;
  toolkit::Future<void> scrollUp(ferrane::CalleeContext& context) override;
  toolkit::Future<void> scrollDown(ferrane::CalleeContext& context) override;
  toolkit::Future<void> scrollLeft(ferrane::CalleeContext& context) override;
  toolkit::Future<void> scrollRight(ferrane::CalleeContext& context) override;

  const std::shared_ptr<DetailListCommandFunctions>& commands() const { return commands_; }

 private:
  std::shared_ptr<DetailListCommandFunctions> commands_ = std::make_shared<DetailListCommandFunctions>();
};

}  // namespace dockui::features::cards::image_search
