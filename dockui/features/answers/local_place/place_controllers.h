// dockui/features/answers/local_place/place_controllers.h
//
// The controllers between the place agent and its four views. Each keeps its
// view's model in step with one of the agent's model notifiers and forwards
// what the view reports; each removes its listeners when it is disposed.
// - PlaceListViewControllerImpl: copies the list (answer type and items) and
//   sets the list's attributes; a selection and the contribution policy go to
//   the agent's callbacks, answered at once; NEXT/SCROLL_RIGHT and
//   PREVIOUS/SCROLL_LEFT scroll the carousel, BACK is left to the framework.
// - PlaceDetailViewControllerImpl: copies the detail (place, first photo, hero
//   URL, appending the metadata) and its client operation; starts the agent's
//   photo, map, street-view and contribution-policy work and answers at once;
//   runs one interactive element per showing of the view (a second tap before
//   the view is SHOWN again is dropped); BACK starts the back callback.
// - ImmersiveImageViewControllerImpl: copies place, first photo and metadata.
// - HtmlViewControllerImpl::create: makes a trusted web view with scripts on
//   and in incognito mode and no channel into the app, loads the full document
//   around the page body, and puts the web view and the page's visual-element
//   tag into the model.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dockui/activities/activity/activity_view_proxy.h"
#include "dockui/client/web_view/web_view_proxy.h"
#include "dockui/features/answers/local_place/views/place_views.h"
#include "dockui/framework/disposable.h"
#include "dockui/presenter/utils/limited_activity_view_proxy.h"
#include "dockui/visualelements/ve_types.h"
#include "platform/toolkit/foundation/listenable.h"

namespace dockui::features::answers::local_place {

inline constexpr char kPlaceAgentLogger[] = "place_agent";

using ::orrindale::api::core_types::InteractiveElement;
using PlaceListViewProxy = activities::activity::ActivityViewProxy<ShowLocalPlaceListArgs, lp::PlaceListCommandsClient>;
using SlideshowViewProxy = activities::activity::ActivityViewProxy<lp::SlideshowModel>;
using HtmlViewProxy = activities::activity::ActivityViewProxy<lp::HtmlModel>;

// A message model that the agent owns and its controllers follow: listeners
// hear of a new value only when it differs field by field from the current
// one; replaceSilently() changes it without telling them.
template <class M>
class ModelNotifier final : public toolkit::ChangeNotifier, public toolkit::ValueListenable<ferrane::Ref<M>> {
 public:
  explicit ModelNotifier(M value) : value_(ferrane::Ref<M>::Frozen(std::move(value))) {}
  ferrane::Ref<M> value() const override { return value_; }
  void setValue(M value) {
    if (ferrane::MessageEquals(*value_, value)) return;
    value_ = ferrane::Ref<M>::Frozen(std::move(value));
    notifyListeners();
  }
  void replaceSilently(M value) { value_ = ferrane::Ref<M>::Frozen(std::move(value)); }
  void addListener(toolkit::ListenerRef listener) override { ChangeNotifier::addListener(std::move(listener)); }
  void removeListener(const toolkit::ListenerRef& listener) override { ChangeNotifier::removeListener(listener); }

 private:
  ferrane::Ref<M> value_;
};

using ListModel = ModelNotifier<ShowLocalPlaceListArgs>;
using DetailModel = ModelNotifier<lp::SlideshowModel>;

// What the detail controller asks of the agent; each starts work and is not
// awaited by the controller.
class PlaceDetailActions {
 public:
  virtual ~PlaceDetailActions() = default;
  virtual toolkit::Future<void> executeInteractiveElement(InteractiveElement element) = 0;
  virtual void onDisplayedImageChange(int index) = 0;
  virtual toolkit::Future<void> onViewContributionPolicy() = 0;
  virtual toolkit::Future<void> showImmersiveImages(ShowLocalPlaceArgs place) = 0;
  virtual toolkit::Future<void> showImmersiveMap(ShowLocalPlaceArgs place) = 0;
  virtual toolkit::Future<void> showImmersiveStreetView(ShowLocalPlaceArgs place) = 0;
};

class PlaceListViewControllerImpl final : public ferrane::LifecycleHost, public lp::PlaceListViewController {
 public:
  using OnSelected = std::function<toolkit::Future<void>(lp::PlaceItemModel item)>;
  using OnContributionPolicy = std::function<toolkit::Future<void>()>;

  PlaceListViewControllerImpl(std::shared_ptr<PlaceListViewProxy> view, std::shared_ptr<ListModel> list,
                              OnSelected onSelected, OnContributionPolicy onContributionPolicy);

  toolkit::Future<void> onPlaceSelected(ferrane::CalleeContext& context, ferrane::Ref<lp::PlaceItemModel> item) override;
  toolkit::Future<void> onViewContributionPolicy(ferrane::CalleeContext& context) override;

  const std::shared_ptr<PlaceListViewProxy>& view() const { return view_; }

 private:
  void copyModelToView();

