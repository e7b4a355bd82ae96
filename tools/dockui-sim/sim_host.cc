/*
 * Drives the dockui module through C function pointers looked up at load time, and answers the
 * calls the app makes back. The order is load, start, then sends, taps and renders, then stop; the
 * started flag guards everything that needs a live app. App time moves only when this code
 * advances it, so waiting for a deployment or a reply means stepping the clock until a callback
 * has set a flag. The callbacks are static and get their object back through the context pointer
 * given to the module.
 */
#include "tools/dockui-sim/sim_host.h"

#include <dlfcn.h>

#include <utility>

#include "dockui/embedder.h"
#include "platform/toolkit/channels/standard_codec.h"

namespace dockui_tools {

// Each pointer takes its type from the declaration in dockui/embedder.h, so a changed signature
// there shows up here at compile time.
struct SimHost::Module {
  decltype(&dockui_start) start = nullptr;
  decltype(&dockui_reply) reply = nullptr;
  decltype(&dockui_send) send = nullptr;
  decltype(&dockui_advance) advance = nullptr;
  decltype(&dockui_render_png) renderPng = nullptr;
  decltype(&dockui_agents) agents = nullptr;
  decltype(&dockui_tap) tap = nullptr;
  decltype(&dockui_stop) stop = nullptr;
};

namespace {

// App time in milliseconds: the start wait is at most 50 steps, the reply wait at most 200.
constexpr int64_t kStep = 100;
constexpr int64_t kStartLimit = 5000;
constexpr int64_t kReplyLimit = 20000;

// The host methods the app calls and the reply each gets: the empty message
// for the methods that answer a message, null for the others.
toolkit::EncodableValue ReplyFor(const std::string& method, bool* known) {
  *known = true;
  if (method == "playTts" || method == "executeVoicelessInteraction" || method == "startOrrindaleInteraction" ||
      method == "stopOrrindaleInteraction" || method == "setConversationParams" || method == "requestOpenUrl") {
    return toolkit::EncodableValue(toolkit::Bytes());
  }
  if (method == "deploymentFinished" || method == "sendAppFlowEvent" || method == "log" ||
      method == "SystemChrome.setEnabledSystemUIMode" || method == "SystemNavigator.pop") {
    return toolkit::EncodableValue();
  }
  *known = false;
  // The value equals that of the null-answering methods, so callers must look at `known` to tell
  // the two apart.
  return toolkit::EncodableValue();
}

template <class F>
bool Find(void* library, const char* name, F* out, std::string* error) {
  *out = reinterpret_cast<F>(dlsym(library, name));
  if (*out == nullptr) *error = std::string("the module lacks ") + name;
  return *out != nullptr;
}

}  // namespace

SimHost::SimHost() = default;

SimHost::~SimHost() { stop(); }

bool SimHost::load(const std::string& modulePath) {
  library_ = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) {
    error_ = dlerror();
    return false;
  }
  auto module = std::make_unique<Module>();
  Module& m = *module;
  // The chain stops at the first missing symbol, which error_ then names. module_ stays null in
  // that case, so start() refuses to run.
  if (!Find(library_, "dockui_start", &m.start, &error_) || !Find(library_, "dockui_reply", &m.reply, &error_) ||
      !Find(library_, "dockui_send", &m.send, &error_) || !Find(library_, "dockui_advance", &m.advance, &error_) ||
      !Find(library_, "dockui_render_png", &m.renderPng, &error_) || !Find(library_, "dockui_stop", &m.stop, &error_) ||
      !Find(library_, "dockui_agents", &m.agents, &error_) || !Find(library_, "dockui_tap", &m.tap, &error_)) {
    return false;
  }
  module_ = std::move(module);
  return true;
}

