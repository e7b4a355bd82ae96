// dockui/features/answers/knowledge_answers/knowledge_controllers.h
//
// The controllers of the three knowledge views, each made inside the agent's
// push of its view and disposed with it:
// - KnowledgeEntityViewControllerImpl: copies the agent's entity model into the
//   view, colours the suggestions when the background image reports its
//   palette, shows the voice service's answer shelves under the entity and
//   gives the list its selection back when it goes.
// - KnowledgeListViewControllerImpl: copies the list model into the view with
//   the list's interactables, passes selections and hero destinations to the
//   agent and answers screen navigation (BACK scrolls only after the view
//   asked for it with "SetOverrideBackHandler").
// - PropertyAnswerViewControllerImpl: as the entity's, and opens a place's map
//   in the browser window.
// ModelNotifier is the agent-owned value each controller follows.
//
// Example:
//   auto model = std::make_shared<ModelNotifier<klist::KnowledgeList>>(list);
//   auto controller = KnowledgeListViewControllerImpl::create({.view = proxy, .model = model, ...});
//   model->setValue(updated);   // the view's model follows
#pragma once

#include <google/protobuf/wrappers.pb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/activities/activity/activity_view_proxy.h"
#include "dockui/client/zembla/zembla.h"
#include "dockui/features/answers/immersive_map/map_url.h"
#include "dockui/framework/disposable.h"
#include "dockui/presenter/utils/limited_activity_view_proxy.h"
#include "dockui/presenter/system.zembla/rilk_zembla.h"
#include "orrindale/ferrane/tidelantern/features/answer_shelves/answer_shelves_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/knowledge_answers/knowledge_answers_interfaces.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/knowledge_answers/proto/knowledge_entity.pb.h"
#include "orrindale/ferrane/tidelantern/features/knowledge_answers/proto/knowledge_list.pb.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/browser_window_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/theme/theme.ferrane.h"
#include "platform/toolkit/foundation/listenable.h"

namespace dockui::features::answers::knowledge_answers {

namespace ka = ::orrindale::ferrane::tidelantern::features::knowledge_answers;
namespace kentity = ka::proto::knowledge_entity;
namespace klist = ka::proto::knowledge_list;
namespace theme = ::orrindale::ferrane::tidelantern::system::theme;
namespace zi = ::orrindale::ferrane::services::zembla::impl;

// Suggestion colours of the entity view over its background image.
inline constexpr uint32_t kEntityStrokeLight = 0x99FFFFFF;
inline constexpr uint32_t kEntityStrokeDark = 0x66FFFFFF;
inline constexpr uint32_t kEntityTextLight = 0xFFFFFFFF;
inline constexpr uint32_t kEntityTextDark = 0xFFE8EAED;

// ModelNotifier<M>
//
// The model of one view as the agent holds it. setValue() tells the listeners
// only when the new value differs by message equality; replaceWithoutNotifying()
// swaps the value silently (a controller does so with its shelf handles before
// copying the model into the view itself).
template <class M>
class ModelNotifier final : public toolkit::ChangeNotifier {
 public:
  explicit ModelNotifier(ferrane::Ref<M> value) : value_(std::move(value)) {}
  const ferrane::Ref<M>& value() const { return value_; }
  void setValue(ferrane::Ref<M> value) {
    if (ferrane::MessageEquals(*value_, *value)) return;
    value_ = std::move(value);
    notifyListeners();
  }
  void replaceWithoutNotifying(ferrane::Ref<M> value) { value_ = std::move(value); }

