// dockui/features/cards/communication/vossiter_confirmation_card_view.h
//
// The family-message confirmation screen:
// - VossiterConfirmationCardView: the toolkit view of a card model, rebuilt
//   from every model; its controls call the view's controller.
// - VossiterConfirmationCard: one card on the card background, inset 44 px:
//   the title with the sender's avatar at the row's far end, 16 px, then a
//   386 px band of the shared message (576 px wide: a transcription with its
//   play button, title and scrolling text; an illustration by theme; or a
//   shared object that opens its address), 32 px and the scrolling list of
//   recipients; the reason at the bottom start corner and the decline and
//   confirm buttons (24 px apart) at the bottom end corner.
// - ContactAvatar: a circle of the given radius with the contact's picture,
//   else its initial (the first character of the name, "?" for none) on
//   0xFF1A73E8.
// - AvatarInitial(): that initial, one whole user-perceived character.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "dockui/client/view_host.h"
#include "orrindale/ferrane/tidelantern/features/communication/proto/vossiter_confirmation_card.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/communication/proto/vossiter_confirmation_card.pb.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::cards::communication {

inline constexpr char kPlayButtonAsset[] = "assets/play_button.vec";
inline constexpr char kMobileRecipientAsset[] = "assets/mobile_recipient.vec";
inline constexpr double kCardInset = 44;
inline constexpr double kBandHeight = 386;
inline constexpr double kSharedObjectWidth = 576;
inline constexpr double kBandGap = 32;
inline constexpr double kButtonGap = 24;
inline constexpr uint32_t kAvatarColor = 0xFF1A73E8;

using CardControllerClient =
    ::orrindale::ferrane::tidelantern::features::communication::proto::VossiterConfirmationCardControllerClient;
using ShowVossiterConfirmationCardArgs =
    ::orrindale::api::client_op::ui::vertical::communication::ShowVossiterConfirmationCardArgs;

// What the card's controls ask for; the view routes them to its controller.
struct CardActions {
  std::function<toolkit::Future<void>(const ::orrindale::api::core_types::HomeScreenInteractiveElement&)> onTap;
  std::function<toolkit::Future<void>(const ::speech::tts::Text&)> playMessage;
  std::function<toolkit::Future<void>(const std::string&)> openUrl;
};

// The first grapheme cluster of `name`; "?" when it is empty.
std::string AvatarInitial(const std::string& name);

class ContactAvatar final : public toolkit::StatelessComponent {
 public:
  ContactAvatar(std::string imageUrl, std::string name, double radius, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), imageUrl_(std::move(imageUrl)), name_(std::move(name)), radius_(radius) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;
  double radius() const { return radius_; }

 private:
  std::string imageUrl_;
  std::string name_;
  double radius_;
};

class VossiterConfirmationCard final : public toolkit::StatelessComponent {
 public:
  VossiterConfirmationCard(ShowVossiterConfirmationCardArgs card, CardActions actions, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), card_(std::move(card)), actions_(std::move(actions)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;
  const ShowVossiterConfirmationCardArgs& card() const { return card_; }

 private:
  toolkit::ComponentRef buildSharedObject(toolkit::BuildContext& context) const;
  toolkit::ComponentRef buildRecipients(toolkit::BuildContext& context) const;
  toolkit::ComponentRef buildButtons() const;

  ShowVossiterConfirmationCardArgs card_;
  CardActions actions_;
};

class VossiterConfirmationCardView final
    : public ferrane::client::SkeinView<
          ::orrindale::ferrane::tidelantern::features::communication::proto::VossiterConfirmationCardModel,
          CardControllerClient> {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
};

}  // namespace dockui::features::cards::communication
