// dockui/features/cards/fallback/fallback_view.h
//
// The fallback options card:
// - FallbackView: the toolkit view of a FallbackModel on the card background,
//   rebuilt from every model; a tapped candidate goes to the controller's
//   "ExecuteInteractiveElement".
// - FallbackWidget: the card's column inside a 44 px margin: the heard text
//   row, the subtitle "Other things you can try" and the scrolling list of
//   candidate chips, in order. The heard row shows `viewSubtitle` when it is
//   not empty, else the sentence "I heard "<title>"" with only the title
//   shortened (with an ellipsis) when the row is too narrow. A chip shows the
//   candidate's `displayText` on at most two lines of at most 880 px and logs
//   its taps as "Fallback(<redacted text>) tapped".
// - FallbackLocalizations: the texts in the locale of the screen.
//
// Example:
//   Make<FallbackWidget>(args, [](SuggestedQueryCandidate c) { return run(c); });
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "dockui/client/view_host.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/ferrane/tidelantern/features/fallback/proto/fallback.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/fallback/proto/fallback.pb.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::cards::fallback {

using FallbackControllerClient = ::orrindale::ferrane::tidelantern::features::fallback::proto::FallbackControllerClient;

// The heard sentence around its title: `before` + title + `after`. When the
// sentence has no place for the title (a translation without it), `before`
// holds the whole sentence and `hasTitle` is false.
struct HeardSentence {
  std::string before;
  std::string after;
  bool hasTitle = true;
};

class FallbackLocalizations {
 public:
  static FallbackLocalizations of(toolkit::BuildContext& context);
  explicit FallbackLocalizations(std::string locale) : locale_(std::move(locale)) {}
  // "I heard "<title>""
  std::string titleText(const std::string& title) const;
  // titleText() cut once where the title goes, whatever the title's text:
  // "I", "heard" and "" cut the sentence in the same place.
  HeardSentence heardSentence(const std::string& title) const;
  // "Other things you can try"
  std::string subTitleText() const;

 private:
  std::string locale_;
};

class FallbackWidget final : public toolkit::StatelessComponent {
 public:
  using OnTap = std::function<toolkit::Future<void>(const ::orrindale::api::client_op::ui::SuggestedQueryCandidate&)>;
  FallbackWidget(::orrindale::api::client_op::ui::ShowFallbackOptionArgs args, OnTap onTap, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), args_(std::move(args)), onTap_(std::move(onTap)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  toolkit::ComponentRef buildHeardRow(toolkit::BuildContext& context) const;
  toolkit::ComponentRef buildChip(toolkit::BuildContext& context, int index) const;

  ::orrindale::api::client_op::ui::ShowFallbackOptionArgs args_;
  OnTap onTap_;
};

class FallbackView final
    : public ferrane::client::SkeinView<::orrindale::ferrane::tidelantern::features::fallback::proto::FallbackModel,
                                        FallbackControllerClient> {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
};

}  // namespace dockui::features::cards::fallback
