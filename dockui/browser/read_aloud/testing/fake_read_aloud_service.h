// dockui/browser/read_aloud/testing/fake_read_aloud_service.h
//
// What the page-engine tests of read aloud share:
// - kReadAloudTestClockScript: a script for the read-aloud script's world that
//   replaces setTimeout and the Audio element with ones driven by
//   __testClock.advance(ms). Headless audio cannot start without a user
//   gesture, so the stand-in reads each clip's length from its WAV header and
//   plays it on that clock.
// - MakeWavClips(): mono 8 kHz WAV clips of the given lengths, made by sox.
// - FakeReadAloudService: the read-aloud web service on a loopback server:
//   CORS preflights, "/v1/readaloud:prepare" (one audio id per paragraph and a
//   first estimate that is off) and "/v1/readaloud:audio" (the clips), both
//   only for the expected key, token and client version.
//
// Example:
//   LoopbackServer server{LoopbackServer::Options{.certificate = &TestCertificate::Shared()}};
//   FakeReadAloudService service(server, kKey, kToken, MakeWavClips({"2", "2"}));
//   service.holdPrepare(true);   // answers wait for server.release()
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/testing/loopback_server.h"

namespace dockui::browser::testing {

extern const char kReadAloudTestClockScript[];

// The bytes of one WAV clip per length ("2", "2.001": seconds as sox reads
// them); a test failure when sox fails.
std::vector<std::string> MakeWavClips(const std::vector<std::string>& seconds);

// `answer` with the headers that let a page of another origin call the service.
toolkit::testing::Answer WithCors(toolkit::testing::Answer answer);

class FakeReadAloudService {
 public:
  // The service's first estimate of a page's reading time.
  static constexpr int kEstimateMs = 10500;

  // Routes the service's paths on `server`; the clips' order is the
  // paragraphs' order.
  FakeReadAloudService(toolkit::testing::LoopbackServer& server, std::string key, std::string token,
                       std::vector<std::string> clips);

  // Whether prepare answers wait for the server's release().
  void holdPrepare(bool hold) { state_->holdPrepare = hold; }
  // Whether `request` carries the key, the token and the client version.
  bool authorized(const toolkit::testing::RecordedRequest& request) const { return state_->authorized(request); }

 private:
  struct State {
    std::string key;
    std::string token;
    std::vector<std::string> clips;
    std::atomic<bool> holdPrepare{false};

    bool authorized(const toolkit::testing::RecordedRequest& request) const;
    toolkit::testing::Answer prepare(const toolkit::testing::RecordedRequest& request) const;
    toolkit::testing::Answer audio(const toolkit::testing::RecordedRequest& request) const;
  };
  // Shared with the routes, which run on the server's thread.
  std::shared_ptr<State> state_;
};

}  // namespace dockui::browser::testing
