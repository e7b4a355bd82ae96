// dockui/browser/view/safe_sites_widget.h
//
// SafeSitesWidget: the page shown in place of a web page that was refused as
// unsafe: on the card background, the title "Off limits", the explanation,
// "Learn more:" and the help link (text only) at the left; the error picture
// of the theme at the right. It looks the same whatever the browser's state;
// only the theme changes its colours and picture.
#pragma once

#include "platform/toolkit/widgets/framework.h"

namespace dockui::browser {

// The help link's text: the short-link host and the page about blocked sites.
inline constexpr char kSafeSitesHelpLink[] = "tidelantern.link/orrindale/explicitsite";
inline constexpr char kSafeSitesContainerKey[] = "safe_sites_container";

class SafeSitesWidget final : public toolkit::StatelessComponent {
 public:
  SafeSitesWidget() = default;
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;
};

}  // namespace dockui::browser
