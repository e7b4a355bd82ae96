// Send to phone over the real activity agent: the identified and the
// unidentified speaker, the prompt's three actions, the QR page, sending as
// the primary user (also without one), the confirmation's self-close, the
// pages' attributes and the failures that push no confirmation.
#include "dockui/browser/send_to_phone/send_to_phone_helper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/browser/send_to_phone/send_to_phone_views.view_types.ferrane.h"
#include "dockui/browser/send_to_phone/testing/send_to_phone_fixture.h"

namespace dockui::browser::send_to_phone {
namespace {

using namespace ::dockui::browser::send_to_phone::testing;  // NOLINT: the fixture's fakes and names

// A full profile and an empty one go through buildSendToPhoneModel, to tell fields that are copied
// from fields that are left unset.
TEST_F(SendToPhoneTest, TheModelTakesOnlyWhatTheProfileHas) {
  const SendToPhoneModel full = buildSendToPhoneModel(kUrl, Profile("id-1", "Alex", "https://example.org/alex.png"));
  EXPECT_EQ(full.url(), kUrl);
  EXPECT_EQ(full.targetusername(), "Alex");
  EXPECT_EQ(full.profileimage().sourceurl(), "https://example.org/alex.png");
  // The url is set even when it is empty, while name and picture stay absent. The target row
  // depends on that absence to choose its fallback texts and picture.
  const SendToPhoneModel bare = buildSendToPhoneModel("", UserProfile());
  EXPECT_TRUE(bare.has_url());
  EXPECT_FALSE(bare.has_targetusername());
  EXPECT_FALSE(bare.has_profileimage());
}

// The order of the authenticated ids decides, and an empty id means that there is no primary user.
TEST_F(SendToPhoneTest, TheFirstAuthenticatedUserIsThePrimaryUser) {
  EXPECT_EQ(helper_->primaryUserId(), "");
  authenticate({"id-1", "id-2"});
  EXPECT_EQ(helper_->primaryUserId(), "id-1");
  // The id has to follow each change: an emptied list takes "id-1" back instead of keeping the
  // last known user.
  authenticate({});
  EXPECT_EQ(helper_->primaryUserId(), "");
}

// A profile in the fake's current user is what makes the speaker identified. It is set before the
// call, which then skips the prompt and sends at once.
TEST_F(SendToPhoneTest, AnIdentifiedSpeakerGetsTheLinkAndTheConfirmationWithoutAPrompt) {
  *users_->current.mutable_userprofile() = Profile("id-2", "Sam", "https://example.org/sam.png");
  expectDone(helper_->maybeSendUrlToPhone(kUrl));
  ASSERT_EQ(execution_->userQueries.size(), 1u);
  EXPECT_FALSE(execution_->userQueries[0].has_impersonatedhollinid()) << "the speaker sends it";
  const std::string input = sentInput(execution_->userQueries[0]);
  EXPECT_NE(input.find("orrn_input.INTENT"), std::string::npos) << input;
  // last() gives null when no controller of that view type was ever made, so this excludes even a
  // prompt that was opened and closed again.
  EXPECT_EQ(views_->last<SendToPhonePromptControllerImpl>(sendToPhonePromptViewDescriptor), nullptr);
  auto confirm = views_->last<SendToPhoneConfirmControllerImpl>(sendToPhoneConfirmViewDescriptor);
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->view()->model()->targetusername(), "Sam");
  EXPECT_EQ(confirm->view()->model()->profileimage().sourceurl(), "https://example.org/sam.png");
  EXPECT_EQ(confirm->view()->model()->url(), kUrl);
  // The speaker's profile came with the current user, so no lookup by id was needed.
  EXPECT_TRUE(users_->profileQueries.empty());
}

// Runs on the isolate's own clock: 4900 ms leave the page up, and 100 ms more reach exactly 5000
// ms.
TEST_F(SendToPhoneTest, TheConfirmationClosesItselfAfterFiveSeconds) {
  *users_->current.mutable_userprofile() = Profile("id-2", "Sam", "");
  expectDone(helper_->maybeSendUrlToPhone(kUrl));
  auto attributes = shownAttributes();
  ASSERT_EQ(attributes.size(), 1u);
  EXPECT_TRUE(attributes[0].istranslucent());
  EXPECT_EQ(attributes[0].addanimationbehavior(), activity::proto::QUICK_FADE_IN);
  // The confirmation does not bring its own activity timeout; its closing after five seconds is
  // separate from this option.
  EXPECT_EQ(attributes[0].timeoutoption(), activity::proto::ActivityViewAttributes::INFER_TIMEOUT_FROM_PREVIOUS_VIEW);

  isolate_.advance(std::chrono::milliseconds(4900));
  EXPECT_EQ(shownAttributes().size(), 1u) << "still there before 5 s";
  isolate_.advance(std::chrono::milliseconds(100));
  // Lets the closing that the timer started run to its end before the views are counted.
  isolate_.runUntilIdle();
  EXPECT_TRUE(shownAttributes().empty());
}

// Six seconds pass after the disposal, beyond the five at which the timer would have fired. A
// timer still running would act on a disposed controller, and its error would show up in
// uncaught_.
TEST_F(SendToPhoneTest, DisposingTheConfirmationCancelsItsTimer) {
  *users_->current.mutable_userprofile() = Profile("id-2", "Sam", "");
  expectDone(helper_->maybeSendUrlToPhone(kUrl));
  auto confirm = views_->last<SendToPhoneConfirmControllerImpl>(sendToPhoneConfirmViewDescriptor);
  ASSERT_NE(confirm, nullptr);
  toolkit::RunUntilComplete(confirm->dispose());
  isolate_.advance(std::chrono::seconds(6));
  isolate_.runUntilIdle();
  // The message after << is evaluated on failure alone, so uncaught_[0] is not read while the list
  // is empty.
  EXPECT_TRUE(uncaught_.empty()) << uncaught_[0];
}

// Neither a current speaker nor a primary user is set, so the flow must ask first and later send
// without naming a user.
TEST_F(SendToPhoneTest, WithoutAnyAuthenticatedUserThePromptOffersTheOwnersPhoneAndYesSendsWithoutImpersonation) {
  expectDone(helper_->maybeSendUrlToPhone(kUrl));
  EXPECT_TRUE(execution_->userQueries.empty()) << "nothing sent before the answer";
  // The lookup still takes place, with the empty id that stands for no primary user.
  EXPECT_EQ(users_->profileQueries, std::vector<std::string>{""});
  auto prompt = views_->last<SendToPhonePromptControllerImpl>(sendToPhonePromptViewDescriptor);
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->view()->model()->url(), kUrl);
  EXPECT_FALSE(prompt->view()->model()->has_targetusername()) << "the page shows the device owner's phone";
  auto attributes = shownAttributes();
  ASSERT_EQ(attributes.size(), 1u);
  EXPECT_TRUE(attributes[0].istranslucent());
  EXPECT_EQ(attributes[0].timeoutoption(), activity::proto::ActivityViewAttributes::INFER_TIMEOUT_FROM_PREVIOUS_VIEW);

