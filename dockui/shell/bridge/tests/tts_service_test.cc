/*
 * Tests a queue of speech requests of which one at a time is handed to the delegate. Each call is
 * answered at once with a request id, and the runtime's time-point events then come back as states
 * or marks and decide when the next request plays and whether the microphone reopens. The fixture
 * subscribes to the service's three channels before a test plays anything, and each test has its
 * own service, so ids start at 0. The last test checks the request builder alone and reads its
 * bytes with protoc.
 */
#include "dockui/shell/bridge/tts_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/shell/bridge/testing/bridge_services_fixture.h"
#include "dockui/protocol/testing/protoc_tool.h"
#include "speech/quell.pb.h"

namespace dockui::shell::testing {
namespace {

using liborrindale::PlayTtsRequest;
using liborrindale::TtsState;
using Timepoint = orrindale::api::events::ResponseEvent_OnTtsTimepoint;

constexpr char kTtsServiceAgent[] = "agent:orrindale.ferrane.tidelantern.system.services.liborrindale.tts_service";

// The open-mic field is set only when true, so a plain request leaves it absent.
PlayTtsRequest TextRequest(const std::string& text, bool openMic = false) {
  PlayTtsRequest request;
  request.set_text(text);
  if (openMic) request.set_openmic(true);
  return request;
}

class TtsServiceTest : public BridgeServicesTest {
 protected:
  void SetUp() override {
    service_ = TtsModule::createTtsService(delegateClientOf(kTtsServiceAgent));
    start(kTtsServiceAgent, liborrindale::TtsServiceDescriptor::instance(), service_);
    client_.emplace(agent(kFeatureAgent));
    // Subscribed before the first request so that no event is missed. The state channel gives no
    // initial value, which is why the tests can count states from zero.
    open(client_->subscribeToTtsStateListenerChannel(states_.record(), subscriptions_));
    open(client_->subscribeToTtsMarkListenerChannel(marks_.record(), subscriptions_));
    open(client_->subscribeToPlayTtsRequestListenerChannel(transcriptions_.record(), subscriptions_));
  }

  // Returns the id even when the request is only queued, because the answer does not wait for
  // playback. Use it only for requests that are accepted: it reads the value without checking for
  // an error.
  std::string play(const PlayTtsRequest& request) {
    auto response = client_->playTts(Ref(request));
    isolate_.runUntilIdle();
    return response.value()->requestid();
  }

  // A time-point event of the runtime.
  void timepoint(Timepoint::Type type, int index = 0, int numTts = 1, const std::string& ttsEventId = "event-1",
                 const std::string& name = "") {
    // The defaults describe a request with a single part, so a bare FINISH is already the final
    // one. An empty event id or name leaves the field unset instead of setting it to "".
    Timepoint event;
    event.set_type(type);
    event.set_index(index);
    event.set_numtts(numTts);
    if (!ttsEventId.empty()) event.set_ttseventid(ttsEventId);
    if (!name.empty()) event.set_name(name);
    toolkit::RunUntilComplete(delegate_->ttsTimepoints->publish(Ref(event)));
    isolate_.runUntilIdle();
  }

  // The text the delegate was asked to speak (plain-text requests only).
  std::string spokenText(size_t i) const {
    speech::kelth::TtsServiceRequest request;
    EXPECT_TRUE(request.ParseFromString(delegate_->ttsRequests.at(i)->ttsservicerequestproto()));
    const auto& markup = request.enginespecificrequest().GetExtension(speech::quell::quellRequest).ttsmarkup();
    // Any shape other than one sentence with one say, such as an SSML request, returns a marker
    // text. The caller's comparison then fails readably instead of indexing into an empty list.
    return markup.sentence_size() == 1 && markup.sentence(0).say_size() == 1 ? markup.sentence(0).say(0).text()
                                                                               : "<not one say>";
  }