bool SimHost::start() {
  if (module_ == nullptr) {
    error_ = "no module is loaded";
    return false;
  }
  // module_ has to be set before this call, since OnAppMessage replies through it.
  if (module_->start(this, &SimHost::OnAppMessage, kWidth, kHeight) != 0) {
    error_ = "the app did not start";
    return false;
  }
  // Set before the wait, so that stop() still shuts the app down when RUNNING never comes.
  started_ = true;
  for (int64_t ran = 0; ran < kStartLimit && !running_; ran += kStep) module_->advance(kStep);
  if (!running_) {
    error_ = "the deployment never reported RUNNING";
    return false;
  }
  module_->advance(1000);
  return true;
}

void SimHost::OnAppMessage(void* context, const char* channel, const uint8_t* data, size_t size, int64_t replyId) {
  auto* host = static_cast<SimHost*>(context);
  const Module& m = *host->module_;
  if (data == nullptr) {
    m.reply(replyId, nullptr, 0);
    return;
  }
  toolkit::MethodCall call;
  try {
    call = toolkit::StandardMethodCodec::decodeMethodCall(toolkit::Bytes(data, data + size));
  } catch (const std::exception&) {
    // Not a method call: nothing on this side handles the channel.
    m.reply(replyId, nullptr, 0);
    return;
  }
  bool known = false;
  toolkit::EncodableValue result = ReplyFor(call.method, &known);
  if (!known) {
    m.reply(replyId, nullptr, 0);  // not implemented
    return;
  }
  // App-flow events are only counted; the listener doesn't hear of them.
  if (call.method == "sendAppFlowEvent") {
    ++host->appFlowEvents_;
  } else if (host->onHostCall_) {
    host->onHostCall_(channel, call.method);
  }
  if (call.method == "deploymentFinished") host->running_ = true;
  // A null result is encoded too, so the app gets an envelope here, unlike the null data sent for
  // unknown methods.
  const toolkit::Bytes reply = toolkit::StandardMethodCodec::encodeSuccessEnvelope(result);
  m.reply(replyId, reply.data(), reply.size());
}

void SimHost::OnReply(void* context, const uint8_t* data, size_t size) {
  auto* reply = static_cast<SimReply*>(context);
  reply->received = true;
  // Null data means absent, while a non-null pointer with size 0 is a present, empty message.
  reply->present = data != nullptr;
  if (data != nullptr) reply->bytes.assign(reinterpret_cast<const char*>(data), size);
}

SimReply SimHost::send(const std::string& bytes) {
  SimReply reply;
  if (!started_) return reply;
  // The string's data is never null: an empty text sends the present, empty message.
  if (module_->send(kFeaturesChannel, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &SimHost::OnReply,
                    &reply) != 0) {
    return reply;
  }
  // The flag is tested before each step, so a reply delivered during the send itself costs no app
  // time.
  for (int64_t ran = 0; ran < kReplyLimit && !reply.received; ran += kStep) module_->advance(kStep);
  return reply;
}

bool SimHost::refusesMessageWithoutChannel() {
  SimReply unsent;
  return started_ && module_->send(nullptr, nullptr, 0, &SimHost::OnReply, &unsent) == -1 && !unsent.received;
}

void SimHost::advance(int64_t millis) {
  if (!started_) return;
  // Rounds up to whole steps: 250 runs 300 ms, and zero or less runs nothing.
  for (int64_t done = 0; done < millis; done += kStep) module_->advance(kStep);
}

bool SimHost::tap(double x, double y) {
  // The right and bottom edges are outside: x = 1279.5 passes, 1280 does not.
  if (!started_ || x < 0 || y < 0 || x >= kWidth || y >= kHeight) return false;
  if (module_->tap(x, y) != 0) return false;
  advance(1000);
  return true;
}

bool SimHost::renderPng(const std::string& path) { return started_ && module_->renderPng(path.c_str()) == 0; }

std::string SimHost::agents() {
  if (module_ == nullptr) return "";
  const char* text = module_->agents();
  return text == nullptr ? "" : text;
}

void SimHost::stop() {
  // Makes a second call harmless, which the destructor relies on after an explicit stop().
  if (!started_) return;
  started_ = false;
  running_ = false;
  module_->stop();
}

}  // namespace dockui_tools
