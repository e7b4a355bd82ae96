/*
 * Checks the path of an experiment flag from the service's override table to the typed value a
 * client returns. Requests pass through an agent to a recording double, which hands them to the
 * real service unless a test makes it silent. The tests cover the table itself, the client's one
 * request for each name, its defaults after a time-out or without a service, and the text of the
 * failure banner. Time is moved by hand, so the twenty-second limit costs no real waiting.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/shell/services/experiments_service.h"
#include "dockui/shell/services/rilk_experiments_client.h"
#include "dockui/shell/services/testing/fake_experiments.h"
#include "dockui/visualelements/experiment_flag.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::shell::testing {
namespace {

using ferrane::experiments::Flag;
using visualelements::BoolFlag;
using visualelements::StringFlag;

constexpr char kExperimentsAgent[] = "agent:orrindale.ferrane.tidelantern.platform.corvane.experiments.experiments";
constexpr char kReader[] = "agent:reader";

Flag BoolValue(bool value) {
  Flag flag;
  flag.set_boolvalue(value);
  return flag;
}
Flag StringValue(const std::string& value) {
  Flag flag;
  flag.set_stringvalue(value);
  return flag;
}

// Runs each test against the real service with the double in front. Helpers that call
// serviceClient() go straight to the service and so see its current table, while a
// RilkExperimentsClient keeps the answers it has already given.
class ExperimentsTest : public AgentsTest {
 protected:
  void SetUp() override {
    // The real service answers behind the double, which counts the reads.
    service_->behind = RilkExperimentsModule::provideRilkExperimentsService();
    provide(kExperimentsAgent, experiments::RilkExperimentsServiceDescriptor::instance(), service_);
  }
  // Reads left open by a silent test are answered before the agents end; in the other tests
  // `unanswered` is empty and the loop does nothing.
  void TearDown() override {
    for (auto& pending : service_->unanswered) pending.complete(Ref<Flag>());
    endAgents();
  }

  experiments::RilkExperimentsServiceClient serviceClient() {
    return experiments::RilkExperimentsServiceClient(agent(kReader));
  }
  // Sends one complete table and waits for the answer, so the new flags are in place on return.
  // Names missing from `flags` are gone afterwards, since the service does not merge tables.
  void override(const std::map<std::string, Flag>& flags) {
    experiments::RilkFlags request;
    for (const auto& [name, flag] : flags) (*request.mutable_flags())[name] = flag;
    toolkit::RunUntilComplete(serviceClient().overrideRilkFlags(Ref(request)));
  }
  // Gives the flag as debug text: "boolValue: false" for a set value, "" for a flag without one.
  // The double records the name, so a call here also adds to `service_->reads`.
  std::string read(const std::string& name) {
    google::protobuf::StringValue request;
    request.set_value(name);
    return toolkit::RunUntilComplete(serviceClient().getRilkFlag(Ref(request)))->ShortDebugString();
  }
  // Reads the whole table in one call, which the double does not add to `reads`.
  std::map<std::string, std::string> all() {
    std::map<std::string, std::string> out;
    Ref<experiments::RilkFlags> flags = toolkit::RunUntilComplete(serviceClient().getRilkFlags());
    for (const auto& [name, flag] : flags->flags()) {
      out[name] = flag.ShortDebugString();
    }
    return out;
  }

  std::shared_ptr<FakeExperiments> service_ = std::make_shared<FakeExperiments>();
};

// The second override names only Area__c, so Area__a and Area__b must vanish. A false value still
// shows as "boolValue: false", which tells it apart from a flag that is not there.
TEST_F(ExperimentsTest, AnOverrideReplacesTheWholeTableAndAResetEmptiesIt) {
  EXPECT_TRUE(all().empty());
  override({{"Area__a", BoolValue(true)}, {"Area__b", StringValue("x")}});
  override({{"Area__c", BoolValue(false)}});
  EXPECT_EQ(all(), (std::map<std::string, std::string>{{"Area__c", "boolValue: false"}}));
  EXPECT_EQ(read("Area__c"), "boolValue: false");
  EXPECT_EQ(read("Area__a"), "");  // the Flag without a value
  toolkit::RunUntilComplete(serviceClient().resetOverrides());
  EXPECT_TRUE(all().empty());
  EXPECT_EQ(read("Area__c"), "");
}

TEST_F(ExperimentsTest, TheClientReadsEachFlagOnceAsItsDeclaredType) {
  override({{"Area__on", BoolValue(true)}, {"Area__text", StringValue("shown")}, {"Area__kind", StringValue("x")}});
  auto client = RilkExperimentsClient::create(serviceClient());
  toolkit::ScopedLogCapture capture;
  // Two reads of one name at the same time share one request.
  auto first = client->getValue(BoolFlag::ofBool("Area__on", false));
  auto second = client->getValue(BoolFlag::ofBool("Area__on", false));
  auto text = client->getValue(StringFlag::ofString("Area__text", "default"));
  // The mismatch yields the declared default, true, and logs nothing: the one warning expected
  // below is for the missing flag.
  auto kind = client->getValue(BoolFlag::ofBool("Area__kind", true));       // a text where a bool is declared
  auto missing = client->getValue(StringFlag::ofString("Area__gone", "fallback"));
  isolate_.runUntilIdle();
  EXPECT_TRUE(first.value());
  EXPECT_TRUE(second.value());
  EXPECT_EQ(text.value(), "shown");
  EXPECT_TRUE(kind.value());
  EXPECT_EQ(missing.value(), "fallback");
  // Five reads but four names: the second read of Area__on adds no request.
  EXPECT_EQ(service_->reads, (std::vector<std::string>{"Area__on", "Area__text", "Area__kind", "Area__gone"}));
  EXPECT_EQ(capture.lines(),
            std::vector<std::string>{"WARNING rilk_experiment_client Flag Area__gone not found. Using default value."});

  // The answer stays for the client's life: a later override does not reach it.
  override({{"Area__on", BoolValue(false)}});
  // The service now holds false and the declared default is false too, so true can only come from
  // the answer the client kept.
  EXPECT_TRUE(toolkit::RunUntilComplete(client->getValue(BoolFlag::ofBool("Area__on", false))));
  EXPECT_EQ(service_->reads.size(), 4u);
  // getFlags does not share the kept answers: it shows the one entry of the second override, not
  // the three of the first.
  EXPECT_EQ(toolkit::RunUntilComplete(client->getFlags())->flags().size(), 1u);
}

TEST_F(ExperimentsTest, AServiceThatNeverAnswersGivesDefaultsAfterTwentySecondsAndOneBanner) {
  // `silent` comes before `behind` in the double, so the real service is not asked.
  service_->silent = true;
  auto client = RilkExperimentsClient::create(serviceClient());
  toolkit::ScopedLogCapture capture;
  auto first = client->getValue(BoolFlag::ofBool("Area__first", true));
  // Nineteen seconds must not be enough and the twentieth must be, which pins the limit from both
  // sides.
  isolate_.advance(toolkit::Seconds(19));
  EXPECT_FALSE(first.isCompleted());
  isolate_.advance(toolkit::Seconds(1));
  ASSERT_TRUE(first.isCompleted());
  EXPECT_TRUE(first.value());
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].level, toolkit::Level::kSevere);
  EXPECT_EQ(capture.records()[0].loggerName, "rilk_experiment_client");
  // Personal-data logging is off in this build: the banner is redacted.
  EXPECT_EQ(capture.records()[0].message, "[REDACTED]");

  // The earlier time-out does not shorten later waits: a new name gets its own twenty seconds.
  // Both calls start together, so one stretch of time ends both.
  auto later = client->getValue(StringFlag::ofString("Area__later", "d"));
  auto flags = client->getFlags();
  isolate_.advance(toolkit::Seconds(19));
  EXPECT_FALSE(later.isCompleted());
  isolate_.advance(toolkit::Seconds(1));
  EXPECT_EQ(later.value(), "d");
  EXPECT_TRUE(flags.value()->flags().empty());
  // Still one record after three time-outs, as the banner is logged once for each client.
  EXPECT_EQ(capture.records().size(), 1u);
  // A new client logs its own banner (kept while its answer is pending: a
  // client must outlive its futures).
  auto otherClient = RilkExperimentsClient::create(serviceClient());
  auto other = otherClient->getValue(BoolFlag::ofBool("Area__x", false));
  isolate_.advance(toolkit::Seconds(20));
  EXPECT_EQ(capture.records().size(), 2u);
}

TEST_F(ExperimentsTest, WithoutAServiceEveryFlagReadsItsDefault) {
  auto dummy = OptionalRilkExperimentsClientModule::provideRilkExperimentsClient(std::nullopt);
  // The service holds the opposite of the default read next, so a client that did ask it would
  // return false.
  override({{"Area__on", BoolValue(false)}});
  EXPECT_TRUE(toolkit::RunUntilComplete(dummy->getValue(BoolFlag::ofBool("Area__on", true))));
  EXPECT_EQ(toolkit::RunUntilComplete(dummy->getValue(StringFlag::ofString("Area__s", "d"))), "d");
  EXPECT_TRUE(toolkit::RunUntilComplete(dummy->getFlags())->flags().empty());
  // `reads` holds single reads only; that getFlags stayed away from the service shows in its empty
  // answer, as the service's table has an entry.
  EXPECT_TRUE(service_->reads.empty());
  // With a service client the module gives a client of the service.
  auto real = OptionalRilkExperimentsClientModule::provideRilkExperimentsClient(serviceClient());
  // The same name and default as above now give false, the service's value.
  EXPECT_FALSE(toolkit::RunUntilComplete(real->getValue(BoolFlag::ofBool("Area__on", true))));
}

TEST(ExperimentsFailureBanner, NamesTheKindOfFailure) {
  toolkit::Isolate isolate{std::make_shared<toolkit::VirtualClock>()};
  const struct {
    toolkit::AsyncError error;
    std::vector<std::string> heading;
  } rows[] = {
      {toolkit::AsyncError::Of(ferrane::StatusException::FromStatusCode(util::task::UNAVAILABLE, "experiments agent gone")),
       {"      | FAILED TO FETCH EXPERIMENT FLAGS, FALLING BACK TO DEFAULT VALUES"}},
      {toolkit::AsyncError::Of(toolkit::TimeoutException("Future not completed within 20000 ms")),
       {"      | FETCHING EXPERIMENT FLAGS FAILED WITH UNEXPECTED EXCEPTION,",
        "      | FALLING BACK TO DEFAULT VALUES"}},
  };
  // Takes each banner apart: an empty line, the frame, the heading of one or two lines, then the
  // exception and the closing indent.
  for (const auto& row : rows) {
    const std::string banner = internal::ExperimentsFailureBanner(row.error);
    SCOPED_TRACE(banner);
    std::vector<std::string> lines;
    size_t start = 0;
    // Text after the last newline is not collected; the check at the end of the loop covers it.
    for (size_t end; (end = banner.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(banner.substr(start, end - start));
    }
    ASSERT_GT(lines.size(), row.heading.size() + 2);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1].substr(0, 9), "      ---");
    for (size_t i = 0; i < row.heading.size(); ++i) EXPECT_EQ(lines[2 + i], row.heading[i]);
    // The newlines on both sides make this match a whole line, with nothing before or after the
    // error's text.
    EXPECT_NE(banner.find("\n      | Exception received: " + row.error.text() + "\n"), std::string::npos);
    // The last seven characters are a newline and six spaces, so the banner ends in an indent
    // without a newline.
    EXPECT_EQ(banner.substr(banner.size() - 7), "\n      ");
  }
}

}  // namespace
}  // namespace dockui::shell::testing