  // The test takes the page's part here and calls the controller directly with the request that
  // the "Yes" button builds.
  ferrane::CalleeContext context;
  Ref<bw::SendUrlToPhoneRequest> yes;
  yes.mutate()->set_shouldonlyupdatedisplay(false);
  expectDone(prompt->sendUrlToPhone(context, yes));
  ASSERT_EQ(execution_->userQueries.size(), 1u);
  EXPECT_FALSE(execution_->userQueries[0].has_impersonatedhollinid());
  EXPECT_NE(sentInput(execution_->userQueries[0]).find("SendUrlToPhone"), std::string::npos);
  // The prompt went; the confirmation stands alone.
  attributes = shownAttributes();
  // One view, not two: the confirmation took the prompt's place instead of being stacked on it.
  ASSERT_EQ(attributes.size(), 1u);
  EXPECT_EQ(attributes[0].addanimationbehavior(), activity::proto::QUICK_FADE_IN);
  EXPECT_NE(views_->last<SendToPhoneConfirmControllerImpl>(sendToPhoneConfirmViewDescriptor), nullptr);
}

// The profile must be in the fake before the call, because the prompt's model is filled from the
// lookup of the primary user's id.
TEST_F(SendToPhoneTest, ThePromptShowsThePrimaryUsersProfile) {
  users_->profiles.push_back(Profile("id-1", "Alex", "https://example.org/alex.png"));
  authenticate({"id-1"});
  expectDone(helper_->maybeSendUrlToPhone(kUrl));
  EXPECT_EQ(users_->profileQueries, std::vector<std::string>{"id-1"});
  auto prompt = views_->last<SendToPhonePromptControllerImpl>(sendToPhonePromptViewDescriptor);
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->view()->model()->targetusername(), "Alex");
  EXPECT_EQ(prompt->view()->model()->profileimage().sourceurl(), "https://example.org/alex.png");
}

// With the flag set, the prompt's controller goes on to the confirmation but leaves out the query,
// so the page changes while no link is sent.
TEST_F(SendToPhoneTest, OnlyUpdatingTheDisplayRunsNoQuery) {
  expectDone(helper_->maybeSendUrlToPhone(kUrl));
  auto prompt = views_->last<SendToPhonePromptControllerImpl>(sendToPhonePromptViewDescriptor);
  ASSERT_NE(prompt, nullptr);
  ferrane::CalleeContext context;
  Ref<bw::SendUrlToPhoneRequest> request;
  request.mutate()->set_shouldonlyupdatedisplay(true);
  expectDone(prompt->sendUrlToPhone(context, request));
  EXPECT_TRUE(execution_->userQueries.empty());
  EXPECT_NE(views_->last<SendToPhoneConfirmControllerImpl>(sendToPhoneConfirmViewDescriptor), nullptr);
}

