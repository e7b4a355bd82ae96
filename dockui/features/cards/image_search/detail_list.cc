/*
 * Runs the full-screen list of image details: pushView hands the activity a builder, and the
 * builder makes a controller that fills the view's model with one page per image. From then on the
 * view calls the controller with page indices, and the controller answers by changing the model,
 * opening a browser window or pushing another such list for a page's related images. The model is
 * the shared state, and it can change while a coroutine is suspended, so indices are checked
 * against it before use. Navigation runs the other way, from the screen through a callback to the
 * view's command client.
 */
#include "dockui/features/cards/image_search/detail_list.h"

#include <utility>

#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/features/cards/image_search/related_images.h"
#include "dockui/framework/logging.h"
#include "dockui/presenter/utils/utils.h"
#include "dockui/features/cards/image_search/detail_views.view_types.ferrane.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::cards::image_search {

namespace {

namespace activity = ::dockui::activities::activity;
namespace browser_window = ::orrindale::ferrane::tidelantern::system::browser_window;
using ::ferrane::Ref;
using Control = activity::ScreenNavigationControl;
using ControlArgs = ::orrindale::api::client_op::ScreenNavigationArgs;

const toolkit::Logger& Log() { return toolkit::Logger::Get(kDetailListLogger); }

// Gives an empty Ref when the proxy is null or is some other implementation, since the cast yields
// null in both cases.
Ref<activity::proto::ActivityServiceHandle> HandleOf(const std::shared_ptr<activity::ActivityProxy>& proxy) {
  auto impl = std::dynamic_pointer_cast<activity::ActivityProxyImpl>(proxy);
  if (impl == nullptr) return Ref<activity::proto::ActivityServiceHandle>();
  return impl->handle();
}

// Sends one command to the view once it has connected; true once sent.
toolkit::Future<bool> SendCommand(std::weak_ptr<DetailListViewProxy> weak, Control control) {
  // The strong pointer stays in the coroutine's frame, so the view lives until the command has
  // been sent. If the view is already gone the answer is false.
  auto view = weak.lock();
  if (view == nullptr) co_return false;
  toolkit::Future<std::shared_ptr<isproto::DetailListCommandsClient>> connecting = view->commandsClient();
  std::shared_ptr<isproto::DetailListCommandsClient> commands = co_await connecting;
  toolkit::Future<Ref<google::protobuf::Empty>> sent = [&] {
    switch (control) {
      case ControlArgs::NEXT:
        return commands->next();
      case ControlArgs::PREVIOUS:
        return commands->previous();
      case ControlArgs::SCROLL_RIGHT:
        return commands->scrollRight();
      case ControlArgs::SCROLL_LEFT:
        return commands->scrollLeft();
      case ControlArgs::SCROLL_UP:
        return commands->scrollUp();
      // Stands for SCROLL_DOWN. The navigation callback filters with IsCommand first, so no other
      // value gets here.
      default:
        return commands->scrollDown();
    }
  }();
  co_await sent;
  co_return true;
}

// Keep in step with the switch in SendCommand: a value accepted here but not handled there would
// scroll down.
bool IsCommand(Control control) {
  switch (control) {
    case ControlArgs::NEXT:
    case ControlArgs::PREVIOUS:
    case ControlArgs::SCROLL_RIGHT:
    case ControlArgs::SCROLL_LEFT:
    case ControlArgs::SCROLL_UP:
    case ControlArgs::SCROLL_DOWN:
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace internal {

std::optional<std::string> attributionUrlToOpen(const std::string& sourceUrl) {
  const std::optional<toolkit::Uri> uri = presenter::parseUrl(sourceUrl);
  if (!uri) return std::nullopt;
  if ((uri->scheme() == "http" || uri->scheme() == "https") && !uri->host().empty()) return uri->toString();
  // Redacted, because the address comes from image data and should not appear whole in the log.
  Log().warning("Attribution link not opened: " + ferrane::redact(sourceUrl));
  return std::nullopt;
}

}  // namespace internal

DetailListControllerImpl::DetailListControllerImpl(std::shared_ptr<DetailListViewProxy> view,
                                                   std::shared_ptr<activity::ActivityProxy> activity,
                                                   BrowserWindowClient browser, HttpClient http,
                                                   const std::vector<isproto::ImageEntry>& entries, int initialIndex,
                                                   PageShownCallback pageShown)
    : view_(std::move(view)),
      activity_(std::move(activity)),
      browser_(std::move(browser)),
      http_(std::move(http)),
      pageShown_(std::move(pageShown)) {
  std::vector<isproto::ImageDetailPage> pages;
  // Pages keep the order of the entries, so a page index is also the index of its image, which
  // initialIndex and the page-shown callback rely on.
  for (const isproto::ImageEntry& entry : entries) pages.push_back(_toImageDetailPage(entry));
  // The lambda owns the pages, so the update does not depend on the constructor's locals still
  // existing when it runs.
  view_->setModel([pages = std::move(pages), initialIndex](isproto::DetailListModel& model) {
    model.clear_pages();
    for (const isproto::ImageDetailPage& page : pages) *model.add_pages() = page;
    model.set_initiallyshownpageindex(initialIndex);
  }).detach();
  // The view keeps the callback, so capturing a strong pointer to the view would make it own
  // itself and never be freed.
  std::weak_ptr<DetailListViewProxy> weakView = view_;
  view_->setScreenNavigationCallback([weakView](Control control) -> toolkit::Future<bool> {
    if (!IsCommand(control)) return toolkit::MakeFuture(false);
    return SendCommand(weakView, control);
  });
  view_->setAttributes([](activity::proto::ActivityViewAttributes& attributes) {
    attributes.set_mode(activity::proto::TRANSIENT);
    *attributes.mutable_timeout() = *activity::ActivityTimeout::transientMedium();
    attributes.set_suggestionsenabled(false);
    // These capabilities correspond to the commands that IsCommand accepts, so the two should
    // change together.
    auto* capabilities = attributes.mutable_screennavigationcontext()->mutable_capabilities();
    capabilities->set_nextable(true);
    capabilities->set_horizontallyscrollable(true);
    capabilities->set_verticallyscrollable(true);
  }).detach();
}

// Passes an owning pointer and a plain index to a static coroutine, so the controller outlives the
// fetch. This needs the controller to be held by a shared_ptr, as the builder in pushView does.
toolkit::Future<void> DetailListControllerImpl::requestRelatedImages(ferrane::CalleeContext&,
                                                                     Ref<google::protobuf::Int32Value> page) {
  return RequestRelatedImages(shared_from_this(), page->value());
}

toolkit::Future<void> DetailListControllerImpl::RequestRelatedImages(std::shared_ptr<DetailListControllerImpl> self,
                                                                     int index) {
  const int count = self->pageCount();
  if (index < 0 || index >= count) {
    Log().warning("_loadRelatedImages requested for page index " + std::to_string(index) + " when there are " +
                  std::to_string(count) + " pages");
    co_return;
  }
  // A copy, not a reference: the model may be changed during the fetch, which would leave a
  // reference into it dangling.
  isproto::ImageDetailPage page = self->view_->model()->pages(index);
  // Pages too deep have no list; pages that have related images keep them.
  if (!page.has_relatedimagelist() || page.relatedimagelist().images_size() > 0) co_return;
  toolkit::Future<std::vector<::orrindale::api::client_op::ui::ImageItem>> fetching =
      fetchRelatedImages(self->http_, page.primaryimage().data());
  const std::vector<::orrindale::api::client_op::ui::ImageItem> items = co_await fetching;
  isproto::ImageList related;
  for (const auto& item : items) *related.add_images() = _toModelImage(item, page.primaryimage().id());
  *page.mutable_relatedimagelist() = std::move(related);
  // The index is checked again because the fetch took time. If the fetch found nothing, the stored
  // list stays empty, and the next request for the page fetches again.
  self->view_->setModel([index, page](isproto::DetailListModel& model) {
    // An earlier request for the page may have filled it meanwhile.
    if (index >= model.pages_size() || model.pages(index).relatedimagelist().images_size() > 0) return;
    *model.mutable_pages(index) = page;
  }).detach();
}

toolkit::Future<void> DetailListControllerImpl::notifyCurrentlyShownPage(ferrane::CalleeContext&,
                                                                         Ref<google::protobuf::Int32Value> page) {
  // In a list opened from a related image, this callback leads to updateFirstShownRelatedImage on
  // the controller that opened it.
  if (pageShown_) pageShown_(page->value());
  return toolkit::MakeFuture();
}

toolkit::Future<void> DetailListControllerImpl::openRelatedImageDetailView(
    ferrane::CalleeContext&, Ref<isproto::OpenRelatedImageDetailViewRequest> request) {
  return OpenRelatedImageDetailView(shared_from_this(), request->pageindex(), request->imageindex());
}

toolkit::Future<void> DetailListControllerImpl::OpenRelatedImageDetailView(
    std::shared_ptr<DetailListControllerImpl> self, int pageIndex, int imageIndex) {
  const int count = self->pageCount();
  if (pageIndex < 0 || pageIndex >= count) {
    Log().warning("openRelatedImageDetail requested for page index " + std::to_string(pageIndex) + " when there are " +
                  std::to_string(count) + " pages");
    co_return;
  }
  // A reference is enough here, because it is last used before the co_await; the images are copied
  // into their own vector first.
  const isproto::ImageDetailPage& page = self->view_->model()->pages(pageIndex);
  if (page.relatedimagelist().images_size() == 0) {
    Log().warning("openRelatedImageDetail requested for " + page.primaryimage().id().ShortDebugString() +
                  " which doesn't appear to have ever loaded related images");
    co_return;
  }
  std::vector<isproto::ImageEntry> related(page.relatedimagelist().images().begin(),
                                           page.relatedimagelist().images().end());
  // Weak, so the pushed list does not keep this controller alive. Once the controller is gone,
  // page changes in the pushed list are ignored.
  std::weak_ptr<DetailListControllerImpl> weak = self;
  PageShownCallback shown = [weak, pageIndex](int index) {
    if (auto controller = weak.lock()) controller->updateFirstShownRelatedImage(pageIndex, index);
  };
  toolkit::Future<void> pushed =
      detail_list::pushView(self->activity_, self->browser_, self->http_, std::move(related), imageIndex, shown);
  co_await pushed;
}

// Remembers which related image was last shown, so the page's own list can follow what the user
// did in the pushed one. An unchanged index returns early and spares a model update.
void DetailListControllerImpl::updateFirstShownRelatedImage(int page, int index) {
  if (page < 0 || page >= pageCount()) return;
  if (view_->model()->pages(page).relatedimagelist().firstshownimageindex() == index) return;
  view_->setModel([page, index](isproto::DetailListModel& model) {
    model.mutable_pages(page)->mutable_relatedimagelist()->set_firstshownimageindex(index);
  }).detach();
}

// A bad index fails the future here, whereas the related-image calls log it and complete. With
// three pages, index 3 fails with "Page index 3 not in [0, 3)".
toolkit::Future<void> DetailListControllerImpl::openAttributionLink(ferrane::CalleeContext&,
                                                                    Ref<google::protobuf::Int32Value> page) {
  const int index = page->value();
  const int count = pageCount();
  if (index < 0 || index >= count) {
    return toolkit::Future<void>::Failed(
        toolkit::RangeError("Page index " + std::to_string(index) + " not in [0, " + std::to_string(count) + ")",
                            "page"));
  }
  const std::optional<std::string> url =
      internal::attributionUrlToOpen(view_->model()->pages(index).primaryimage().data().attribution().sourceurl());
  // A missing or unusable address is not an error for the page: the call completes and nothing
  // opens.
  if (!url) return toolkit::MakeFuture();
  Ref<browser_window::OpenBrowserWindowRequest> request;
  request.mutate()->set_url(*url);
  if (activity_ != nullptr) *request.mutate()->mutable_activity() = *HandleOf(activity_);
  request.mutate()->set_source(::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata::IMAGE_SEARCH);
  // Freezing ends the changes to the request, so every mutate call has to come before it.
  request.freeze();
  // The page does not wait for the browser window.
  browser_.openBrowserWindow(request).onComplete([](const auto& opened) {
    // The page has already had its answer by the time this can matter, so a failure goes to the
    // log.
    if (opened.hasError()) Log().warning("The browser window did not open: " + opened.error().text());
  });
  return toolkit::MakeFuture();
}

namespace detail_list {

toolkit::Future<void> pushView(std::shared_ptr<activity::ActivityProxy> activity, BrowserWindowClient browser,
                               HttpClient http, std::vector<isproto::ImageEntry> images, int initialIndex,
                               PageShownCallback pageShown, activity::OptionalViewAttributes attributes) {
  // With no activity, or one already disposed, there is nothing to push onto, and the call
  // completes without an error.
  if (activity == nullptr || activity->isDisposed()) co_return;
  // The builder holds its own copies of what the controller needs, because the activity calls it
  // with the view once there is one.
  std::function<std::shared_ptr<DetailListControllerImpl>(std::shared_ptr<DetailListViewProxy>)> build =
      [activity, browser, http, images = std::move(images), initialIndex,
       pageShown = std::move(pageShown)](std::shared_ptr<DetailListViewProxy> view) {
        // make_shared is required, since the controller's methods call shared_from_this.
        return std::make_shared<DetailListControllerImpl>(std::move(view), activity, browser, http, images,
                                                          initialIndex, pageShown);
      };
  toolkit::Future<std::shared_ptr<DetailListControllerImpl>> pushed =
      activity->pushView<isproto::DetailListModel, DetailListControllerImpl, isproto::DetailListCommandsClient>(
          imageSearchDetailListViewDescriptor, build, std::move(attributes));
  co_await pushed;
}

}  // namespace detail_list

}  // namespace dockui::features::cards::image_search
