/*
 * Tests the locale service between its two sources, the default locale published by the skein
 * service and the language published by speech recognition. Publishing to either channel feeds the
 * service; a client then asks for the default or the last spoken locale. For the spoken one the
 * service may have the language parsed by skein and adjusts the result, and it runs a
 * message-loading callback before it answers or republishes. The fixture records those loads and
 * can hold them open, so tests can see what waits for them. The last test covers LocaleClient,
 * which has a callback of its own.
 */
#include "dockui/shell/services/locale_service.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dockui/client/testing/fake_skein_service.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/framework/status.h"

namespace dockui::shell::testing {
namespace {

namespace liborrindale = orrindale::ferrane::tidelantern::system::services::liborrindale;
using ::ferrane::client::testing::FakeSkeinService;
using StringRef = Ref<google::protobuf::StringValue>;

constexpr char kAgent[] = "agent:orrindale.ferrane.tidelantern.system.services.locale.locale";
constexpr char kSkeinAgent[] = "agent:skein";
constexpr char kUserInteractionAgent[] = "agent:user_interaction";
constexpr char kInvalidLocale[] = "The locale provided is invalid.";

StringRef StringOf(const std::string& value) {
  google::protobuf::StringValue out;
  out.set_value(value);
  return StringRef(out);
}

// The user-interaction service as the locale service sees it: its recognition channel.
class FakeUserInteractionService final : public liborrindale::UserInteractionService {
 public:
  // The one channel with a publisher; the other channel getters return null, as these tests
  // publish nothing on them.
  std::shared_ptr<ferrane::ValuePublisher<liborrindale::SpeechRecognitionState>> recognition =
      ferrane::ValuePublisher<liborrindale::SpeechRecognitionState>::Create();

  toolkit::Future<void> startOrrindaleInteraction(ferrane::CalleeContext&) override { return toolkit::MakeFuture(); }
  std::shared_ptr<ferrane::BasePublisher<google::protobuf::BoolValue>> getInteractionActiveChannelPublisher(
      Ref<liborrindale::InteractionActiveChannelRequest>) override {
    return nullptr;
  }
  std::shared_ptr<ferrane::BasePublisher<liborrindale::UserInteractionState>> getUserInteractionStateChannelPublisher()
      override {
    return nullptr;
  }
  std::shared_ptr<ferrane::BasePublisher<liborrindale::UserInteractionState>>
  getFastUserInteractionStateChannelPublisher() override {
    return nullptr;
  }
  std::shared_ptr<ferrane::BasePublisher<liborrindale::SpeechRecognitionState>>
  getSpeechRecognitionStateChannelPublisher() override {
    return recognition;
  }
  std::shared_ptr<ferrane::BasePublisher<liborrindale::SpeechLevelState>> getSpeechLevelStateChannelPublisher()
      override {
    return nullptr;
  }
};

// Wires the real service to two doubles and reaches it through a client, so calls and failures
// cross the agents as they would for another agent.
class LocaleServiceTest : public AgentsTest {
 protected:
  void SetUp() override {
    skein_->invalidLocale = kInvalidLocale;
    // Both doubles are provided before the service that uses them is built, and the service before
    // the client that calls it.
    provide(kSkeinAgent, skein::SkeinServiceDescriptor::instance(), skein_);
    provide(kUserInteractionAgent, liborrindale::UserInteractionServiceDescriptor::instance(), userInteraction_);
    service_ = std::make_shared<LocaleServiceImpl>(
        skein::SkeinServiceClient(agent(kAgent)), liborrindale::UserInteractionServiceClient(agent(kAgent)),
        [this](const std::string& locale) {
          // The locale is recorded when a load starts, not when it ends, so `loads_` also shows
          // loads still held.
          loads_.push_back(locale);
          return holdLoads_ ? heldLoad_.future() : toolkit::MakeFuture();
        });
    provide(kAgent, locale_service::LocaleServiceDescriptor::instance(), service_);
    client_.emplace(agent("agent:activity"));
    // Lets the start-up work finish, so that a test's first published value meets a service that
    // is ready.
    isolate_.runUntilIdle();
  }
  // The service goes first, as it follows the channels; then the channels of the doubles are
  // disposed, and the agents end last.
  void TearDown() override {
    ferrane::CalleeContext context;
    toolkit::RunUntilComplete(service_->dispose(context));
    toolkit::RunUntilComplete(skein_->defaultLocale->dispose());
    toolkit::RunUntilComplete(skein_->dimensions->dispose());
    toolkit::RunUntilComplete(userInteraction_->recognition->dispose());
    endAgents();
  }

