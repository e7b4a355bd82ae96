// The read-aloud web service and the script world's clock for the page-engine
// tests of read aloud.
#include "dockui/browser/read_aloud/testing/fake_read_aloud_service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "testing/systest/temp_dir.h"
#include "testing/systest/tool.h"

namespace dockui::browser::testing {

using toolkit::testing::Answer;
using toolkit::testing::LoopbackServer;
using toolkit::testing::RecordedRequest;

// Replaces the timers and Audio of the window with ones that move only when a test calls
// __testClock.advance. It works in steps, so advance(600) runs 250, 250 and 100 ms; each step
// first moves the playing audios, then runs the timers that fell due. Due timers leave the list
// before they run, so one set from a callback waits for a later step. An audio makes no progress
// until its clip is fetched and its length known: 8000 data bytes at 16000 bytes per second last
// 0.5 s. Setting src again makes a late answer for the former URL be ignored.
const char kReadAloudTestClockScript[] = R"js(
(function () {
  var clock = {now: 0, timers: [], nextId: 1, audios: []};
  window.setTimeout = function (fn, ms) {
    var id = clock.nextId++;
    clock.timers.push({id: id, at: clock.now + Math.max(0, Number(ms) || 0), fn: fn});
    return id;
  };
  window.clearTimeout = function (id) {
    clock.timers = clock.timers.filter(function (t) { return t.id !== id; });
  };
  function fire(type, target) { target.dispatchEvent(new Event(type)); }
  // Seconds of a WAV file: the data chunk's size over the format's byte rate.
  function wavSeconds(buffer) {
    var view = new DataView(buffer);
    var byteRate = 0;
    for (var at = 12; at + 8 <= view.byteLength;) {
      var id = String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2), view.getUint8(at + 3));
      var size = view.getUint32(at + 4, true);
      if (id === 'fmt ') byteRate = view.getUint32(at + 16, true);
      if (id === 'data') return byteRate ? size / byteRate : NaN;
      at += 8 + size + (size % 2);
    }
    return NaN;
  }
  function TestAudio() {
    var target = new EventTarget();
    var audio = this;
    this.target = target;
    this.paused = true;
    this.duration = NaN;
    this.playbackRate = 1;
    this.preload = 'auto';
    this.time = 0;
    this.source = '';
    this.addEventListener = target.addEventListener.bind(target);
    this.removeEventListener = target.removeEventListener.bind(target);
    this.dispatchEvent = target.dispatchEvent.bind(target);
    Object.defineProperty(this, 'src', {
      get: function () { return audio.source; },
      set: function (url) {
        audio.source = url;
        audio.duration = NaN;
        audio.time = 0;
        audio.paused = true;
        fetch(url).then(function (r) { return r.arrayBuffer(); }).then(function (bytes) {
          if (audio.source !== url) return;
          audio.duration = wavSeconds(bytes);
          fire(isFinite(audio.duration) ? 'loadedmetadata' : 'error', audio);
        }, function () { fire('error', audio); });
      },
    });
    Object.defineProperty(this, 'currentTime', {
      get: function () { return audio.time; },
      set: function (t) {
        audio.time = Math.max(0, Math.min(Number(t), isFinite(audio.duration) ? audio.duration : Infinity));
        fire('timeupdate', audio);
      },
    });
    clock.audios.push(this);
  }
  TestAudio.prototype.play = function () {
    this.paused = false;
    return Promise.resolve();
  };
  TestAudio.prototype.pause = function () { this.paused = true; };
  window.Audio = TestAudio;
  // Moves time on in steps of at most 250 ms, as an audio element reports.
  clock.advance = function (ms) {
    var end = clock.now + ms;
    while (clock.now < end) {
      var step = Math.min(250, end - clock.now);
      var due = clock.timers.filter(function (t) { return t.at <= clock.now + step; });
      clock.timers = clock.timers.filter(function (t) { return t.at > clock.now + step; });
      clock.now += step;
      // An audio that starts during this step plays from the next one.
      var playing = clock.audios.filter(function (a) { return !a.paused && isFinite(a.duration); });
      playing.forEach(function (a) {
        if (a.paused) return;
        a.time = Math.min(a.duration, a.time + step / 1000 * a.playbackRate);
        fire('timeupdate', a);
        if (a.time >= a.duration) {
          a.paused = true;
          fire('ended', a);
        }
      });
      due.forEach(function (t) { t.fn(); });
    }
    return clock.now;
  };
  window.__testClock = clock;
})();
)js";

// Makes one WAV clip per entry and returns the file contents. At 8000 samples per second, one
// channel and 16 bits, an entry of "1.5" gives 24000 data bytes, which the test clock's wavSeconds
// reads back as 1.5 s.
std::vector<std::string> MakeWavClips(const std::vector<std::string>& seconds) {
  const systest::TempDir folder("read_aloud_clips");
  std::vector<std::string> clips;
  for (size_t i = 0; i < seconds.size(); ++i) {
    const std::string file = folder.file("clip" + std::to_string(i) + ".wav");
    // The pitch rises with the index, 300 Hz for clip 0 and 500 Hz for clip 2, so the clips differ
    // even when their lengths are equal.
    const systest::ToolResult made = systest::RunTool({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", file, "synth",
                                                       seconds[i], "sine", std::to_string(300 + 100 * i)});
    // ASSERT_TRUE cannot be used in a function that returns a value. After a failure the loop goes
    // on and still adds an entry, so the later clips keep their indexes.
    EXPECT_TRUE(made.ok()) << "sox " << file << ": " << made.err;
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    clips.push_back(bytes.str());
  }
  return clips;
}

