// tools/dockui-sim/sim_host.h
//
// SimHost: the native host of the dockui module for the programs and tests
// that drive it from outside. It loads libdockui.so the way the embedder does
// (its C entry points, dockui/embedder.h), starts the app in a window, is the
// host end of the app's channels (it answers the host methods the app calls:
// "playTts", "executeVoicelessInteraction", ... with the empty message, the
// deployment, logging and navigation calls with null, anything else with no
// answer) and sends envelope messages on the features channel, running the
// app's virtual clock until each reply has come.
//
// One module runs per process (its entry points keep one app), so one SimHost
// at a time. Everything happens on the calling thread.
//
// Example:
//   dockui_tools::SimHost host;
//   if (!host.load("build/dockui/libdockui.so") || !host.start()) return host.error();
//   dockui_tools::SimReply reply = host.send(envelopeBytes);  // a vorel.host.VorelMessage
//   host.renderPng("out/root.png");
//   host.stop();
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace dockui_tools {

// What the app answered to one host message.
struct SimReply {
  bool received = false;  // within the wait; false too when the module refused the message
  bool present = false;   // an absent reply: nothing on the app's side answered
  std::string bytes;      // the serialized vorel.host.VorelMessage (empty: the present, empty message)
};

class SimHost {
 public:
  static constexpr double kWidth = 1280, kHeight = 800;
  static constexpr char kFeaturesChannel[] = "RILK_FEATURES_CHANNEL";

  SimHost();
  SimHost(const SimHost&) = delete;
  SimHost& operator=(const SimHost&) = delete;
  // Stops the app when it still runs.
  ~SimHost();

  // Opens the module and finds its entry points; false (error() says why)
  // when it cannot.
  bool load(const std::string& modulePath);
  // Starts the app in a window of kWidth x kHeight and runs its clock until
  // the deployment reports RUNNING (at most 5 s of app time), then one more
  // second; false when it never does.
  bool start();
  // Sends `bytes` on the features channel and runs the clock in 100 ms steps
  // until the reply has come, for at most 20 s of app time.
  SimReply send(const std::string& bytes);
  // Sends a message without a channel, which the module must refuse: true
  // when it did.
  bool refusesMessageWithoutChannel();
  // Runs the app's clock for `millis`, in 100 ms steps.
  void advance(int64_t millis);
  // A tap at (x, y) of the window, then one second of the clock; false when
  // the point lies outside the window or the app does not run.
  bool tap(double x, double y);
  // The last frame as a PNG file; false when it was not written.
  bool renderPng(const std::string& path);
  // The app's agents with their registrations (dockui_agents()); empty when
  // the listing fails.
  std::string agents();
  void stop();

  // Every host method call, as "<channel> <method>", when set.
  void onHostCall(std::function<void(const std::string& channel, const std::string& method)> listener) {
    onHostCall_ = std::move(listener);
  }
  int appFlowEvents() const { return appFlowEvents_; }
  bool running() const { return running_; }
  const std::string& error() const { return error_; }

 private:
  struct Module;
  static void OnAppMessage(void* context, const char* channel, const uint8_t* data, size_t size, int64_t replyId);
  static void OnReply(void* context, const uint8_t* data, size_t size);

  void* library_ = nullptr;
  std::unique_ptr<Module> module_;
  bool started_ = false;
  bool running_ = false;
  int appFlowEvents_ = 0;
  std::string error_;
  std::function<void(const std::string&, const std::string&)> onHostCall_;
};

}  // namespace dockui_tools