// Covers both steps of the QR path: the prompt gives way to the page with the same url, and
// closing that page leaves the activity without views.
TEST_F(SendToPhoneTest, ScanQrCodeReplacesThePromptWithTheQrPageOfTheSameUrl) {
  expectDone(helper_->maybeSendUrlToPhone(kUrl));
  auto prompt = views_->last<SendToPhonePromptControllerImpl>(sendToPhonePromptViewDescriptor);
  ASSERT_NE(prompt, nullptr);
  ferrane::CalleeContext context;
  expectDone(prompt->showQrCode(context));
  auto qr = views_->last<SendToPhoneQrControllerImpl>(sendToPhoneQrViewDescriptor);
  ASSERT_NE(qr, nullptr);
  EXPECT_EQ(qr->view()->model()->url(), kUrl);
  auto attributes = shownAttributes();
  // A count of one shows that the QR page is not stacked on the prompt; otherwise "Done" would
  // uncover the prompt again.
  ASSERT_EQ(attributes.size(), 1u) << "the prompt closed";
  EXPECT_EQ(attributes[0].addanimationbehavior(), activity::proto::QUICK_FADE_IN);
  EXPECT_TRUE(execution_->userQueries.empty());

  expectDone(qr->close(context));
  EXPECT_TRUE(shownAttributes().empty()) << "Done closes the QR page";
}

// After close() both sides are checked: no page is left, and the execution service received no
// query.
TEST_F(SendToPhoneTest, CancelClosesThePromptAndSendsNothing) {
  expectDone(helper_->maybeSendUrlToPhone(kUrl));
  auto prompt = views_->last<SendToPhonePromptControllerImpl>(sendToPhonePromptViewDescriptor);
  ASSERT_NE(prompt, nullptr);
  ferrane::CalleeContext context;
  expectDone(prompt->close(context));
  EXPECT_TRUE(shownAttributes().empty());
  EXPECT_TRUE(execution_->userQueries.empty());
}

// sendToPrimaryUserPhone asks nobody first. The query names the primary user when there is one and
// otherwise leaves the field unset, rather than sending an empty id.
TEST_F(SendToPhoneTest, SendingToThePrimaryUsersPhoneImpersonatesOnlyAKnownUser) {
  struct Case {
    std::vector<std::string> authenticated;
    bool impersonated;
  };
  for (const Case& c : {Case{{"id-1"}, true}, Case{{}, false}}) {
    SCOPED_TRACE(c.impersonated);
    // Both rounds share one fixture, so without this the second round would count two queries and
    // fail the size check.
    execution_->userQueries.clear();
    authenticate(c.authenticated);
    expectDone(helper_->sendToPrimaryUserPhone(kUrl));
    ASSERT_EQ(execution_->userQueries.size(), 1u);
    EXPECT_EQ(execution_->userQueries[0].has_impersonatedhollinid(), c.impersonated);
    // An unset string field reads as empty, which is why the line above checks its presence
    // separately.
    EXPECT_EQ(execution_->userQueries[0].impersonatedhollinid(), c.impersonated ? "id-1" : "");
    EXPECT_NE(views_->last<SendToPhoneConfirmControllerImpl>(sendToPhoneConfirmViewDescriptor), nullptr);
  }
}

// The confirmation may follow a successful query only. Both ways of sending are tried against the
// same failing service.
TEST_F(SendToPhoneTest, AFailedQueryPushesNoConfirmationAndLeavesThePromptOpen) {
  expectDone(helper_->maybeSendUrlToPhone(kUrl));
  auto prompt = views_->last<SendToPhonePromptControllerImpl>(sendToPhonePromptViewDescriptor);
  ASSERT_NE(prompt, nullptr);
  // Set after the prompt is up, so the failure hits the send and not the opening of the page.
  execution_->failUserQueries(toolkit::StateError("no runtime"));
  ferrane::CalleeContext context;
  // An empty request is enough: the unset flag reads as false, which asks for a real send.
  auto sent = prompt->sendUrlToPhone(context, Ref<bw::SendUrlToPhoneRequest>());
  isolate_.runUntilIdle();
  // The error has to reach the caller through the future; expectDone would reject it, so the queue
  // is run by hand.
  ASSERT_TRUE(sent.isCompleted() && sent.hasError());
  EXPECT_EQ(views_->last<SendToPhoneConfirmControllerImpl>(sendToPhoneConfirmViewDescriptor), nullptr);
  auto attributes = shownAttributes();
  ASSERT_EQ(attributes.size(), 1u);
  // The remaining view is the prompt. Its changed removal animation shows that the attributes were
  // updated before the query failed, and the failure does not undo that.
  EXPECT_EQ(attributes[0].removeanimationbehavior(), activity::proto::QUICK_FADE_OUT) << "set before the send";

  // The direct way has no prompt to leave open, but it too must report the error and push no
  // confirmation.
  auto direct = helper_->sendToPrimaryUserPhone(kUrl);
  isolate_.runUntilIdle();
  ASSERT_TRUE(direct.isCompleted() && direct.hasError());
  EXPECT_EQ(views_->last<SendToPhoneConfirmControllerImpl>(sendToPhoneConfirmViewDescriptor), nullptr);
}

