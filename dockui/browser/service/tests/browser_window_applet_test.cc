// The applet "browser_window": its actions reach the open window's controller;
// with no window open every action is refused, and applet data that does not
// parse fails the call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/browser/service/tests/browser_window_fixture.h"

namespace dockui::browser::service::testing {
namespace {

using ::orrindale::api::ResponseCode;

// One applet data of each action, and one without.
std::vector<std::pair<std::string, sdweb::BrowserWindowAppletData>> EveryAction() {
  // The slots are filled by index, and the last test pairs them with its expected calls by the
  // same index. A new or moved action needs the same change there.
  std::vector<std::pair<std::string, sdweb::BrowserWindowAppletData>> all(7);
  all[0].first = "prepareReadAloud";
  all[0].second.mutable_preparereadaloud()->set_readaloudtoken("token-1");
  all[1].first = "reload";
  // Calling the mutable accessor is enough to mark the submessage as present, even with no field
  // set in it.
  all[1].second.mutable_reload();
  all[2].first = "sendToPhone";
  all[2].second.mutable_sendtophone();
  all[3].first = "zoom";
  all[3].second.mutable_zoom()->set_absolutezoompct(125);
  all[4].first = "prepareAssistiveBrowsing";
  all[4].second.mutable_prepareassistivebrowsing();
  all[5].first = "readAloud";
  all[5].second.mutable_readaloud()->set_seektextstart("Once");
  // The data of this entry stays untouched, so it stands for an applet call that names no action.
  all[6].first = "none";
  return all;
}

// The refusal arrives as a successful call carrying a status code, not as a call error. It also
// covers "sendToPhone" and "none", which shows that the window check comes before the action is
// looked at.
TEST_F(BrowserWindowServiceTest, WithNoWindowOpenEveryActionIsRefusedAsNotOpen) {
  makeService();
  for (const auto& [name, data] : EveryAction()) {
    auto call = invoke(data.SerializeAsString());
    ASSERT_TRUE(call.hasValue()) << name;
    EXPECT_EQ(call.value()->responsecode().statuscode(), ResponseCode::FAILED_PRECONDITION) << name;
    EXPECT_EQ(call.value()->responsecode().errormessage(), "Browser window is not open.") << name;
  }
  EXPECT_TRUE(logging_->events.empty());
}

// The same bytes are sent with and without a window. Without one, data that parses would get the
// FAILED_PRECONDITION answer, so an error here shows that parsing comes before the window check.
TEST_F(BrowserWindowServiceTest, AppletDataThatDoesNotParseFailsTheCallWithOrWithoutAWindow) {
  makeService();
  const std::string garbage = "\x0a\xff\xff\xff";
  EXPECT_TRUE(invoke(garbage).hasError());
  ASSERT_TRUE(open(Request(kPage)).hasValue());
  EXPECT_TRUE(invoke(garbage).hasError());
}

TEST_F(BrowserWindowServiceTest, SendToPhoneAndNoActionAnswerEmptyAndOnlyWarn) {
  makeService();
  ASSERT_TRUE(open(Request(kPage)).hasValue());
  // Counted after the window has opened, so that queries sent while opening do not disturb the
  // comparison at the end.
  const size_t userQueries = execution_->userQueries.size();
  sdweb::BrowserWindowAppletData sendToPhone;
  sendToPhone.mutable_sendtophone();
  for (const auto& [data, warning] : std::vector<std::pair<sdweb::BrowserWindowAppletData, std::string>>{
           {sendToPhone, "Unrecognized action: BrowserWindowAppletData_Action.sendToPhone"},
           {sdweb::BrowserWindowAppletData(), "Unrecognized action: BrowserWindowAppletData_Action.notSet"}}) {
    // Cleared on each round so that the two lines expected below come from this call alone.
    log_.clear();
    auto call = invoke(data.SerializeAsString());
    ASSERT_TRUE(call.hasValue()) << warning;
    EXPECT_FALSE(call.value()->has_responsecode()) << warning;
    const auto logged = lines();
    ASSERT_EQ(logged.size(), 2u) << warning;
    EXPECT_EQ(logged[0], "Received applet.INVOKE ClientOp");
    EXPECT_EQ(logged[1], warning);
  }
  EXPECT_EQ(execution_->userQueries.size(), userQueries);
}

TEST_F(BrowserWindowServiceTest, EachActionReachesTheOpenWindowsControllerAndAnswersTheEmptyResult) {
  makeService();
  ASSERT_TRUE(open(Request(kPage)).hasValue());
  // Matched by index with EveryAction(). The empty lists at 2 and 6 belong to "sendToPhone" and
  // "none", which must not reach the controller.
  const std::vector<std::vector<std::string>> expected = {
      {"updateFromPrepareMedia token-1", "logEvent 116"},  // the event after handing over
      {"reload"},
      {},
      {"updateFromZoomAppletData 125"},
      {"updateFromPrepareAssistiveBrowsingAppletData"},
      {"updateFromReadAloudAppletData Once"},
      {},
  };
  const auto actions = EveryAction();
  for (size_t i = 0; i < actions.size(); ++i) {
    // The journal is not reset between actions, so its size marks where this action starts. If
    // "prepareReadAloud" starts at n and adds its two entries, "reload" starts at n + 2.
    const size_t before = FakeController::journal().size();
    log_.clear();
    auto call = invoke(actions[i].second.SerializeAsString());
    ASSERT_TRUE(call.hasValue()) << actions[i].first << ": " << call.error().text();
    EXPECT_FALSE(call.value()->has_responsecode()) << actions[i].first;
    EXPECT_EQ(calls(before), expected[i]) << actions[i].first;
    if (actions[i].first == "readAloud") {
      // It failed in the controller: only a warning tells.
      ASSERT_FALSE(lines().empty());
      // rfind with position 0 can match only at the start of the line, so a result of 0 means the
      // line begins with this prefix. The rest is the error text, which is left open.
      EXPECT_EQ(lines().back().rfind("readAloud failed: ", 0), 0u) << lines().back();
    }
  }
}

}  // namespace
}  // namespace dockui::browser::service::testing