 private:
  ferrane::Ref<M> value_;
};

using EntityViewProxy = activities::activity::ActivityViewProxy<kentity::KnowledgeEntity>;
using ListViewProxy = activities::activity::ActivityViewProxy<klist::KnowledgeList, ka::KnowledgeListCommandsClient>;
using PropertyViewProxy = activities::activity::ActivityViewProxy<ka::PropertyAnswer>;
using ShelfViews = std::vector<std::shared_ptr<ferrane::zembla::ZemblaViewProxy>>;
using AnswerShelvesClient = ::orrindale::ferrane::tidelantern::features::answer_shelves::AnswerShelvesServiceClient;
using BrowserWindowClient = ::orrindale::ferrane::tidelantern::system::browser_window::BrowserWindowServiceClient;

// What the entity and property answer controllers need to show shelves.
struct ShelfServices {
  theme::ThemeModeServiceClient themeMode;
  AnswerShelvesClient answerShelves;
  std::shared_ptr<ferrane::zembla::ZemblaViewFactory> viewFactory;
  std::shared_ptr<presenter::RilkZemblaCommandsFactory> commandsFactory;
};

// The service handle of the activity behind `activity` (null when it has none).
ferrane::Ref<::orrindale::ferrane::tidelantern::system::activity::ActivityServiceHandle> ActivityHandleOf(
    const std::shared_ptr<activities::activity::ActivityProxy>& activity);

namespace internal {
// Shows a new set of shelves under a controller's answer.
template <class Controller>
toolkit::Future<void> ShowShelvesOn(std::shared_ptr<Controller> self,
                                    ferrane::Ref<::orrindale::api::client_op::ui::ShowShelvesArgs> args);
}  // namespace internal

class KnowledgeEntityViewControllerImpl final : public ferrane::LifecycleHost,
                                                public ka::KnowledgeEntityViewController,
                                                public std::enable_shared_from_this<KnowledgeEntityViewControllerImpl> {
 public:
  struct Parts {
    std::shared_ptr<EntityViewProxy> view;
    std::shared_ptr<ModelNotifier<kentity::KnowledgeEntity>> model;
    std::function<void(const std::string& url)> openAttributionsLink;
    std::function<void()> enableListViewItemSelection;
    ShelfServices shelves;
    std::shared_ptr<activities::activity::ActivityProxy> activity;
  };
  // Subscribes to the theme mode and the shelves (owned by the controller),
  // follows the model and copies it into the view once.
  static std::shared_ptr<KnowledgeEntityViewControllerImpl> create(Parts parts);

  // Sets the image theme (DARK) on the shelves, then the suggestion colours
  // for the system's theme mode with the request's dark colour as background.
  toolkit::Future<void> onImageChange(ferrane::CalleeContext& context,
                                      ferrane::Ref<ka::PaletteRequest> request) override;
  // Hands the link to the agent and answers at once.
  toolkit::Future<void> openAttributionsLink(ferrane::CalleeContext& context,
                                             ferrane::Ref<google::protobuf::StringValue> url) override;

  const presenter::LimitedActivityViewProxy& limitedView() const { return limited_; }
  const std::shared_ptr<EntityViewProxy>& view() const { return parts_.view; }
  const ShelfViews& shelfViews() const { return shelfViews_; }
  std::optional<zi::ThemeKey> imageTheme() const { return imageTheme_; }

  explicit KnowledgeEntityViewControllerImpl(Parts parts);

 private:
  void start();
  void copyModelToView();
  void updateShelfTheme();
  template <class C>
  friend toolkit::Future<void> internal::ShowShelvesOn(
      std::shared_ptr<C> self, ferrane::Ref<::orrindale::api::client_op::ui::ShowShelvesArgs> args);

  Parts parts_;
  presenter::LimitedActivityViewProxy limited_;
  ShelfViews shelfViews_;
  // The host of the shown shelves' views and commands, a child of the
  // controller; the next shelves replace it.
  std::shared_ptr<ferrane::DefaultLifecycleHost> shelfHost_;
  theme::TLThemeMode themeModeFromSystem_;
  std::optional<zi::ThemeKey> imageTheme_;
  toolkit::ListenerRef modelListener_;
};

class KnowledgeListViewControllerImpl final : public ferrane::LifecycleHost,
                                              public ka::KnowledgeListViewController,
                                              public std::enable_shared_from_this<KnowledgeListViewControllerImpl> {
 public:
  using Selection = std::function<toolkit::Future<void>(
      ka::KnowledgeListItem item, ::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpContext)>;
  using HeroDestination = std::function<toolkit::Future<void>(ka::UpdateHeroDestinationRequest request)>;
  struct Parts {
    std::shared_ptr<ListViewProxy> view;
    std::shared_ptr<ModelNotifier<klist::KnowledgeList>> model;
    Selection handleSelection;
    HeroDestination updateHeroDestination;
    ::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpContext clientOpContext;
  };
  // Installs the screen-navigation callback, follows the model and copies it
  // into the view once.
  static std::shared_ptr<KnowledgeListViewControllerImpl> create(Parts parts);

  toolkit::Future<void> setOverrideBackHandler(ferrane::CalleeContext& context,
                                               ferrane::Ref<google::protobuf::BoolValue> value) override;
  // The agent's selection with the context the list was created with.
  toolkit::Future<void> handleSelection(ferrane::CalleeContext& context,
                                        ferrane::Ref<ka::KnowledgeListItem> item) override;
  toolkit::Future<void> updateHeroDestination(ferrane::CalleeContext& context,
                                              ferrane::Ref<ka::UpdateHeroDestinationRequest> request) override;

  // NEXT and SCROLL_RIGHT scroll right; PREVIOUS, SCROLL_LEFT and (with the
  // override set) BACK scroll left; the rest is not handled.
  toolkit::Future<bool> onNavigation(activities::activity::ScreenNavigationControl control);

  const presenter::LimitedActivityViewProxy& limitedView() const { return limited_; }
  const std::shared_ptr<ListViewProxy>& view() const { return parts_.view; }
  bool overrideBackHandler() const { return overrideBackHandler_; }

  explicit KnowledgeListViewControllerImpl(Parts parts);

 private:
  void copyModelToView();

  Parts parts_;
  presenter::LimitedActivityViewProxy limited_;
  bool overrideBackHandler_ = false;
  toolkit::ListenerRef modelListener_;
};

class PropertyAnswerViewControllerImpl final : public ferrane::LifecycleHost,
                                               public ka::PropertyAnswerViewController,
                                               public std::enable_shared_from_this<PropertyAnswerViewControllerImpl> {
 public:
  struct Parts {
    std::shared_ptr<activities::activity::ActivityProxy> activity;
    std::shared_ptr<PropertyViewProxy> view;
    std::shared_ptr<ModelNotifier<ka::PropertyAnswer>> model;
    std::function<void(const std::string& url)> openAttributionsLink;
    std::optional<BrowserWindowClient> browserWindow;
    ShelfServices shelves;
    immersive_map::ImmersiveMapSettings mapSettings;
  };
  // Follows the model, subscribes to the shelves, then to the theme mode (both
  // owned by the controller), and copies the model into the view once.
  static std::shared_ptr<PropertyAnswerViewControllerImpl> create(Parts parts);

  // DARK on the shelves, then the suggestion colours of the request.
  toolkit::Future<void> onImageChange(ferrane::CalleeContext& context,
                                      ferrane::Ref<ka::PaletteRequest> request) override;
  // Opens the map page of the answer's place in the browser window of the
  // view's activity (source KNOWLEDGE_ANSWERS).
  toolkit::Future<void> onShowImmersiveMap(
      ferrane::CalleeContext& context,
      ferrane::Ref<::orrindale::api::client_op::ui::ShowPropertyAnswerArgs> args) override;
  toolkit::Future<void> openAttributionsLink(ferrane::CalleeContext& context,
                                             ferrane::Ref<google::protobuf::StringValue> url) override;

  const presenter::LimitedActivityViewProxy& limitedView() const { return limited_; }
  const std::shared_ptr<PropertyViewProxy>& view() const { return parts_.view; }
  const ShelfViews& shelfViews() const { return shelfViews_; }

  explicit PropertyAnswerViewControllerImpl(Parts parts);

 private:
  void start();
  void copyModelToView();
  void updateShelfTheme();
  template <class C>
  friend toolkit::Future<void> internal::ShowShelvesOn(
      std::shared_ptr<C> self, ferrane::Ref<::orrindale::api::client_op::ui::ShowShelvesArgs> args);

  Parts parts_;
  presenter::LimitedActivityViewProxy limited_;
  ShelfViews shelfViews_;
  // The host of the shown shelves' views and commands, a child of the
  // controller; the next shelves replace it.
  std::shared_ptr<ferrane::DefaultLifecycleHost> shelfHost_;
  std::optional<zi::ThemeKey> systemTheme_;
  std::optional<zi::ThemeKey> imageTheme_;
  toolkit::ListenerRef modelListener_;
};

}  // namespace dockui::features::answers::knowledge_answers
