// IdleActivity: an activity proxy with no activity manager behind it, for
// tests and benchmarks of code that is handed an activity but should push
// nothing onto it. It is shown (discarded when closed), and answers focus, discard and attribute
// requests at once. Every push is counted in `pushes` and fails with a state
// error, as a push onto a disposed proxy does; IdleActivity::Closed() makes
// one that reports itself disposed, as the proxy of a closed activity does.
// IdleActivity::Over(real) makes one whose pushes fail the same way (as when
// the views service is unreachable) but whose focus, discard, attributes,
// lifecycle and disposed state are those of the real activity `real`, so that
// what the code under test does with an activity it could not fill reaches
// the activity manager. Every listener added to its lifecycle is seen, held
// weakly (`lifecycleListeners`), so that a test can tell whether the code
// under test still holds a listener once the activity has let it go.
//
// Example:
//   auto closed = IdleActivity::Closed();
//   auto pushed = pushView(closed, ...);   // the code under test
//   EXPECT_EQ(closed->pushes, 0);          // it did not try
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dockui/activities/activity/activity_proxy.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::activities::activity::testing {

class IdleActivity final : public ActivityProxy {
 public:
  // The lifecycle of the activity (its own, or the real one's), with each
  // listener added to it recorded.
  class RecordingLifecycle final : public toolkit::ValueListenable<proto::ActivityState::Lifecycle> {
   public:
    explicit RecordingLifecycle(toolkit::ValueListenable<proto::ActivityState::Lifecycle>& target) : target_(target) {}
    void addListener(toolkit::ListenerRef listener) override {
      added.push_back(listener);
      target_.addListener(std::move(listener));
    }
    void removeListener(const toolkit::ListenerRef& listener) override { target_.removeListener(listener); }
    proto::ActivityState::Lifecycle value() const override { return target_.value(); }

    std::vector<std::weak_ptr<const toolkit::VoidCallback>> added;

   private:
    toolkit::ValueListenable<proto::ActivityState::Lifecycle>& target_;
  };

  explicit IdleActivity(bool disposed = false)
      : disposed_(disposed), lifecycle_(disposed ? proto::ActivityState::DISCARDED : proto::ActivityState::SHOWN) {}
  // Pushes fail; everything else is answered by `real`.
  explicit IdleActivity(std::shared_ptr<ActivityProxy> real)
      : disposed_(false), lifecycle_(proto::ActivityState::SHOWN), real_(std::move(real)) {}
  static std::shared_ptr<IdleActivity> Closed() { return std::make_shared<IdleActivity>(true); }
  static std::shared_ptr<IdleActivity> Over(std::shared_ptr<ActivityProxy> real) {
    return std::make_shared<IdleActivity>(std::move(real));
  }

  toolkit::Future<void> requestFocus() override { return real_ ? real_->requestFocus() : toolkit::MakeFuture(); }
  toolkit::Future<void> requestDiscard() override { return real_ ? real_->requestDiscard() : toolkit::MakeFuture(); }
  toolkit::Future<::ferrane::Ref<proto::ActivityAttributes>> activityAttributes() override {
    if (real_) return real_->activityAttributes();
    return toolkit::MakeFuture(::ferrane::Ref<proto::ActivityAttributes>());
  }
  toolkit::Future<void> setAttributes(ActivityAttributesUpdate update) override {
    return real_ ? real_->setAttributes(std::move(update)) : toolkit::MakeFuture();
  }
  toolkit::ValueListenable<proto::ActivityState::Lifecycle>& lifecycle() override { return recording_; }
  bool isDisposed() const override { return real_ ? real_->isDisposed() : disposed_; }

  // The pushes tried onto this activity.
  int pushes = 0;
  // The listeners added to the lifecycle, held weakly.
  const std::vector<std::weak_ptr<const toolkit::VoidCallback>>& lifecycleListeners() const { return recording_.added; }

 protected:
  void beginPush(const OptionalViewAttributes&) override {
    ++pushes;
    throw toolkit::StateError(isDisposed() ? "ActivityProxy is disposed" : "Nothing is pushed onto this activity");
  }
  const std::shared_ptr<::ferrane::client::ViewsService>& viewsService() const override { return views_; }
  toolkit::Future<void> sendPush(std::shared_ptr<internal::ActivityViewProxyCore>, std::string, OptionalViewAttributes,
                                 std::shared_ptr<::ferrane::LifecycleHost>) override {
    ++pushes;
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> pushController(toolkit::Future<std::shared_ptr<internal::ActivityViewControllerBase>>,
                                       OptionalViewAttributes) override {
    ++pushes;
    return toolkit::MakeFuture();
  }

 private:
  bool disposed_;
  toolkit::ValueNotifier<proto::ActivityState::Lifecycle> lifecycle_;
  std::shared_ptr<::ferrane::client::ViewsService> views_;
  std::shared_ptr<ActivityProxy> real_;
  RecordingLifecycle recording_{real_ ? real_->lifecycle() : lifecycle_};
};

}  // namespace dockui::activities::activity::testing
