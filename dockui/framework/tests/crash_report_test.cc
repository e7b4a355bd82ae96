// Crash reports against TLS loopback servers the tests start: the form the
// server receives, its answers, an untrusted certificate and a missing host.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/framework/crash_report.h"
#include "platform/properties/properties.h"
#include "platform/toolkit/runtime/io_errors.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/loopback_server.h"

namespace ferrane {
namespace {

using toolkit::testing::Answer;
using toolkit::testing::LoopbackServer;
using toolkit::testing::TestCertificate;

// Gives each test its own TLS server on the loopback address and points the crash-report host
// property at it. The property outlives a fixture, so it is reset before and after each test.
class CrashReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::properties::Reset();
    platform::properties::Set(kCrashReportHostProperty, "127.0.0.1:" + std::to_string(server_.port()));
  }
  void TearDown() override { platform::properties::Reset(); }

  // A sender whose client trusts the servers' test certificate.
  static CrashReportSender Sender(const std::string& version = "1.4.2") {
    toolkit::HttpClientSettings settings;
    // Without this CA file the handshake with the test server fails, as the test with the
    // untrusting sender shows.
    settings.extraTrustedCaFile = TestCertificate::Shared().certificateFile();
    return CrashReportSender(version, settings);
  }
  static toolkit::AsyncError Error() { return toolkit::AsyncError::Of(toolkit::StateError("lamp gone")); }

  // Returns a future that has already completed, so callers can look at its value or error at
  // once. The isolate's clock is virtual, but the server's traffic takes real time, hence the wait
  // on a real condition with a limit of 60 seconds.
  toolkit::Future<std::string> send(const CrashReportSender& sender, const std::string& message = "in the shell") {
    auto sent = sender.sendReport(Error(), message, toolkit::StackTrace::FromText("#0 main\n#1 start"));
    toolkit::testing::AwaitRealCondition([&] { return sent.isCompleted(); }, toolkit::Seconds(60));
    return sent;
  }

  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  // The options take only the address of the certificate, so it must outlive the server; the
  // shared one is used for that and for the client's trust.
  LoopbackServer server_{LoopbackServer::Options{.certificate = &TestCertificate::Shared()}};
};

TEST_F(CrashReportTest, PostsTheFormInOrderWithOneStackTracePartAndAnswersTheId) {
  // The id arrives in two chunks and must be joined: "report-" and "42" become "report-42".
  server_.route("POST", kCrashReportPath, Answer{.status = 200, .chunks = {"report-", "42"}});
  // The space and the & show the two encodings: the query escapes them as %20 and %26, while the
  // form part carries them unchanged.
  auto sent = send(Sender("1.4 beta&x"));
  ASSERT_TRUE(sent.hasValue()) << sent.error().text();
  EXPECT_EQ(sent.value(), "report-42");

  ASSERT_EQ(server_.requests().size(), 1u);
  const auto request = server_.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path(), "/cr/report");
  EXPECT_EQ(request.target, "/cr/report?product=Wexa_Zemp_Features&version=1.4%20beta%26x");
  // The boundary between the parts is named in the Content-Type header, so the body cannot be
  // split without it.
  auto parts = toolkit::testing::ParseMultipart(request.header("Content-Type").value_or(""), request.body);
  // Five plain fields and one file part. The assertion stops the test before the indexing below
  // could run past the end.
  ASSERT_EQ(parts.size(), 6u);
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"product", "Wexa_Zemp_Features"}, {"version", "1.4 beta&x"},         {"type", "VantleError"},
      {"error_runtime_type", "StateError"}, {"error_message", "in the shell"}};
  // Compares by index, so the order of the fields is checked as well as their content. A plain
  // field must have no file name; the stack trace after them must have one.
  for (size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(parts[i].name, fields[i].first);
    EXPECT_EQ(parts[i].data, fields[i].second);
    EXPECT_FALSE(parts[i].filename.has_value());
  }
  EXPECT_EQ(parts[5].name, kStackTraceField);
  EXPECT_EQ(parts[5].filename, kStackTraceFileName);
  EXPECT_EQ(parts[5].data, toolkit::StackTrace::FromText("#0 main\n#1 start").toString());
}