// The page's origin differs from the server's, so the browser withholds any answer that lacks
// these headers, which is why the 403 and 404 answers pass through here too. A header the script
// newly sends must be added to the allowed list, or the preflight fails and the POST is never
// sent.
Answer WithCors(Answer answer) {
  answer.headers.push_back({"Access-Control-Allow-Origin", "*"});
  answer.headers.push_back({"Access-Control-Allow-Methods", "POST"});
  answer.headers.push_back({"Access-Control-Allow-Headers", "content-type, x-vrtk-api-key, authorization, x-client-version"});
  return answer;
}

FakeReadAloudService::FakeReadAloudService(LoopbackServer& server, std::string key, std::string token,
                                           std::vector<std::string> clips)
    : state_(std::make_shared<State>()) {
  // The state is filled before the routes are registered, so no request is checked against a key
  // or token that is not set yet.
  state_->key = std::move(key);
  state_->token = std::move(token);
  state_->clips = std::move(clips);
  // The JSON content type and the custom headers make the browser send an OPTIONS request before
  // the POST. That preflight carries no key or token values, so it is answered without the
  // authorized check.
  for (const char* path : {"/v1/readaloud:prepare", "/v1/readaloud:audio"}) {
    server.route("OPTIONS", path, WithCors(Answer{.status = 204, .reason = "No Content"}));
  }
  // The handlers share ownership of the state, so they can still answer after this object is gone.
  std::shared_ptr<const State> state = state_;
  server.route("POST", "/v1/readaloud:prepare", [state](const RecordedRequest& request) { return state->prepare(request); });
  server.route("POST", "/v1/readaloud:audio", [state](const RecordedRequest& request) { return state->audio(request); });
}

// An absent header is an empty optional and never equals the expected text, so all three must be
// present and match exactly.
bool FakeReadAloudService::State::authorized(const RecordedRequest& request) const {
  return request.header("X-Vrtk-Api-Key") == std::optional<std::string>(key) &&
         request.header("Authorization") == std::optional<std::string>("Bearer " + token) &&
         request.header("X-Client-Version") == std::optional<std::string>("0.0.1");
}

// Echoes the paragraphs, giving each an audio id, and adds an estimate split into seconds and
// nanoseconds: 2500 ms would be sent as 2 and 500000000.
Answer FakeReadAloudService::State::prepare(const RecordedRequest& request) const {
  if (!authorized(request)) return WithCors(Answer{.status = 403, .reason = "Forbidden"});
  // With exceptions turned off, a malformed body yields a discarded value, which is not an object;
  // the answer then has an empty paragraph list.
  nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
  nlohmann::json paragraphs = nlohmann::json::array();
  // The object test must come first, because indexing another kind of value by name throws. A
  // missing "paragraphs" is inserted as null and fails the array test.
  if (body.is_object() && body["paragraphs"].is_array()) {
    for (size_t i = 0; i < body["paragraphs"].size(); ++i) {
      // The id is the paragraph's position, which audio() maps to the clip of the same index: the
      // second paragraph gets "clip1" and so clips[1].
      paragraphs.push_back({{"text", body["paragraphs"][i]}, {"audioId", "clip" + std::to_string(i)}});
    }
  }
  // The service's first estimate is off; the clips tell the real lengths.
  nlohmann::json answer = {{"paragraphs", paragraphs},
                           {"estimatedDuration", {{"seconds", kEstimateMs / 1000}, {"nanos", kEstimateMs % 1000 * 1000000}}}};
  // holdPrepare is read for each request, so a test can change it between two calls.
  return WithCors(
      Answer{.headers = {{"Content-Type", "application/json"}}, .chunks = {answer.dump()}, .hold = holdPrepare.load()});
}

Answer FakeReadAloudService::State::audio(const RecordedRequest& request) const {
  if (!authorized(request)) return WithCors(Answer{.status = 403, .reason = "Forbidden"});
  nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
  // The type is tested before get, which would throw on a number or null.
  std::string id = body.is_object() && body["audioId"].is_string() ? body["audioId"].get<std::string>() : "";
  for (size_t i = 0; i < clips.size(); ++i) {
    if (id == "clip" + std::to_string(i)) {
      return WithCors(Answer{.headers = {{"Content-Type", "audio/wav"}}, .chunks = {clips[i]}});
    }
  }
  // Reached when a text has more paragraphs than there are clips: with three clips, "clip3" has no
  // match.
  return WithCors(Answer{.status = 404, .reason = "Not Found"});
}

}  // namespace dockui::browser::testing
