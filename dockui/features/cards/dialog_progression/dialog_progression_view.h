// dockui/features/cards/dialog_progression/dialog_progression_view.h
//
// The dialog progression card:
// - DialogProgressionView: the toolkit view of a DialogProgressionViewModel.
// - DialogProgressionCard: the card for one turn's arguments, on the task-card
//   background (key "DialogProgressionViewKey", visual element 69728): the
//   banner strip, the title and the list of entry rows, stacked from the top
//   start corner. Its 2550 ms animation starts from 0 whenever the arguments
//   arrive in the COMPLETE state (and stands at 0 otherwise); over its last
//   550 ms the banner grows from 0 to 220 px, the title moves from 116 to
//   140 px and the list from 180 to 256 px, and over the first 137.5 ms of
//   that the title turns white (black in the dark theme). The banner shows
//   the picture at `bannerUrl` only in the COMPLETE state.
// - DialogEntryRow: one entry's icon and text. A changed text fades and moves
//   out upwards, switches at 250 ms and comes back from below (500 ms); the
//   first text and an unchanged one show at once.
// - DialogProgressionSizes: the text, icon and spacing sizes by entry count.
// - dialogIconAsset(): the vector icon of an icon name ("assets/ic_start.svg"
//   for unknown names).
//
// Example:
//   Make<DialogProgressionCard>(args);
#pragma once

#include <memory>
#include <string>

#include "dockui/client/view_host.h"
#include "orrindale/api/client_op.pb.h"
#include "orrindale/ferrane/client/applets/image_search/proto/dialog_progression.ferrane.h"
#include "orrindale/ferrane/client/applets/image_search/proto/dialog_progression.pb.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::cards::dialog_progression {

inline constexpr int kDialogProgressionVisualElement = 69728;
inline constexpr char kDialogProgressionViewKey[] = "DialogProgressionViewKey";
inline constexpr char kStartIcon[] = "assets/ic_start.svg";
// The animation of a completed dialog, and where its completion phase starts.
inline constexpr toolkit::Duration kCompletionDuration = toolkit::Milliseconds(2550);
inline constexpr double kCompletionPhaseStart = 0.7843137254901961;
inline constexpr toolkit::Duration kTextChangeDuration = toolkit::Milliseconds(500);

using DialogProgressionControllerClient =
    ::orrindale::ferrane::client::applets::image_search::proto::DialogProgressionControllerClient;

struct DialogProgressionSizes {
  double fontSize;
  double lineHeight;
  int maxLines;
  double iconSize;
  double iconBoxHeight;
  double spaceBelow;
  // Two entries or fewer get the large sizes.
  static DialogProgressionSizes forEntryCount(int count);
};

std::string dialogIconAsset(const std::string& iconName);

class DialogEntryRow final : public toolkit::StatefulComponent {
 public:
  DialogEntryRow(::orrindale::api::client_op::DialogEntry entry, DialogProgressionSizes sizes,
                 toolkit::KeyRef key = nullptr)
      : StatefulComponent(std::move(key)), entry_(std::move(entry)), sizes_(sizes) {}
  std::unique_ptr<toolkit::State> createState() const override;
  const ::orrindale::api::client_op::DialogEntry& entry() const { return entry_; }
  const DialogProgressionSizes& sizes() const { return sizes_; }

 private:
  ::orrindale::api::client_op::DialogEntry entry_;
  DialogProgressionSizes sizes_;
};

class DialogProgressionCard final : public toolkit::StatefulComponent {
 public:
  explicit DialogProgressionCard(::orrindale::api::client_op::ShowDialogProgressionArgs args,
                                 toolkit::KeyRef key = nullptr)
      : StatefulComponent(std::move(key)), args_(std::move(args)) {}
  std::unique_ptr<toolkit::State> createState() const override;
  const ::orrindale::api::client_op::ShowDialogProgressionArgs& args() const { return args_; }

 private:
  ::orrindale::api::client_op::ShowDialogProgressionArgs args_;
};

class DialogProgressionView final
    : public ferrane::client::SkeinView<
          ::orrindale::ferrane::client::applets::image_search::proto::DialogProgressionViewModel,
          DialogProgressionControllerClient> {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
};

}  // namespace dockui::features::cards::dialog_progression