  std::shared_ptr<PlaceListViewProxy> view_;
  std::shared_ptr<ListModel> list_;
  OnSelected onSelected_;
  OnContributionPolicy onContributionPolicy_;
  toolkit::ListenerRef listener_;
};

class PlaceDetailViewControllerImpl final : public ferrane::LifecycleHost, public lp::PlaceDetailViewController {
 public:
  using OnBack = std::function<toolkit::Future<void>()>;

  PlaceDetailViewControllerImpl(std::shared_ptr<SlideshowViewProxy> view, std::shared_ptr<DetailModel> detail,
                                std::weak_ptr<PlaceDetailActions> agent, OnBack onBack);

  toolkit::Future<void> showImmersiveImages(ferrane::CalleeContext& context, ferrane::Ref<ShowLocalPlaceArgs> place) override;
  toolkit::Future<void> showImmersiveMap(ferrane::CalleeContext& context, ferrane::Ref<ShowLocalPlaceArgs> place) override;
  toolkit::Future<void> showImmersiveStreetView(ferrane::CalleeContext& context,
                                                ferrane::Ref<ShowLocalPlaceArgs> place) override;
  toolkit::Future<void> onViewContributionPolicy(ferrane::CalleeContext& context) override;
  toolkit::Future<void> onDisplayedImageChange(ferrane::CalleeContext& context,
                                               ferrane::Ref<google::protobuf::Int32Value> index) override;
  toolkit::Future<void> executeInteractiveElement(ferrane::CalleeContext& context,
                                                  ferrane::Ref<InteractiveElement> element) override;

  const presenter::LimitedActivityViewProxy& limitedView() const { return limited_; }
  const std::shared_ptr<SlideshowViewProxy>& view() const { return view_; }

 private:
  void copyModelToView();
  std::shared_ptr<PlaceDetailActions> agent() const { return agent_.lock(); }

  presenter::LimitedActivityViewProxy limited_;
  std::shared_ptr<SlideshowViewProxy> view_;
  std::shared_ptr<DetailModel> detail_;
  std::weak_ptr<PlaceDetailActions> agent_;
  OnBack onBack_;
  bool interactiveElementExecuted_ = false;
  toolkit::ListenerRef stateListener_;
  toolkit::ListenerRef modelListener_;
};

class ImmersiveImageViewControllerImpl final : public ferrane::LifecycleHost, public lp::ImmersiveImageViewController {
 public:
  using OnDisplayedImageChange = std::function<void(int index)>;

  ImmersiveImageViewControllerImpl(std::shared_ptr<SlideshowViewProxy> view, std::shared_ptr<DetailModel> detail,
                                   OnDisplayedImageChange onDisplayedImageChange);

  toolkit::Future<void> onDisplayedImageChange(ferrane::CalleeContext& context,
                                               ferrane::Ref<google::protobuf::Int32Value> index) override;

  const presenter::LimitedActivityViewProxy& limitedView() const { return limited_; }

 private:
  void copyModelToView();

  presenter::LimitedActivityViewProxy limited_;
  std::shared_ptr<SlideshowViewProxy> view_;
  std::shared_ptr<DetailModel> detail_;
  OnDisplayedImageChange onDisplayedImageChange_;
  toolkit::ListenerRef listener_;
};

// Makes a trusted web view with the given settings (no script embedded, no
// channel into the app).
using TrustedWebViewMaker = std::function<toolkit::Future<std::shared_ptr<ferrane::web_view::WebViewProxy>>(
    ferrane::Ref<ferrane::web_view::wv::WebViewSettings> settings)>;

class HtmlViewControllerImpl final : public ferrane::LifecycleHost {
 public:
  // Makes the controller and starts setting up its web view: made with
  // `webViews` (scripts on, incognito), named in the model with the page's
  // visual-element tag, and loading `FullHtml(body, fontHost)`. The builder
  // of a view push calls it; ready() tells when the set-up is done.
  static std::shared_ptr<HtmlViewControllerImpl> create(std::shared_ptr<HtmlViewProxy> view,
                                                        TrustedWebViewMaker webViews,
                                                        visualelements::VisualElementType type, std::string body,
                                                        std::string fontHost);
  HtmlViewControllerImpl(std::shared_ptr<HtmlViewProxy> view, visualelements::VisualElementType type);

  // Completes once the model names the web view and the page has loaded (or
  // its load was interrupted); fails with the web view's errors.
  [[nodiscard]] toolkit::Future<void> ready() const { return ready_; }
  const presenter::LimitedActivityViewProxy& limitedView() const { return limited_; }
  const std::shared_ptr<ferrane::web_view::WebViewProxy>& webView() const { return webView_; }

 private:
  static toolkit::Future<void> InitWebView(std::shared_ptr<HtmlViewControllerImpl> self, TrustedWebViewMaker webViews,
                                           std::string html);

  presenter::LimitedActivityViewProxy limited_;
  std::shared_ptr<HtmlViewProxy> view_;
  visualelements::VisualElementType type_;
  std::shared_ptr<ferrane::web_view::WebViewProxy> webView_;
  toolkit::Future<void> ready_;
};

}  // namespace dockui::features::answers::local_place
