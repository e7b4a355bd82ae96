// A stand-in for the activity presenter: its view shows the names of the
// stacked views of the last published layout, one box each, and its service
// answers that view's handle.
#pragma once

#include <memory>

#include "dockui/client/view_host.h"
#include "dockui/client/views.h"
#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/activity/presenter/activity_presenter_interfaces.ferrane.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::shell::testing {

namespace activity = orrindale::ferrane::tidelantern::system::activity;
namespace presenter_api = orrindale::ferrane::tidelantern::system::activity::presenter;

class StandInPresenterView final : public ferrane::client::SkeinView<activity::ActivitiesLayout> {
 public:
  // The builder listens to the model, so a new layout rebuilds the boxes without the view being
  // created again.
  toolkit::ComponentRef build(toolkit::BuildContext&) override {
    return toolkit::Make<toolkit::ValueListenableBuilder<ferrane::Ref<activity::ActivitiesLayout>>>(
        model(), [](toolkit::BuildContext&, const ferrane::Ref<activity::ActivitiesLayout>& layout,
                    const toolkit::ComponentRef&) {
          std::vector<toolkit::ComponentRef> boxes;
          // With no stacked views the loop adds nothing and just the dark background remains, so a
          // test finds none of the earlier names.
          for (const auto& view : layout->stackedviews()) {
            // Each box is 60 high with a margin of 8 above and below, 76 in all, so Weather and
            // Timer together take up 152. Changing these numbers or the colours changes the root
            // screen's golden image.
            boxes.push_back(toolkit::Container::Make(
                {.alignment = toolkit::Alignment::Center(),
                 .color = toolkit::Color(0xFF3C6E9E),
                 .height = 60.0,
                 .margin = toolkit::EdgeInsets::All(8),
                 .child = toolkit::Make<toolkit::Text>(toolkit::Text::Args{
                     .text = view.name(), .style = {.color = toolkit::Color(0xFFFFFFFF), .fontSize = 20}})}));
          }
          // Stretching gives the boxes the full width, while the column centres them from top to
          // bottom. The boxes are moved in here, their last use.
          return toolkit::Container::Make(
              {.color = toolkit::Color(0xFF202124),
               .child = toolkit::Column::Make({.mainAxisAlignment = toolkit::MainAxisAlignment::kCenter,
                                               .crossAxisAlignment = toolkit::CrossAxisAlignment::kStretch,
                                               .children = std::move(boxes)})});
        });
  }
};

// The stand-in's controller: follows the layout channel into the view's model.
class StandInPresenterController final : public ferrane::LifecycleHost {
 public:
  // Just holds the proxy. The subscription that fills the model is made by the fixture's
  // startPresenter(), which passes this object as the subscriber.
  explicit StandInPresenterController(std::shared_ptr<ferrane::client::ViewProxy<activity::ActivitiesLayout>> proxy)
      : proxy_(std::move(proxy)) {}
  // Returns a reference to the member, which lasts as long as the controller. Code that may run
  // later should copy the pointer, as startPresenter() does for its callback.
  const std::shared_ptr<ferrane::client::ViewProxy<activity::ActivitiesLayout>>& proxy() const { return proxy_; }

 private:
  std::shared_ptr<ferrane::client::ViewProxy<activity::ActivitiesLayout>> proxy_;
};

class FakeActivityPresenterService final : public presenter_api::ActivityPresenterService {
 public:
  ferrane::Ref<orrindale::ferrane::client::core::portals::ViewHandle> view;
  toolkit::Future<ferrane::Ref<orrindale::ferrane::client::core::portals::ViewHandle>> getActivitiesView(
      ferrane::CalleeContext&) override {
    // Takes the handle as it is at the time of the call. A caller that asks too early gets the
    // empty one and is not told when it changes.
    return toolkit::MakeFuture(view);
  }
  std::shared_ptr<ferrane::BasePublisher<google::protobuf::BoolValue>> getIsFillingScreenChannelPublisher() override {
    return filling;
  }
  std::shared_ptr<ferrane::BasePublisher<presenter_api::ActivityPresenterViewState>>
  getIsActivitiesViewOffsetChannelPublisher() override {
    return offset;
  }
  // Both publishers start without a value. The getters hand out these same objects, so a test can
  // set a value here and have subscribers see it.
  std::shared_ptr<ferrane::ValuePublisher<google::protobuf::BoolValue>> filling =
      ferrane::ValuePublisher<google::protobuf::BoolValue>::Create();
  std::shared_ptr<ferrane::ValuePublisher<presenter_api::ActivityPresenterViewState>> offset =
      ferrane::ValuePublisher<presenter_api::ActivityPresenterViewState>::Create();
};

}  // namespace dockui::shell::testing