// The activity is discarded before the link is sent. Sending does not depend on it, so the call
// still succeeds with one query, and only the page is left out.
TEST_F(SendToPhoneTest, NoConfirmationIsPushedOnceTheActivityWentAway) {
  *users_->current.mutable_userprofile() = Profile("id-2", "Sam", "");
  internal().discardAllActivities().detach();
  isolate_.runUntilIdle();
  // Guards the premise: with a live activity the missing confirmation below would mean something
  // else.
  ASSERT_TRUE(activity_->isDisposed());
  expectDone(helper_->maybeSendUrlToPhone(kUrl));
  EXPECT_EQ(execution_->userQueries.size(), 1u) << "the link still went";
  EXPECT_EQ(views_->last<SendToPhoneConfirmControllerImpl>(sendToPhoneConfirmViewDescriptor), nullptr);
}

// Pins the names by which the pages and their controllers are identified, so that a renamed path
// or interface shows up here.
TEST_F(SendToPhoneTest, ThePagesCarryTheirIdsAndTheControllersRefuseUnknownMethods) {
  struct Case {
    const ::ferrane::client::ViewTypeDescriptor* view;
    std::string id, name;
    bool controller;
  };
  const std::string prefix = "/orrindale.ferrane.tidelantern.system.services.browser_window/lib/src/";
  for (const Case& c :
       {Case{&sendToPhonePromptViewDescriptor, "SendToPhonePromptView (" + prefix + "send_to_phone_prompt_view)",
             "sendToPhonePromptViewDescriptor", true},
        Case{&sendToPhoneConfirmViewDescriptor, "SendToPhoneConfirmView (" + prefix + "send_to_phone_confirm_view)",
             "sendToPhoneConfirmViewDescriptor", false},
        Case{&sendToPhoneQrViewDescriptor, "SendToPhoneQrView (" + prefix + "send_to_phone_qr_view)",
             "sendToPhoneQrViewDescriptor", true}}) {
    EXPECT_EQ(c.view->id, c.id);
    EXPECT_EQ(c.view->name, c.name);
    // The confirmation has no controls and therefore no controller descriptor; the other two pages
    // need one.
    EXPECT_EQ(c.view->controllerDescriptor != nullptr, c.controller) << c.name;
    ::ferrane::AnyRef empty = c.view->createEmptyModel();
    EXPECT_EQ(empty.typeName(), "orrindale.ferrane.tidelantern.system.browser_window.SendToPhoneModel");
    // Zero bytes mean that no field is set, so a page starting from this model has no name,
    // picture or url.
    EXPECT_EQ(empty.as<SendToPhoneModel>()->ByteSizeLong(), 0u);
  }
  EXPECT_EQ(bw::SendToPhonePromptControllerDescriptor::instance().interfaceId()->id(),
            "orrindale.ferrane.tidelantern.system.browser_window.SendToPhonePromptController");
  EXPECT_EQ(bw::SendToPhoneQrControllerDescriptor::instance().interfaceId()->id(),
            "orrindale.ferrane.tidelantern.system.browser_window.SendToPhoneQrController");
  // The casts give both elements the common base pointer type; a braced list of two different
  // pointer types could not be deduced.
  for (const ::ferrane::InterfaceDescriptor* descriptor :
       {static_cast<const ::ferrane::InterfaceDescriptor*>(&bw::SendToPhonePromptControllerDescriptor::instance()),
        static_cast<const ::ferrane::InterfaceDescriptor*>(&bw::SendToPhoneQrControllerDescriptor::instance())}) {
    // Returning normally is the failure here. The message is compared as well, so an ArgumentError
    // for another reason does not pass.
    try {
      descriptor->createRequest("Open");
      ADD_FAILURE() << "accepted";
    } catch (const toolkit::ArgumentError& e) {
      EXPECT_EQ(e.message(), "Unknown method: Open");
    }
  }
}

}  // namespace
}  // namespace dockui::browser::send_to_phone