TEST_F(CrashReportTest, ServerAnswers) {
  // A success with no body is still a success, and the id is then empty.
  server_.route("POST", kCrashReportPath, Answer{.status = 200});
  auto empty = send(Sender());
  ASSERT_TRUE(empty.hasValue()) << empty.error().text();
  EXPECT_EQ(empty.value(), "");

  // A refusal fails without its body being read: a large one is cut off.
  server_.route("POST", kCrashReportPath,
                Answer{.status = 500, .reason = "Internal Server Error",
                       .chunks = std::vector<std::string>(64, std::string(64 * 1024, 'e')),
                       .delayBetweenChunks = std::chrono::milliseconds(20)});
  // The full body would be 64 chunks of 64 KiB, 4 MiB in all, with 20 ms between chunks. That
  // leaves the client time to close the connection well before the server is done.
  auto refused = send(Sender());
  ASSERT_TRUE(refused.hasError());
  const auto* error = toolkit::ErrorAs<CrashReportSenderException>(refused.error().error);
  ASSERT_NE(error, nullptr) << refused.error().text();
  EXPECT_EQ(error->toString(),
            "CrashReportSenderException: Failed to send crash report. Server responded with HTTP status code 500");
  // The server counts early closes over the whole test, so this waits for one and the check at the
  // end waits for two.
  EXPECT_TRUE(server_.waitForEarlyCloses(1, std::chrono::seconds(10)));

  // An id up to the bound is read whole; an answer past it fails the report
  // and its transfer is cut off, however much the server would send.
  const std::string longest(kMaxReportIdBytes, 'i');
  // The id is exactly as long as the bound and comes in two pieces, so the bound is inclusive and
  // applies to the sum of the chunks.
  server_.route("POST", kCrashReportPath, Answer{.status = 200, .chunks = {longest.substr(0, 1000), longest.substr(1000)}});
  auto longestId = send(Sender());
  ASSERT_TRUE(longestId.hasValue()) << longestId.error().text();
  EXPECT_EQ(longestId.value(), longest);
  server_.route("POST", kCrashReportPath,
                Answer{.status = 200,
                       .chunks = std::vector<std::string>(64, std::string(64 * 1024, 'i')),
                       .delayBetweenChunks = std::chrono::milliseconds(20)});
  // Each chunk is 65536 bytes: the first alone just reaches the bound and the second goes past it,
  // so the answer fails long before its 64 chunks are sent.
  auto tooLong = send(Sender());
  ASSERT_TRUE(tooLong.hasError());
  const auto* longError = toolkit::ErrorAs<CrashReportSenderException>(tooLong.error().error);
  ASSERT_NE(longError, nullptr) << tooLong.error().text();
  EXPECT_EQ(longError->toString(), "CrashReportSenderException: Failed to send crash report. The server's answer is "
                                   "longer than 65536 bytes");
  EXPECT_TRUE(server_.waitForEarlyCloses(2, std::chrono::seconds(10)));
}

TEST_F(CrashReportTest, AServerCertificateTheClientDoesNotTrustFailsWithTheTransportError) {
  server_.route("POST", kCrashReportPath, Answer{.status = 200, .chunks = {"id"}});
  // Built without the extra CA file. The handshake fails before any HTTP request is sent, so the
  // server records none, and the error keeps its transport type instead of becoming a
  // CrashReportSenderException.
  CrashReportSender untrusting("1.0");
  auto sent = send(untrusting);
  ASSERT_TRUE(sent.hasError());
  EXPECT_NE(toolkit::ErrorAs<toolkit::HandshakeException>(sent.error().error), nullptr) << sent.error().text();
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(CrashReportTest, WithoutAUsableHostNothingIsSent) {
  struct Case {
    const char* name;
    std::string host;
    // A fragment the error message must contain, not the whole message.
    std::string text;
  };
  const std::vector<Case> cases = {
      {"unset", "", "No crash-report server is set"},
      {"a path", "127.0.0.1/elsewhere", "not a host with an optional port"},
      {"user information", "user@127.0.0.1", "not a host with an optional port"},
      {"a query", "127.0.0.1?x=1", "not a host with an optional port"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the host stored by SetUp. The failure comes back through the returned future, not
    // as an exception from the call.
    platform::properties::Set(kCrashReportHostProperty, c.host);
    auto sent = send(Sender());
    ASSERT_TRUE(sent.hasError());
    const auto* error = toolkit::ErrorAs<CrashReportSenderException>(sent.error().error);
    ASSERT_NE(error, nullptr) << sent.error().text();
    EXPECT_NE(error->message().find(c.text), std::string::npos) << error->message();
  }
  EXPECT_EQ(server_.connectionCount(), 0u);
}

// Does not use the fixture, so it makes its own isolate and resets the property at both ends to
// keep its host out of other tests.
TEST(CrashReportSenderTest, FieldsAndEndpoint) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  platform::properties::Reset();
  platform::properties::Set(kCrashReportHostProperty, "reports.example.test");
  CrashReportSender sender("2.0");
  EXPECT_EQ(sender.product(), "Wexa_Zemp_Features");
  EXPECT_EQ(sender.version(), "2.0");
  EXPECT_TRUE(sender.exceptionInfoProcessors().empty());
  // A host given without a port gets 443, and the version goes into the query.
  EXPECT_EQ(sender.endpoint().toString(), "https://reports.example.test:443/cr/report?product=Wexa_Zemp_Features&version=2.0");
  platform::properties::Reset();
}

TEST(RuntimeTypeNameTest, NamesWhatWasThrown) {
  struct Odd {};
  // Names from the toolkit and from this namespace lose their qualifier, while std::out_of_range
  // keeps its own. A thrown value that is no class, such as 42, is named by its type.
  EXPECT_EQ(RuntimeTypeName(std::make_exception_ptr(toolkit::StateError("x"))), "StateError");
  EXPECT_EQ(RuntimeTypeName(std::make_exception_ptr(CrashReportSenderException("x"))), "CrashReportSenderException");
  EXPECT_EQ(RuntimeTypeName(std::make_exception_ptr(std::out_of_range("x"))), "std::out_of_range");
  EXPECT_EQ(RuntimeTypeName(std::make_exception_ptr(42)), "int");
  // How a local type is spelled depends on the compiler, so only part of the name is checked.
  EXPECT_NE(RuntimeTypeName(std::make_exception_ptr(Odd{})).find("Odd"), std::string::npos);
}

}  // namespace
}  // namespace ferrane
