/*
 * Shows the detail pages in a horizontal page view and lets both swipes and remote commands move
 * it. A change of the model rebuilds the pages; commands arrive at the view object, which runs the
 * functions that the page view's state has put into a holder they share. Building a page also
 * stores its scroll controller and carousel callbacks by page index, which is how a later command
 * finds those of the page now shown. The command functions hold a bare pointer to the state, so
 * they must be cleared before it goes.
 */
#include "dockui/features/cards/image_search/detail_list_view.h"

#include <cmath>
#include <map>
#include <utility>

#include "dockui/features/cards/image_search/image_carousel.h"
#include "dockui/features/shared/card_look.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "google/protobuf/wrappers.pb.h"
#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/scrolling/lists.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"

namespace dockui::features::cards::image_search {

namespace {

using ::ferrane::Ref;
using toolkit::ComponentRef;
using toolkit::Make;

constexpr toolkit::Duration kCommandDuration = toolkit::Milliseconds(200);
// Less than a full screen, so a tenth of what was visible stays in view: on a screen 800 high a
// step is 720.
constexpr double kVerticalScrollFraction = 0.9;

const toolkit::CurveRef& CommandCurve() {
  static const toolkit::CurveRef curve = std::make_shared<const toolkit::Cubic>(0, 0, 0.58, 1);
  return curve;
}

Ref<google::protobuf::Int32Value> Index(int index) {
  Ref<google::protobuf::Int32Value> value;
  value.mutate()->set_value(index);
  value.freeze();
  return value;
}

// What the page view sends its controller completes out of its sight; a
// failure is logged.
void Send(toolkit::Future<Ref<google::protobuf::Empty>> sent, const char* what) {
  // The callback keeps the bare pointer what until the call completes, so callers must pass text
  // that lives that long, such as a string literal.
  sent.onComplete([what](const toolkit::Future<Ref<google::protobuf::Empty>>& done) {
    if (done.hasError()) toolkit::Logger::Get("image_search_detail_list").warning(std::string(what) + " failed: " + done.error().text());
  });
}

class DetailListPagesState final : public toolkit::StateOf<DetailListPages> {
 public:
  void initState() override {
    // The initial index is read once, here. Later models rebuild the pages but leave this
    // controller alone, so the user stays on the page reached.
    pages_ = std::make_shared<ListenableScrollController>(component().args().model->value()->initiallyshownpageindex());
    // The empty setState only asks for a rebuild; build() and buildPage() then read the model's
    // new value themselves.
    modelListener_ = toolkit::MakeListener([this] { setState([] {}); });
    component().args().model->addListener(modelListener_);
    installCommands();
  }
  void didUpdateComponent(const toolkit::Component& oldComponent) override {
    const auto& old = static_cast<const DetailListPages&>(oldComponent);
    if (old.args().model != component().args().model) {
      old.args().model->removeListener(modelListener_);
      component().args().model->addListener(modelListener_);
    }
    // The old holder is emptied first, since its functions point to this state and would go on
    // moving these pages for whoever still has it.
    if (old.args().commands != component().args().commands) {
      if (old.args().commands) *old.args().commands = DetailListCommandFunctions{};
      installCommands();
    }
  }
  // After this a late command finds an empty function and Run() merely completes, instead of
  // calling into a destroyed state.
  void dispose() override {
    component().args().model->removeListener(modelListener_);
    if (component().args().commands) *component().args().commands = DetailListCommandFunctions{};
  }

  ComponentRef build(toolkit::BuildContext& context) override {
    // Kept because scrollVertically() runs from a command, outside build, where there is no
    // context to ask.
    screenHeight_ = toolkit::MediaQuery::Of(context).size.height;
    const presenter::TLTheme theme = presenter::TLTheme::of(context);
    const Ref<isproto::DetailListModel> model = component().args().model->value();
    ComponentRef pages = toolkit::PageView::Make(
        {.controller = pages_,
         .itemCount = model->pages_size(),
         .itemBuilder = [this](toolkit::BuildContext&, int index) { return buildPage(index); },
         .onPageChanged = [this](int index) { pageChanged(index); }});
    return Make<presenter::RilkVisualElement>(
        visualelements::VisualElementType(kDetailListVisualElement),
        presenter::RilkVisualElement::Args{
            .child = toolkit::Container::Make(
                {.decoration = features::shared::CardLook::backgroundDecoration(theme), .child = std::move(pages)}),
            .key = toolkit::MakeValueKey("ImageSearchDetailList")});
  }

