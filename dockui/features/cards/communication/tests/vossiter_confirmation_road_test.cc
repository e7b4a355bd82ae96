// The confirmation card through the whole app: the host invokes the applet
// "communication" with a transcription, two recipients and both buttons, the
// card shows at the display's size, and its confirm button reaches the host as
// the button's user query.
#include <gtest/gtest.h>

#include <string>

#include "dockui/features/testing/feature_road.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/shell/host/vorel_connection_handler.h"
#include "orrindale/api.pb.h"
#include "orrindale/api/client_op/ui/vertical/communication.pb.h"
#include "platform/toolkit/widgets/text.h"
#include "dockui/protocol/testing/proto_text.h"

namespace dockui::features::cards::communication {
namespace {

using ::orrindale::api::ResponseCode;
using ::orrindale::api::client_op::ui::vertical::communication::CommunicationArgs;
using toolkit::testing::ByText;
using toolkit::testing::ByType;

// Fixture that adds a choice of theme to the feature test base, so that a golden image is compared
// under known colours.
class VossiterConfirmationRoadTest : public features::testing::FeatureRoadTest {
 protected:
  // Writes the theme into the provider of every ThemeScope found in the tree, so nested scopes
  // change together with the outer one. The settle() at the end lets the components rebuild, so
  // that later lookups and goldens see the new theme.
  void useTheme(const presenter::TLTheme& theme) {
    for (toolkit::Element* scope : find(ByType<presenter::ThemeScope>())) {
      static_cast<const presenter::ThemeScope&>(scope->component()).provider()->setValue(theme);
    }
    settle();
  }
};

TEST_F(VossiterConfirmationRoadTest, TheHostsCardShowsAndItsConfirmButtonReachesTheHost) {
  useTheme(presenter::TLTheme(presenter::lightThemeMode()));
  // The recipients take different branches of the card: HOME gets a plain avatar, MOBILE a smaller
  // one with a badge. No contact has a picture address, so all the avatars show initials. The
  // buttons carry different client input names, which lets the last check tell which one was
  // pressed.
  const auto args = dockui::protocol::testing::ParseText<CommunicationArgs>(R"pb(
    showVossiterConfirmationCard {
      title: "Send this message to Home?"
      sender { name: "Ada" }
      transcription {
        title: "Message"
        text: "Dinner is ready, come down to the kitchen please"
        ttsMarkup { sentence { say { text: "Dinner is ready" } } }
      }
      recipients { name: "Kitchen display" type: HOME }
      recipients { name: "Bo" type: MOBILE }
      confirmationReasonInfo: "Messages to the whole family need your confirmation"
      confirmButton {
        text: "Send"
        buttonAction { interactiveElement { clientInput { clientInputName: "send family message" } } }
      }
      declineButton {
        text: "Cancel"
        buttonAction { interactiveElement { clientInput { clientInputName: "cancel family message" } } }
      }
    })pb");
  std::string message;
  EXPECT_EQ(invokeApplet("communication", args, &message), ResponseCode::IGNORE) << message;
  settle();
  // Stops the test if the card is absent, since the golden and the tap below both depend on it.
  ASSERT_EQ(find(ByText("Dinner is ready, come down to the kitchen please")).size(), 1u);
  EXPECT_EQ(find(ByText("Kitchen display")).size(), 1u);
  EXPECT_TRUE(matchesGolden("vossiter_confirmation_road_light"));

  tapAt(ByText("Send"));
  advance(toolkit::Milliseconds(600));
  const auto queries = hostRequests<::orrindale::api::SendVoicelessInteractionRequest>(
      shell::kFeaturesMethodChannel, "executeVoicelessInteraction");
  // Exactly one request also proves that the tap was not sent twice, and it guards the index on
  // the next line.
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].interaction().fromclient().clientinput().clientinputname(), "send family message");
}

}  // namespace
}  // namespace dockui::features::cards::communication