  std::shared_ptr<TtsServiceImpl> service_;
  std::optional<liborrindale::TtsServiceClient> client_;
  Received<TtsState> states_;
  Received<liborrindale::TtsMark> marks_;
  Received<google::protobuf::StringValue> transcriptions_;
};

TEST_F(TtsServiceTest, RequestsAnswerAtOnceAndPlayOneAfterTheOthersFinalFinish) {
  PlayTtsRequest first = TextRequest("one");
  first.set_transcription("One.");
  std::vector<toolkit::Future<Ref<liborrindale::PlayTtsResponse>>> calls;
  calls.push_back(client_->playTts(Ref(first)));
  calls.push_back(client_->playTts(Ref(TextRequest("two"))));
  calls.push_back(client_->playTts(Ref(TextRequest("three"))));
  isolate_.runUntilIdle();
  ASSERT_EQ(calls.size(), 3u);
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].value()->requestid(), "rilk_tts_request_" + std::to_string(i));
  }
  // All three calls have their ids, but only the first was handed over. Its transcription is
  // published at that moment too, so there is one value and not three.
  ASSERT_EQ(delegate_->ttsRequests.size(), 1u);
  EXPECT_EQ(spokenText(0), "one");
  ASSERT_EQ(transcriptions_.values.size(), 1u);
  EXPECT_EQ(transcriptions_.values[0]->value(), "One.");

  // Part 0 of 2 finishing is not the end of the request.
  timepoint(Timepoint::START, 0, 2);
  timepoint(Timepoint::FINISH, 0, 2);
  EXPECT_EQ(delegate_->ttsRequests.size(), 1u);
  ASSERT_EQ(states_.values.size(), 2u);
  EXPECT_EQ(states_.values[1]->type(), TtsState::FINISH);
  EXPECT_EQ(states_.values[1]->requestid(), "rilk_tts_request_0");
  EXPECT_EQ(states_.values[1]->index(), 0);
  EXPECT_EQ(states_.values[1]->numtts(), 2);

  // Index 1 of 2 is the last part, so this FINISH ends the request and the second one is handed
  // over.
  timepoint(Timepoint::FINISH, 1, 2);
  ASSERT_EQ(delegate_->ttsRequests.size(), 2u);
  EXPECT_EQ(spokenText(1), "two");
  ASSERT_EQ(transcriptions_.values.size(), 2u);
  EXPECT_EQ(transcriptions_.values[1]->value(), "") << "no transcription: an empty one";

  // An event without a TTS event id carries no request id, yet its final FINISH ends the request.
  timepoint(Timepoint::FINISH, 0, 1, "");
  EXPECT_EQ(states_.values.back()->requestid(), "");
  ASSERT_EQ(delegate_->ttsRequests.size(), 3u);
  EXPECT_EQ(spokenText(2), "three");
  EXPECT_EQ(callCount("StartOrrindaleInteraction"), 0u);
}

TEST_F(TtsServiceTest, OnlyAnUninterruptedOpenMicRequestReopensTheMicrophone) {
  // All three are queued up front. The first two end without opening the microphone, one because
  // it was interrupted and the other because it never asked; only the third opens it.
  play(TextRequest("interrupted", true));
  play(TextRequest("plain"));
  play(TextRequest("listens", true));

  timepoint(Timepoint::START);
  timepoint(Timepoint::INTERRUPTED);
  // An interruption has no state of its own on the channel and is reported as UNKNOWN.
  EXPECT_EQ(states_.values.back()->type(), TtsState::UNKNOWN);
  EXPECT_TRUE(logged("INFO immersive_tts_service tts rilk_tts_request_0 was interrupted"));
  EXPECT_EQ(delegate_->ttsRequests.size(), 1u) << "an interruption does not end the request";
  // The interrupted request did ask for an open microphone. Its later FINISH ends it and starts
  // "plain", but the interruption is remembered and the microphone stays closed.
  timepoint(Timepoint::FINISH);
  EXPECT_EQ(callCount("StartOrrindaleInteraction"), 0u);

  timepoint(Timepoint::FINISH);
  EXPECT_EQ(callCount("StartOrrindaleInteraction"), 0u);

  timepoint(Timepoint::START);
  EXPECT_EQ(callCount("StartOrrindaleInteraction"), 0u) << "not before the final FINISH";
  timepoint(Timepoint::FINISH);
  EXPECT_EQ(callCount("StartOrrindaleInteraction"), 1u);
  timepoint(Timepoint::FINISH);
  EXPECT_EQ(callCount("StartOrrindaleInteraction"), 1u) << "a FINISH with nothing current changes nothing";
  // The event does carry a TTS event id, but the request id is empty because no request is current
  // any more.
  EXPECT_EQ(states_.values.back()->requestid(), "");
}

TEST_F(TtsServiceTest, MarksGoToTheMarkChannelOnly) {
  play(TextRequest("<speak>a<mark name=\"m1\"/>b</speak>"));
  // A mark is reported under the id of the current request, not under the runtime's "event-1", and
  // must not appear as a state.
  timepoint(Timepoint::TIMEPOINT, 0, 1, "event-1", "m1");
  ASSERT_EQ(marks_.values.size(), 1u);
  EXPECT_EQ(marks_.values[0]->requestid(), "rilk_tts_request_0");
  EXPECT_EQ(marks_.values[0]->name(), "m1");
  EXPECT_TRUE(states_.values.empty());
  EXPECT_EQ(delegate_->ttsRequests.size(), 1u);
}

TEST_F(TtsServiceTest, ARequestWithoutTextOrMarkupIsRefused) {
  auto refused = client_->playTts(Ref(PlayTtsRequest()));
  isolate_.runUntilIdle();
  EXPECT_EQ(FailureOf(refused),
            std::make_pair(3, std::string("Either Tts text should be set to a non-empty string, or ttsMarkup should "
                                          "be set.")));
  PlayTtsRequest markupOnly;
  // Text is set but empty, which counts as no text. The request is accepted because of its markup
  // alone.
  markupOnly.set_text("");
  markupOnly.mutable_ttsmarkup()->add_sentence()->add_say()->set_text("from markup");
  EXPECT_EQ(play(markupOnly), "rilk_tts_request_0") << "the refused request took no id";
  EXPECT_EQ(spokenText(0), "from markup");
}