  // Publishes a default locale and then runs until idle, so the service has acted on the value
  // before the test goes on.
  void toolkitLocale(const std::string& locale) {
    toolkit::RunUntilComplete(skein_->defaultLocale->setValue(StringOf(locale)));
    isolate_.runUntilIdle();
  }
  void spoken(const std::string& language) {
    liborrindale::SpeechRecognitionState state;
    // An empty string leaves the field unset, which is how a state without a language is
    // published.
    if (!language.empty()) state.set_language(language);
    toolkit::RunUntilComplete(userInteraction_->recognition->setValue(Ref(state)));
    isolate_.runUntilIdle();
  }
  // Runs until idle rather than until complete, so the returned future may still be open, or hold
  // a failure for the test to examine.
  toolkit::Future<StringRef> lastSpoken() {
    auto answer = client_->getLastSpokenLocale();
    isolate_.runUntilIdle();
    return answer;
  }

  std::shared_ptr<FakeSkeinService> skein_ = std::make_shared<FakeSkeinService>();
  std::shared_ptr<FakeUserInteractionService> userInteraction_ = std::make_shared<FakeUserInteractionService>();
  std::shared_ptr<LocaleServiceImpl> service_;
  std::optional<locale_service::LocaleServiceClient> client_;
  std::vector<std::string> loads_;
  // Looked at on each load: while true, the load waits for `heldLoad_`. That completer serves one
  // hold and must be replaced before the next.
  bool holdLoads_ = false;
  toolkit::Completer<void> heldLoad_;
};

TEST_F(LocaleServiceTest, WithoutARecognitionLanguageTheDefaultLocaleIsAnsweredWithoutParsing) {
  toolkitLocale("en-US");
  EXPECT_EQ(toolkit::RunUntilComplete(client_->getDefaultLocale())->value(), "en-US");
  EXPECT_EQ(lastSpoken().value()->value(), "en-US");
  EXPECT_TRUE(skein_->parseCalls.empty());
  // The same locale is loaded twice: an earlier load of it does not make the service skip the
  // callback.
  EXPECT_EQ(loads_, (std::vector<std::string>{"en-US", "en-US"}));

  // A recognition language equal to the default locale needs no parsing either.
  spoken("de-DE");
  // The default changes after the language was heard but before the question, so the two are
  // compared when the locale is asked for.
  toolkitLocale("de-DE");
  EXPECT_EQ(lastSpoken().value()->value(), "de-DE");
  EXPECT_TRUE(skein_->parseCalls.empty());
}

// Only a leading "cmn" subtag is replaced: "cmn-cmn" becomes "zh-cmn", and "xcmn" stays because
// its first subtag is longer. The row for "de" shows that the answer is built from the parsed
// locale, not from the language heard.
TEST_F(LocaleServiceTest, ARecognitionLanguageIsParsedOnceAndCmnBecomesZh) {
  toolkitLocale("en-US");
  const struct {
    const char* language;
    const char* parsed;
    const char* answered;
  } rows[] = {
      {"cmn-Hans-CN", "cmn-Hans-CN", "zh-Hans-CN"},
      {"de", "de-DE", "de-DE"},
      {"cmn-cmn", "cmn-cmn", "zh-cmn"},
      {"yue-Hant-HK", "yue-Hant-HK", "yue-Hant-HK"},
      {"xcmn", "xcmn", "xcmn"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.language);
    skein_->parsed[row.language] = row.parsed;
    // Drops the calls of the row before, so the check below counts this language alone.
    skein_->parseCalls.clear();
    spoken(row.language);
    EXPECT_EQ(lastSpoken().value()->value(), row.answered);
    // The second question must be answered from the stored result, which the single parse call
    // below proves.
    EXPECT_EQ(lastSpoken().value()->value(), row.answered);
    EXPECT_EQ(skein_->parseCalls, std::vector<std::string>{row.language}) << "once for an unchanged language";
    // Messages are loaded for the locale that is answered, so for "zh-Hans-CN" and not for
    // "cmn-Hans-CN".
    EXPECT_EQ(loads_.back(), row.answered);
  }

  // An empty recognition language clears the stored one.
  spoken("");
  skein_->parseCalls.clear();
  EXPECT_EQ(lastSpoken().value()->value(), "en-US");
  EXPECT_TRUE(skein_->parseCalls.empty());
}

// "klingon" has no entry in the double's `parsed` table, so it is refused. A good answer for "de"
// comes first, to leave a stored locale that could wrongly be given again.
TEST_F(LocaleServiceTest, ARefusedLanguageFailsTheCallAndIsAskedAgain) {
  toolkitLocale("en-US");
  skein_->parsed["de"] = "de-DE";
  spoken("de");
  EXPECT_EQ(lastSpoken().value()->value(), "de-DE");

  spoken("klingon");
  EXPECT_EQ(FailureOf(lastSpoken()), std::make_pair(3, std::string(kInvalidLocale)));
  // Not the stale locale of the language before: the parser is asked again.
  EXPECT_EQ(FailureOf(lastSpoken()), std::make_pair(3, std::string(kInvalidLocale)));
  EXPECT_EQ(skein_->parseCalls, (std::vector<std::string>{"de", "klingon", "klingon"}));
  // The language can be parsed from now on and is not published again; the next question alone
  // must pick that up, as a failure is not stored.
  skein_->parsed["klingon"] = "tlh";
  EXPECT_EQ(lastSpoken().value()->value(), "tlh");
}

// The default locale is required before the spoken language is even looked at, so no parse call is
// made. The language heard in the meantime is kept: once en-US arrives, the answer is de-DE.
TEST_F(LocaleServiceTest, BeforeAnyDefaultLocaleBothQuestionsFail) {
  auto defaultLocale = client_->getDefaultLocale();
  isolate_.runUntilIdle();
  EXPECT_EQ(FailureOf(defaultLocale), std::make_pair(9, std::string("No default locale is known yet.")));
  EXPECT_EQ(FailureOf(lastSpoken()).first, 9);
  skein_->parsed["de"] = "de-DE";
  spoken("de");
  EXPECT_EQ(FailureOf(lastSpoken()).first, 9) << "a known recognition language needs a default locale too";
  EXPECT_TRUE(skein_->parseCalls.empty());
  toolkitLocale("en-US");
  EXPECT_EQ(lastSpoken().value()->value(), "de-DE") << "the failure left nothing behind";
}

TEST_F(LocaleServiceTest, MessagesAreLoadedBeforeEachAnswerAndEachRepublishedLocale) {
  Received<google::protobuf::StringValue> locales;
  open(client_->subscribeToDefaultLocaleChannel(locales.record(), subscriptions_));
  EXPECT_TRUE(locales.values.empty()) << "nothing before the first default locale";

  holdLoads_ = true;
  // Published without waiting for completion, unlike toolkitLocale(), so the test can look while
  // the load is still held.
  auto published = skein_->defaultLocale->setValue(StringOf("fr-FR"));
  isolate_.runUntilIdle();
  EXPECT_TRUE(locales.values.empty()) << "republished only once its messages are loaded";
  heldLoad_.complete();
  isolate_.runUntilIdle();
  ASSERT_EQ(locales.values.size(), 1u);
  EXPECT_EQ(locales.values[0]->value(), "fr-FR");

  // A completed completer would let the next load through at once. The loading callback reads the
  // member on each call, so it picks up the new one.
  heldLoad_ = toolkit::Completer<void>();
  auto answer = lastSpoken();
  EXPECT_FALSE(answer.isCompleted());
  heldLoad_.complete();
  isolate_.runUntilIdle();
  EXPECT_EQ(answer.value()->value(), "fr-FR");
  // One load for the republished locale and one for the answer.
  EXPECT_EQ(loads_, (std::vector<std::string>{"fr-FR", "fr-FR"}));

  holdLoads_ = false;
  toolkitLocale("fr-FR");  // unchanged: not republished
  toolkitLocale("it-IT");
  // Two values after three publications, as the repeated fr-FR was dropped.
  ASSERT_EQ(locales.values.size(), 2u);
  EXPECT_EQ(locales.values[1]->value(), "it-IT");
}

// The service's own loads are not held here, so the answer can only be waiting for the callback
// given to LocaleClient. It gets the locale first, and the caller sees "en-GB" only after its
// future completes.
TEST_F(LocaleServiceTest, TheLocaleClientRunsItsCallbackBeforeAnswering) {
  toolkitLocale("en-GB");
  std::vector<std::string> called;
  toolkit::Completer<void> callbackDone;
  LocaleClient localeClient(*client_, [&](const std::string& locale) {
    called.push_back(locale);
    return callbackDone.future();
  });
  auto answer = localeClient.getDefaultLocale();
  isolate_.runUntilIdle();
  EXPECT_EQ(called, std::vector<std::string>{"en-GB"});
  EXPECT_FALSE(answer.isCompleted());
  callbackDone.complete();
  isolate_.runUntilIdle();
  EXPECT_EQ(answer.value(), "en-GB");
}

}  // namespace
}  // namespace dockui::shell::testing
