// dockui/browser/send_to_phone/send_to_phone_views.h
//
// The three send-to-phone pages, each rebuilt from its SendToPhoneModel:
// - SendToPhoneTargetWidget: the round 80 × 80 picture of the phone's owner
//   (the generic phone picture when the model has none) and "<name>'s phone",
//   or "Device owner's phone" without a name.
// - SendToPhonePromptView: "Send link to", the target row, and the buttons
//   "Scan QR Code" (ShowQrCode), "Cancel" (Close) and "Yes" (SendUrlToPhone)
//   on the dark scrim.
// - SendToPhoneConfirmView: "Link sent" and the target row at the bottom of
//   a darkening gradient; no controls.
// - SendToPhoneQrView: "Scan QR Code with a mobile phone", the QR code of the
//   url (400 × 400 on white, 25 px quiet zone, error correction L), the url
//   as text and "Done" (Close) on the dark scrim.
#pragma once

#include <memory>

#include "dockui/client/view_host.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/send_to_phone.ferrane.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::browser::send_to_phone {

namespace bw = ::orrindale::ferrane::tidelantern::system::browser_window;

inline constexpr char kSendToPhonePromptViewKey[] = "send_to_phone_prompt_view";
inline constexpr char kSendToPhoneConfirmViewKey[] = "send_to_phone_confirm_view";
inline constexpr char kSendToPhoneQrViewKey[] = "send_to_phone_qr_view";
inline constexpr char kSendToPhoneQrButtonKey[] = "send_to_phone_qr_button";
inline constexpr char kSendToPhoneCancelButtonKey[] = "send_to_phone_cancel_button";
inline constexpr char kSendToPhoneConfirmButtonKey[] = "send_to_phone_confirm_button";
inline constexpr char kSendToPhoneQrDoneButtonKey[] = "send_to_phone_qr_done_button";
inline constexpr int kSendToPhoneQrButtonVeType = 124223;
inline constexpr int kSendToPhoneConfirmButtonVeType = 124222;
inline constexpr char kGenericPhoneImage[] = "assets/ic_send_to_phone.svg";
inline constexpr double kQrCodeSize = 400;
inline constexpr double kQrQuietZone = 25;

class SendToPhoneTargetWidget final : public toolkit::StatelessComponent {
 public:
  explicit SendToPhoneTargetWidget(bw::SendToPhoneModel model, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), model_(std::move(model)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  bw::SendToPhoneModel model_;
};

class SendToPhonePromptView final
    : public ferrane::client::SkeinView<bw::SendToPhoneModel, bw::SendToPhonePromptControllerClient> {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
};

class SendToPhoneConfirmView final : public ferrane::client::SkeinView<bw::SendToPhoneModel> {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
};

class SendToPhoneQrView final
    : public ferrane::client::SkeinView<bw::SendToPhoneModel, bw::SendToPhoneQrControllerClient> {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
};

}  // namespace dockui::browser::send_to_phone
