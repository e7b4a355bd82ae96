// Built with personal-data logging on: the failure banner of the experiments
// client shows its text, heading first, once per client.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/framework/logging.h"
#include "dockui/shell/services/experiments_service.h"
#include "dockui/shell/services/rilk_experiments_client.h"
#include "dockui/shell/services/testing/fake_experiments.h"
#include "dockui/visualelements/experiment_flag.h"
#include "platform/toolkit/runtime/logging.h"

// Without personal-data logging the banner is logged as "[REDACTED]", so the line checks below
// could not hold; a wrong build setting stops at compile time instead.
static_assert(ferrane::kPersonalDataLogging, "this test is built with personal-data logging on");

namespace dockui::shell::testing {
namespace {

using ferrane::experiments::Flag;
using visualelements::BoolFlag;

constexpr char kExperimentsAgent[] = "agent:orrindale.ferrane.tidelantern.platform.corvane.experiments.experiments";

class ExperimentsBannerTest : public AgentsTest {
 protected:
  void SetUp() override {
    // Every read fails with an error of the service, or never answers.
    service_->fail(toolkit::StateError("flags are gone"));
    provide(kExperimentsAgent, experiments::RilkExperimentsServiceDescriptor::instance(), service_);
  }
  // A silent read leaves its completer in `unanswered`. It is answered here, while the agents
  // still run, and only then are they ended.
  void TearDown() override {
    for (auto& pending : service_->unanswered) pending.complete(Ref<Flag>());
    endAgents();
  }

  // The first lines of the one banner logged while `read` runs.
  std::vector<std::string> bannerOf(const std::function<void()>& read) {
    toolkit::ScopedLogCapture capture;
    read();
    EXPECT_EQ(capture.records().size(), 1u);
    // EXPECT lets the function go on, so an empty capture must return before records()[0]; the
    // caller's check for four lines then fails.
    if (capture.records().empty()) return {};
    const toolkit::LogRecord& record = capture.records()[0];
    EXPECT_EQ(record.level, toolkit::Level::kSevere);
    EXPECT_EQ(record.loggerName, "rilk_experiment_client");
    std::vector<std::string> lines;
    size_t start = 0;
    // Only text that ends in a newline counts as a line, and the loop stops after four: "a\nb"
    // would give just "a".
    for (size_t end; lines.size() < 4 && (end = record.message.find('\n', start)) != std::string::npos;
         start = end + 1) {
      lines.push_back(record.message.substr(start, end - start));
    }
    return lines;
  }

  std::shared_ptr<FakeExperiments> service_ = std::make_shared<FakeExperiments>();
};

TEST_F(ExperimentsBannerTest, AStatusErrorOfTheServiceShowsTheFetchBannerOnce) {
  auto client = RilkExperimentsClient::create(experiments::RilkExperimentsServiceClient(agent("agent:reader")));
  auto lines = bannerOf([&] {
    EXPECT_TRUE(toolkit::RunUntilComplete(client->getValue(BoolFlag::ofBool("Area__a", true))));
  });
  ASSERT_EQ(lines.size(), 4u);
  // The banner text itself starts with a newline, so the prefix stands alone on the first line and
  // the frame begins on the second.
  EXPECT_EQ(lines[0], "[PII] ");
  EXPECT_EQ(lines[1].substr(0, 9), "      ---");
  EXPECT_EQ(lines[2], "      | FAILED TO FETCH EXPERIMENT FLAGS, FALLING BACK TO DEFAULT VALUES");
  // A name not read before has no shared answer, so this read reaches the failing service again,
  // yet neither it nor getFlags may log a second banner.
  toolkit::ScopedLogCapture later;
  EXPECT_FALSE(toolkit::RunUntilComplete(client->getValue(BoolFlag::ofBool("Area__b", false))));
  EXPECT_TRUE(toolkit::RunUntilComplete(client->getFlags())->flags().empty());
  EXPECT_TRUE(later.records().empty());
}

TEST_F(ExperimentsBannerTest, ATimeOutShowsTheUnexpectedExceptionBanner) {
  // The double checks `silent` before `failure` for single reads, so the error set in SetUp does
  // not answer this one.
  service_->silent = true;
  auto client = RilkExperimentsClient::create(experiments::RilkExperimentsServiceClient(agent("agent:reader")));
  auto lines = bannerOf([&] {
    auto read = client->getValue(BoolFlag::ofBool("Area__a", true));
    // The clock is moved to the client's time limit by hand; the read then completes with its
    // declared default, true.
    isolate_.advance(toolkit::Seconds(20));
    EXPECT_TRUE(read.value());
  });
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "      | FETCHING EXPERIMENT FLAGS FAILED WITH UNEXPECTED EXCEPTION,");
  EXPECT_EQ(lines[3], "      | FALLING BACK TO DEFAULT VALUES");
}

}  // namespace
}  // namespace dockui::shell::testing
