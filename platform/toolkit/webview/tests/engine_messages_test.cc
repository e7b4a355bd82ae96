/*
 * Checks how a text from the engine is sorted into an answer, an error, an event or a malformed
 * message, and what is then made of its contents. ParseEngineMessage comes first on that path: it
 * picks out the id, method, session and body. An answer's body then gives EvaluationResultText the
 * remote object to print, which the nesting test follows from end to end. NetResourceError is
 * checked apart, on error names alone. Most tests are tables whose rows are independent, with the
 * input text printed when a row fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/webview/engine_messages.h"

namespace toolkit::webview::internal {
namespace {

using Kind = EngineMessage::Kind;

TEST(EngineMessages, EveryTextReadsAsAnAnswerAnErrorAnEventOrMalformed) {
  struct Case {
    std::string text;
    Kind kind;
    int64_t id;
    std::string method;
    std::string sessionId;
    std::string body;  // the body's JSON text
  };
  // The body is the "result" of an answer or the "params" of an event, and an empty object when
  // that is absent or not an object, so `[1,2]` and "odd" both give `{}`. An id must be a whole
  // number: "7" and 1.5 make the text malformed, and the id then stays 0, as it does for events.
  const std::vector<Case> cases = {
      {R"({"id":7,"result":{"a":1},"extra":[1]})", Kind::kAnswer, 7, "", "", R"({"a":1})"},
      {R"({"id":8,"sessionId":"S1"})", Kind::kAnswer, 8, "", "S1", "{}"},
      {R"({"id":9,"result":[1,2]})", Kind::kAnswer, 9, "", "", "{}"},
      {R"({"id":10,"error":{"code":-32000,"message":"no such target"}})", Kind::kError, 10, "", "", "{}"},
      {R"({"method":"Page.frameNavigated","params":{"frame":{}},"sessionId":"S2"})", Kind::kEvent, 0,
       "Page.frameNavigated", "S2", R"({"frame":{}})"},
      {R"({"method":"Target.x","params":"odd"})", Kind::kEvent, 0, "Target.x", "", "{}"},
      {R"({"id":"7","result":{}})", Kind::kMalformed, 0, "", "", "{}"},
      {R"({"id":1.5,"result":{}})", Kind::kMalformed, 0, "", "", "{}"},
      {R"({"method":3})", Kind::kMalformed, 0, "", "", "{}"},
      {R"({"params":{}})", Kind::kMalformed, 0, "", "", "{}"},
      {"[1,2,3]", Kind::kMalformed, 0, "", "", "{}"},
      {"not json", Kind::kMalformed, 0, "", "", "{}"},
      {"", Kind::kMalformed, 0, "", "", "{}"},
  };
  for (const auto& c : cases) {
    EngineMessage m = ParseEngineMessage(c.text);
    EXPECT_EQ(m.kind, c.kind) << c.text;
    EXPECT_EQ(m.id, c.id) << c.text;
    EXPECT_EQ(m.method, c.method) << c.text;
    EXPECT_EQ(m.sessionId, c.sessionId) << c.text;
    // dump() without an indent writes no spaces, so the expected bodies must be in that compact
    // form.
    EXPECT_EQ(m.body.dump(), c.body) << c.text;
  }
  // Picks the error row by its position, so a row added above it must move this index too.
  EXPECT_EQ(ParseEngineMessage(cases[3].text).errorMessage, "no such target");
}

// Nested `levels` arrays around 1, as a page's evaluation result can be.
std::string NestedArrays(int levels) { return std::string(levels, '[') + "1" + std::string(levels, ']'); }

TEST(EngineMessages, AnAnswerNestedTooDeeplyEndsItsCallAsAnErrorAndADeepEventIsDropped) {
  // A value a few hundred thousand levels deep overflows the stack where it is
  // copied or written out; it must not get that far.
  const std::string deep = NestedArrays(200000);
  // The id and session must survive although the body is refused, because they are what ties the
  // error to the call waiting for it.
  EngineMessage answer =
      ParseEngineMessage(R"({"id":12,"sessionId":"S3","result":{"result":{"value":)" + deep + "}}}");
  EXPECT_EQ(answer.kind, Kind::kError);
  EXPECT_EQ(answer.id, 12);
  EXPECT_EQ(answer.sessionId, "S3");
  EXPECT_EQ(answer.errorMessage, "The engine's answer nests deeper than 1024 levels");
  // An event has no call to end, so one nested this deeply is simply malformed.
  EXPECT_EQ(ParseEngineMessage(R"({"method":"Runtime.consoleAPICalled","params":{"args":)" + deep + "}}").kind,
            Kind::kMalformed);
  // The depth counts wherever it lies, here directly under "result".
  EXPECT_EQ(ParseEngineMessage(R"({"id":13,"result":)" + deep + "}").kind, Kind::kError);
  // A thousand levels are still an answer, and print as they came.
  const std::string thousand = NestedArrays(1000);
  // The three objects around the 1000 arrays make 1003 levels, still under the 1024 that the error
  // text names.
  EngineMessage fine = ParseEngineMessage(R"({"id":14,"result":{"result":{"value":)" + thousand + "}}}");
  // Stops here if it is no answer, as the lookup below relies on the body having a "result".
  ASSERT_EQ(fine.kind, Kind::kAnswer);
  // The body is already the outer "result", so this takes the inner one, the remote object whose
  // "value" is printed.
  EXPECT_EQ(EvaluationResultText(fine.body["result"]), thousand);
}

TEST(EngineMessages, NetErrorsMapToTypesAndTheirNumbers) {
  struct Case {
    std::string text;
    int code;
    WebResourceErrorType type;
  };
  // Number and type are found independently. An unlisted certificate error has no number, so its
  // code is 0, yet it still counts as a failed handshake; ERR_EMPTY_RESPONSE has the number -324
  // but no type of its own. A name that is not known at all, or an empty one, gives 0 and
  // kUnknown.
  const std::vector<Case> cases = {
      {"net::ERR_NAME_NOT_RESOLVED", -105, WebResourceErrorType::kHostLookup},
      {"net::ERR_CONNECTION_REFUSED", -102, WebResourceErrorType::kConnect},
      {"net::ERR_CONNECTION_RESET", -101, WebResourceErrorType::kConnect},
      {"net::ERR_CONNECTION_CLOSED", -100, WebResourceErrorType::kConnect},
      {"net::ERR_TIMED_OUT", -7, WebResourceErrorType::kTimeout},
      {"net::ERR_CERT_AUTHORITY_INVALID", -202, WebResourceErrorType::kFailedSslHandshake},
      {"net::ERR_CERT_SOMETHING_NEW", 0, WebResourceErrorType::kFailedSslHandshake},
      {"net::ERR_SSL_PROTOCOL_ERROR", -107, WebResourceErrorType::kFailedSslHandshake},
      {"net::ERR_TOO_MANY_REDIRECTS", -310, WebResourceErrorType::kRedirectLoop},
      {"net::ERR_UNKNOWN_URL_SCHEME", -302, WebResourceErrorType::kUnsupportedScheme},
      {"net::ERR_INVALID_URL", -300, WebResourceErrorType::kBadUrl},
      {"net::ERR_FILE_NOT_FOUND", -6, WebResourceErrorType::kFileNotFound},
      {"net::ERR_EMPTY_RESPONSE", -324, WebResourceErrorType::kUnknown},
      {"net::ERR_NOT_IN_THE_TABLE", 0, WebResourceErrorType::kUnknown},
      {"", 0, WebResourceErrorType::kUnknown},
  };
  for (const auto& c : cases) {
    WebResourceError e = NetResourceError(c.text, "http://localhost:1/x");
    EXPECT_EQ(e.errorCode, c.code) << c.text;
    EXPECT_EQ(e.errorType, c.type) << c.text;
    // The engine's text is passed on unchanged, even when it is empty or unknown.
    EXPECT_EQ(e.description, c.text);
    EXPECT_EQ(e.domain, "net");
    EXPECT_EQ(e.failingUrl, "http://localhost:1/x");
  }
}

TEST(EngineMessages, EvaluationResultsPrintAsJsonTextAndUnrepresentableValuesAsNull) {
  struct Case {
    std::string remoteObject;
    std::string text;
  };
  const std::vector<Case> cases = {
      {R"({"type":"number","value":2,"description":"2"})", "2"},
      {R"({"type":"string","value":"a\"b\u00e9"})", "\"a\\\"bé\""},
      {R"({"type":"object","value":{"k":[true,null]}})", R"({"k":[true,null]})"},
      {R"({"type":"object","subtype":"null","value":null})", "null"},
      {R"({"type":"undefined"})", "null"},
      {R"({"type":"number","unserializableValue":"NaN","description":"NaN"})", "null"},
      {R"({"type":"bigint","unserializableValue":"12n"})", "null"},
      {R"({"type":"function","value":{}})", "null"},
      {R"j({"type":"symbol","description":"Symbol(x)"})j", "null"},
      {R"({"type":"object","subtype":"promise","value":{}})", "{}"},
      {"{}", "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EvaluationResultText(nlohmann::json::parse(c.remoteObject)), c.text) << c.remoteObject;
  }
}

}  // namespace
}  // namespace toolkit::webview::internal
