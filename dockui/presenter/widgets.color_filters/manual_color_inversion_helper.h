// dockui/presenter/widgets.color_filters/manual_color_inversion_helper.h
//
// ManualColorInversionHelper: tells a web view whether it must invert its
// colours itself, which is the case exactly while the system's colour
// inversion is on and the platform reports that web views are not inverted
// for it. The callback hears false first and then every change, once.
//
// Example:
//   auto helper = ManualColorInversionHelper::create(accessibility, display,
//                                                    [](bool invert) { view.setInverted(invert); });
//   // accessibility: colorInversionEnabled true; platform: needsManualWebViewColorInversion true
//   //   -> invert(true)
//   helper->dispose();  // ends both subscriptions and the nodes
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "dockui/framework/disposable.h"
#include "dockui/framework/streams.h"
#include "orrindale/ferrane/tidelantern/platform_services/liborrindale/platform_context.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/accessibility_state.ferrane.h"

namespace dockui::presenter {

class ManualColorInversionHelper final : public ferrane::LifecycleHost,
                                         public std::enable_shared_from_this<ManualColorInversionHelper> {
 public:
  using AccessibilityClient =
      ::orrindale::ferrane::tidelantern::system::services::liborrindale::AccessibilityStateServiceClient;
  using DisplayConnectionClient =
      ::orrindale::ferrane::tidelantern::platform_services::liborrindale::DisplayConnectionServiceClient;
  using Callback = std::function<void(bool)>;

  // Wires the nodes and subscribes at once to the accessibility state and the
  // platform context, both for the helper's lifetime. A subscription that
  // cannot be made is logged and its input stays false.
  static std::shared_ptr<ManualColorInversionHelper> create(AccessibilityClient accessibility,
                                                            DisplayConnectionClient displayConnection,
                                                            Callback callback);

  ManualColorInversionHelper(AccessibilityClient accessibility, DisplayConnectionClient displayConnection,
                             Callback callback);

  // Whether web views need manual inversion now.
  bool needsManualInversion() const;

 private:
  void start();

  AccessibilityClient accessibility_;
  DisplayConnectionClient displayConnection_;
  Callback callback_;
  std::shared_ptr<ferrane::Node<bool>> inversionEnabled_ = ferrane::Node<bool>::Create();
  std::shared_ptr<ferrane::Node<bool>> manualInversion_ = ferrane::Node<bool>::Create();
  std::shared_ptr<ferrane::Node<bool>> combined_;
  std::optional<bool> lastReported_;
  std::optional<toolkit::StreamSubscription<bool>> reports_;
};

}  // namespace dockui::presenter
