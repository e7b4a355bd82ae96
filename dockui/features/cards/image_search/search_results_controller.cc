/*
 * Runs the carousel screen of an image search: it fills the view's model, turns screen navigation
 * into scroll commands and opens the detail list for a chosen image. The model held by the view
 * proxy is the shared state: the constructor fills it, openImageDetail reads the images from it,
 * and updateFirstShownImage writes the page reached in the detail list back to it. Callbacks that
 * may outlive the controller or its view hold weak pointers and do nothing once their target is
 * gone.
 */
#include "dockui/features/cards/image_search/search_results_controller.h"

#include <utility>

#include "dockui/features/cards/image_search/image_models.h"
#include "dockui/presenter/utils/utils.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::cards::image_search {

namespace {

namespace activity = ::dockui::activities::activity;

const toolkit::Logger& Log() { return toolkit::Logger::Get(kImageSearchLogger); }

// Drops the empty reply so that the command fits the void futures used for navigation.
toolkit::Future<void> Done(toolkit::Future<ferrane::Ref<google::protobuf::Empty>> answer) {
  return answer.then([](const ferrane::Ref<google::protobuf::Empty>&) {});
}

}  // namespace

// The proxy is moved into the base class, so the body has to reach it through activityViewProxy().
SearchResultsControllerImpl::SearchResultsControllerImpl(
    std::shared_ptr<ferrane::client::ViewProxyWithCommands<isproto::SearchResultsModel,
                                                            isproto::SearchResultsCommandsClient>>
        viewProxy,
    SearchResultsParts parts, const ShowImagesArgs& args)
    : ActivityViewController(std::move(viewProxy)), parts_(std::move(parts)) {
  activityViewProxy()->setModel([&args](isproto::SearchResultsModel& model) {
    isproto::ImageList* list = model.mutable_imagelist();
    for (const auto& item : args.images()) *list->add_images() = _toModelImage(item);
    if (args.has_featuretreeref()) *model.mutable_featuretreeref() = args.featuretreeref();
  }).detach();
  // The proxy keeps the callback, so a strong pointer captured in it would make the proxy own
  // itself and never be freed.
  std::weak_ptr<SearchResultsViewProxy> view = activityViewProxy();
  activityViewProxy()->setScreenNavigationCallback(
      [view](activity::ScreenNavigationControl control) { return Navigate(view, control); });
}

toolkit::Future<bool> SearchResultsControllerImpl::Navigate(std::weak_ptr<SearchResultsViewProxy> weak,
                                                            activity::ScreenNavigationControl control) {
  auto scroll = [weak](bool right) -> toolkit::Future<void> {
    // The inner lambda is a coroutine without captures, and its values come in as parameters.
    // Parameters are copied into the coroutine frame, whereas captures would live in the lambda
    // object, which is gone once this call returns.
    return [](std::weak_ptr<SearchResultsViewProxy> weak, bool right) -> toolkit::Future<void> {
      // The strong pointer lives in the frame and keeps the view alive across both waits.
      auto view = weak.lock();
      if (view == nullptr) co_return;
      // Waits until the view has connected; controls that arrive meanwhile
      // run in arrival order.
      toolkit::Future<std::shared_ptr<isproto::SearchResultsCommandsClient>> connected = view->commandsClient();
      std::shared_ptr<isproto::SearchResultsCommandsClient> commands = co_await connected;
      toolkit::Future<void> sent = Done(right ? commands->scrollRight() : commands->scrollLeft());
      co_await sent;
    }(weak, right);
  };
  return presenter::handleCarouselNavigation(
      control, /*backScrollsCarousel=*/false, [scroll] { return scroll(false); }, [scroll] { return scroll(true); });
}

toolkit::Future<void> SearchResultsControllerImpl::openImageDetail(ferrane::CalleeContext&,
                                                                   ferrane::Ref<google::protobuf::Int32Value> index) {
  // Holding the model keeps the images reference below valid and makes the range check and the
  // copied list refer to the same state.
  const ferrane::Ref<isproto::SearchResultsModel> model = activityViewProxy()->model();
  const auto& images = model->imagelist().images();
  const int shown = index->value();
  // With 3 images, 0 to 2 are accepted, while -1 and 3 fail the future. This comes before the
  // opener check, so a bad index is reported even when no list can be opened.
  if (shown < 0 || shown >= images.size()) {
    return toolkit::Future<void>::Failed(toolkit::IndexError(shown, images.size(), "index"));
  }
  if (!parts_.openDetailList) {
    Log().warning("OpenImageDetail: no detail list can be opened");
    return toolkit::MakeFuture();
  }
  ferrane::Ref<activity::proto::ActivityViewAttributes> attributes;
  attributes.mutate()->set_herotransitiondestination(false);
  attributes.freeze();
  // The detail list may still report pages after this controller is gone; those reports are then
  // ignored.
  std::weak_ptr<SearchResultsControllerImpl> weak = weak_from_this();
  // The images are copied into the request, so its page numbers keep matching its own list.
  return parts_.openDetailList(DetailListRequest{
      .activity = parts_.activity,
      .browserWindow = parts_.browserWindow,
      .http = parts_.http,
      .images = {images.begin(), images.end()},
      .initialIndex = shown,
      .onPageShown =
          [weak](int page) {
            if (auto self = weak.lock()) self->updateFirstShownImage(page);
          },
      .attributes = attributes});
}

void SearchResultsControllerImpl::updateFirstShownImage(int index) {
  // Avoids a model update when the page is already the first one shown.
  if (activityViewProxy()->model()->imagelist().firstshownimageindex() == index) return;
  activityViewProxy()
      ->setModel([index](isproto::SearchResultsModel& model) {
        model.mutable_imagelist()->set_firstshownimageindex(index);
      })
      .detach();
}

}  // namespace dockui::features::cards::image_search