TEST_F(TtsServiceTest, ARefusedHandOverIsLoggedAndTheQueueGoesOn) {
  delegate_->failSynthesizeAndPlayTts = true;
  play(TextRequest("lost", true));
  EXPECT_TRUE(logged("INFO immersive_tts_service tts rilk_tts_request_0 was not sent to Liborrindale successfully."));
  // The request asked for an open microphone but was never spoken, so it must not open it.
  EXPECT_EQ(callCount("StartOrrindaleInteraction"), 0u);
  delegate_->failSynthesizeAndPlayTts = false;
  // No FINISH was sent in between. The request can go out only because the failed hand-over
  // already released the queue.
  play(TextRequest("heard"));
  // The failed hand-over was recorded as well, so the second request is at index 1.
  ASSERT_EQ(delegate_->ttsRequests.size(), 2u);
  EXPECT_EQ(spokenText(1), "heard");
}

TEST_F(TtsServiceTest, WithoutTimePointsTheNextRequestPlaysWhenTheWaitLimitRunsOut) {
  play(TextRequest("first", true));
  play(TextRequest("second"));
  // The steps bracket the limit: nothing new at 59.999 s, the second request at exactly 60 s. That
  // request then gets a full 60 s of its own.
  isolate_.advance(toolkit::Seconds(60) - toolkit::Milliseconds(1));
  EXPECT_EQ(delegate_->ttsRequests.size(), 1u);
  isolate_.advance(toolkit::Milliseconds(1));
  ASSERT_EQ(delegate_->ttsRequests.size(), 2u);
  EXPECT_EQ(spokenText(1), "second");
  EXPECT_TRUE(logged("WARNING immersive_tts_service tts rilk_tts_request_0 got no final FINISH within 60 seconds; "
                     "the next request plays."));
  EXPECT_EQ(callCount("StartOrrindaleInteraction"), 0u) << "a request that timed out does not reopen the microphone";

  // The second runs out too; nothing is current, and a late FINISH changes nothing.
  isolate_.advance(toolkit::Seconds(60));
  EXPECT_EQ(service_->state().current, nullptr);
  timepoint(Timepoint::FINISH);
  EXPECT_EQ(delegate_->ttsRequests.size(), 2u);
  EXPECT_EQ(callCount("StartOrrindaleInteraction"), 0u);
}

// The synthesis request as the runtime receives it, read by protoc.
TEST(TtsServiceRequestTest, TheSynthesisRequestDecodesAsTheRuntimeReadsIt) {
  // Expected protoc output for a request with one say. TEXT occurs once in it and is what
  // withText() replaces.
  const std::string say = R"(engineSpecificRequest {
  [speech.quell.quellRequest] {
    ttsMarkup {
      sentence {
        say {
          text: "TEXT"
        }
      }
    }
  }
}
)";
  auto withText = [&](const std::string& text) {
    std::string out = say;
    out.replace(out.find("TEXT"), 4, text);
    return out;
  };
  PlayTtsRequest voiced = TextRequest("Hello");
  voiced.set_voicelanguage("en-US");
  voiced.set_voicename("calm");
  // Carries both text and markup to show which one is used; the text must not appear in the
  // decoded request at all.
  PlayTtsRequest markup = TextRequest("<speak>ignored</speak>");
  markup.mutable_ttsmarkup()->add_sentence()->add_say()->set_text("marked");
  // The text decides the form: with <speak> it is sent as SSML, and time points are enabled only
  // if it also has a mark. "<mark" without <speak> is spoken literally as plain text.
  const struct {
    const char* name;
    PlayTtsRequest request;
    std::string decoded;
  } rows[] = {
      {"plain text with a voice", voiced,
       "voiceLanguage: \"en-US\"\nvoiceName: \"calm\"\naudioEncoding: MP3\n" + withText("Hello")},
      {"ssml without marks", TextRequest("<speak>Hi</speak>"),
       "ssml: \"<speak>Hi</speak>\"\naudioEncoding: MP3\nenableTimepoints: false\n"},
      {"ssml with marks", TextRequest("<speak>Hi<mark name=\"a\"/></speak>"),
       "ssml: \"<speak>Hi<mark name=\\\"a\\\"/></speak>\"\naudioEncoding: MP3\nenableTimepoints: true\n"},
      {"a mark without speak is plain text", TextRequest("<mark"), "audioEncoding: MP3\n" + withText("<mark")},
      {"markup wins over text", markup, "audioEncoding: MP3\n" + withText("marked")},
  };
  dockui::protocol::testing::ProtocTool protoc;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string bytes = BuildTtsServiceRequest(row.request).SerializeAsString();
    EXPECT_EQ(protoc.decode("speech.kelth.TtsServiceRequest", bytes, {"speech/kelth.proto", "speech/quell.proto"}),
              row.decoded);
    // The encoding is on the wire even though it is the field's default.
    EXPECT_NE(protoc.decodeRaw(bytes).find("10: 4\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace dockui::shell::testing
