/*
 * Joins the widget tester to a ViewHarness, so that a test can make views and show them on one
 * isolate. Setup starts collecting build errors, builds the harness and copies its parts into the
 * fixture's own fields; teardown takes them apart again. Whatever is shown goes under the
 * harness's root portal host, and settling alternates between the isolate's tasks and the frames
 * until a round finds neither.
 */
#include "dockui/client/testing/view_testing.h"

#include "platform/toolkit/widgets/basic.h"

namespace ferrane::client::testing {

void ViewTest::SetUp() {
  previousErrors_ = toolkit::SetBuildErrorHandler(
      [this](const std::string&, const toolkit::AsyncError& e) { buildErrors_.push_back(e.text()); });
  harness_ = std::make_unique<ViewHarness>(
      viewFactories(), [this](toolkit::ComponentRef content) { return wrapPortalContent(std::move(content)); });
  root_ = harness_->root;
  feature_ = harness_->feature;
  ui_ = harness_->ui;
  proxyImpl_ = harness_->proxyImpl;
  proxyHandle_ = harness_->proxyHandle;
  registry_ = harness_->registry;
  service_ = harness_->service;
  views_ = harness_->views;
  // Views made through either parent now share one lifecycle.
  harness_->parent = parent_;
  isolate_.runUntilIdle();
}

void ViewTest::TearDown() {
  // Takes the views out of the tree while their service still exists.
  show(toolkit::SizedBox::Shrink());
  isolate_.runUntilIdle();
  toolkit::SetBuildErrorHandler(previousErrors_);
  views_.reset();
  service_.reset();
  harness_.reset();
}

void ViewTest::settle() {
  // Each connection answered may schedule a frame, each frame may send a report.
  for (int round = 0; round < 100; ++round) {
    size_t ran = isolate_.runUntilIdle();
    bool framed = binding_.frameClock().hasScheduledFrame();
    // Read after the tasks ran, since they may have scheduled the frame.
    if (ran == 0 && !framed) return;
    if (framed) pumpUntilSettled();
  }
  ADD_FAILURE() << "The isolate and the frames did not settle";
}

void ViewTest::pumpView(toolkit::ComponentRef component) {
  showView(std::move(component));
  settle();
}

void ViewTest::showView(toolkit::ComponentRef component) { show(harness_->rootPortalHost(std::move(component))); }

void ViewTest::pumpView(const Ref<portals::ViewHandle>& handle, std::optional<toolkit::Size> size) {
  toolkit::ComponentRef portal = toolkit::Make<Portal>(handle);
  if (size) {
    portal = toolkit::Make<toolkit::Center>(toolkit::Make<toolkit::SizedBox>(size->width, size->height, portal));
  }
  pumpView(std::move(portal));
}

}  // namespace ferrane::client::testing