 private:
  ComponentRef buildPage(int index) {
    const Ref<isproto::DetailListModel> model = component().args().model->value();
    // The model is read afresh here, so an index handed out for a longer list may no longer exist;
    // such a page becomes an empty box.
    if (index < 0 || index >= model->pages_size()) return Make<toolkit::SizedBox>(0.0, 0.0);
    const auto controller = component().args().controller;
    // Sent from the build itself, so a page that is rebuilt asks again, and this relies on the
    // controller to tolerate repeats.
    if (controller != nullptr) Send(controller->requestRelatedImages(Index(index)), "RequestRelatedImages");
    auto scroll = std::make_shared<toolkit::ScrollController>();
    // Replaces the entry of an earlier build of this page, so commands reach the controller of the
    // newest one.
    scrolls_[index] = scroll;
    auto callbacks = std::make_shared<RelatedCarouselCallbacks>();
    // Captures the client and the index by value and not this state, so the callback does not
    // depend on the state's lifetime.
    callbacks->openImageDetail = [controller, index](int image) {
      if (controller == nullptr) return;
      Ref<isproto::OpenRelatedImageDetailViewRequest> request;
      request.mutate()->set_pageindex(index);
      request.mutate()->set_imageindex(image);
      request.freeze();
      Send(controller->openRelatedImageDetailView(request), "OpenRelatedImageDetailView");
    };
    callbacks_[index] = callbacks;
    return Make<ImageSearchDetailPage>(ImageSearchDetailPage::Args{
        .page = model->pages(index),
        .scrollController = scroll,
        .scrollingStatus = pages_->scrollingStatus(),
        .firstPage = firstPage_,
        .onAttributionTap =
            [controller, index]() -> toolkit::Future<void> {
              // Unlike the other calls this one is handed back to the page, not passed to Send(),
              // so a failure is not logged here.
              if (controller == nullptr) return toolkit::MakeFuture();
              return controller->openAttributionLink(Index(index)).then([](const Ref<google::protobuf::Empty>&) {});
            },
        .carouselCallbacks = callbacks,
        .relatedCarousel = component().args().relatedCarousel});
  }

  void pageChanged(int index) {
    // Flips once: the first page change rebuilds with the entry animation off, and later changes
    // ask for no rebuild here.
    if (firstPage_) setState([this] { firstPage_ = false; });
    const auto controller = component().args().controller;
    if (controller != nullptr) Send(controller->notifyCurrentlyShownPage(Index(index)), "NotifyCurrentlyShownPage");
  }

  // The page shown now: the page controller's page, rounded.
  int currentPage() const { return pages_->hasClients() ? static_cast<int>(std::lround(pages_->page())) : -1; }

  // Takes -1 for up and 1 for down. With a screen 800 high and an offset of 100, down aims at 820.
  // Page -1, meaning no attached page view, is never a key of the map, so the lookup also covers
  // that case.
  void scrollVertically(double direction) {
    auto found = scrolls_.find(currentPage());
    if (found == scrolls_.end() || !found->second->hasClients()) return;
    const auto& scroll = found->second;
    scroll->animateTo(scroll->offset() + direction * kVerticalScrollFraction * screenHeight_, kCommandDuration,
                      CommandCurve()).detach();
  }

  void scrollCarousel(bool right) {
    auto found = callbacks_.find(currentPage());
    if (found == callbacks_.end()) return;
    // Either function may still be empty, as buildPage() sets neither; the command then does
    // nothing.
    const auto& scroll = right ? found->second->scrollRight : found->second->scrollLeft;
    if (scroll) scroll();
  }

  void installCommands() {
    const auto& commands = component().args().commands;
    if (commands == nullptr) return;
    commands->next = [this] {
      // Without an attached page view there is no position to move, so the command is dropped and
      // not kept for later.
      if (pages_->hasClients()) pages_->nextPage(kCommandDuration, CommandCurve()).detach();
    };
    commands->previous = [this] {
      if (pages_->hasClients()) pages_->previousPage(kCommandDuration, CommandCurve()).detach();
    };
    commands->scrollUp = [this] { scrollVertically(-1); };
    commands->scrollDown = [this] { scrollVertically(1); };
    commands->scrollLeft = [this] { scrollCarousel(false); };
    commands->scrollRight = [this] { scrollCarousel(true); };
  }

  std::shared_ptr<ListenableScrollController> pages_;
  toolkit::ListenerRef modelListener_;
  bool firstPage_ = true;
  double screenHeight_ = 0;
  std::map<int, std::shared_ptr<toolkit::ScrollController>> scrolls_;
  std::map<int, std::shared_ptr<RelatedCarouselCallbacks>> callbacks_;
};

// Completes as soon as the command has been started; the caller is not told when the animation
// ends or whether anything moved.
toolkit::Future<void> Run(const std::function<void()>& command) {
  if (command) command();
  return toolkit::MakeFuture();
}

}  // namespace

RelatedCarouselBuilder relatedImagesCarousel() { return &relatedImagesCarouselOf; }

std::unique_ptr<toolkit::State> DetailListPages::createState() const { return std::make_unique<DetailListPagesState>(); }

ComponentRef ImageSearchDetailListView::build(toolkit::BuildContext&) {
  // Passes the same holder on every build, so an update of the component finds the commands
  // unchanged and leaves them installed.
  return Make<DetailListPages>(DetailListPages::Args{.model = model(), .controller = controller(), .commands = commands_});
}

toolkit::Future<void> ImageSearchDetailListView::next(ferrane::CalleeContext&) { return Run(commands_->next); }
toolkit::Future<void> ImageSearchDetailListView::previous(ferrane::CalleeContext&) { return Run(commands_->previous); }
toolkit::Future<void> ImageSearchDetailListView::scrollUp(ferrane::CalleeContext&) { return Run(commands_->scrollUp); }
toolkit::Future<void> ImageSearchDetailListView::scrollDown(ferrane::CalleeContext&) {
  return Run(commands_->scrollDown);
}
toolkit::Future<void> ImageSearchDetailListView::scrollLeft(ferrane::CalleeContext&) {
  return Run(commands_->scrollLeft);
}
toolkit::Future<void> ImageSearchDetailListView::scrollRight(ferrane::CalleeContext&) {
  return Run(commands_->scrollRight);
}

}  // namespace dockui::features::cards::image_search
