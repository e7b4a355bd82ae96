// dockui_sim: a host simulator for the dockui module. It loads the module the
// way the native embedder does, starts the app in a window and is the host end
// of the app's channels: it answers the host methods the app calls
// ("deploymentFinished", "playTts", ... with empty replies), prints each call,
// prints the app's agents with their registrations once the deployment runs,
// sends envelope messages built from protobuf text on the features channel,
// prints each reply decoded, and writes the root screen as a PNG.
//
// Usage: dockui_sim <libdockui.so> <protoc> <proto root> <protobuf include> <out.png> [<message text> ...]
// Each message text is a vorel.host.VorelMessage in protobuf text form, or
// one of three steps between messages: "advance:<ms>" runs the app's clock for
// that long, "screen:<file.png>" writes the root screen at that point, and
// "tap:<x>,<y>" taps the window there (in pixels) and runs the clock for a
// second. The app's clock is virtual: the run is the same every time.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "dockui/embedder.h"
#include "platform/toolkit/channels/standard_codec.h"

namespace {

constexpr char kFeaturesChannel[] = "RILK_FEATURES_CHANNEL";
constexpr double kWidth = 1280, kHeight = 800;
constexpr char kMessageType[] = "vorel.host.VorelMessage";
constexpr char kMessageFile[] = "vorel/host.proto";

struct Module {
  decltype(&dockui_start) start;
  decltype(&dockui_reply) reply;
  decltype(&dockui_send) send;
  decltype(&dockui_advance) advance;
  decltype(&dockui_render_png) renderPng;
  decltype(&dockui_agents) agents;
  decltype(&dockui_tap) tap;
  decltype(&dockui_stop) stop;
};

struct Host {
  Module module;
  bool running = false;
  int appFlowEvents = 0;
};

struct Protoc {
  std::string protoc, root, include;

  // Runs protoc in `mode` (--encode or --decode) over `input`; false when protoc fails.
  bool run(const std::string& mode, const std::string& input, std::string* output) const {
    char in[] = "/tmp/dockui_sim_in_XXXXXX";
    char out[] = "/tmp/dockui_sim_out_XXXXXX";
    const int inFd = mkstemp(in), outFd = mkstemp(out);
    if (inFd < 0 || outFd < 0) return false;
    close(inFd);
    close(outFd);
    std::ofstream(in, std::ios::binary) << input;
    const std::string command = "'" + protoc + "' " + mode + "=" + kMessageType + " -I'" + root + "' -I'" + include +
                                "' " + kMessageFile + " < " + in + " > " + out;
    const int status = std::system(command.c_str());
    std::ifstream result(out, std::ios::binary);
    std::stringstream text;
    text << result.rdbuf();
    *output = text.str();
    std::remove(in);
    std::remove(out);
    return status == 0;
  }
};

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
  return toolkit::EncodableValue();
}

void OnAppMessage(void* context, const char* channel, const uint8_t* data, size_t size, int64_t replyId) {
  auto* host = static_cast<Host*>(context);
  if (data == nullptr) {
    host->module.reply(replyId, nullptr, 0);
    return;
  }
  toolkit::MethodCall call;
  try {
    call = toolkit::StandardMethodCodec::decodeMethodCall(toolkit::Bytes(data, data + size));
  } catch (const std::exception&) {
    // Not a method call: nothing on this side handles the channel.
    host->module.reply(replyId, nullptr, 0);
    return;
  }
  bool known = false;
  toolkit::EncodableValue result = ReplyFor(call.method, &known);
  if (!known) {
    host->module.reply(replyId, nullptr, 0);  // not implemented
    return;
  }
  if (call.method == "sendAppFlowEvent") {
    ++host->appFlowEvents;
  } else {
    std::cout << "host: " << channel << " " << call.method << std::endl;
  }
  if (call.method == "deploymentFinished") {
    host->running = true;
    std::cout << "RUNNING" << std::endl;
  }
  const toolkit::Bytes reply = toolkit::StandardMethodCodec::encodeSuccessEnvelope(result);
  host->module.reply(replyId, reply.data(), reply.size());
}

struct Reply {
  bool received = false;
  bool present = false;  // an absent reply: nothing on the app's side answered
  std::string bytes;
};

void OnReply(void* context, const uint8_t* data, size_t size) {
  auto* reply = static_cast<Reply*>(context);
  reply->received = true;
  reply->present = data != nullptr;
  if (data != nullptr) reply->bytes.assign(reinterpret_cast<const char*>(data), size);
}

template <class F>
bool Load(void* library, const char* name, F* out) {
  *out = reinterpret_cast<F>(dlsym(library, name));
  if (*out == nullptr) std::cerr << "dockui_sim: the module lacks " << name << std::endl;
  return *out != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::cerr << "usage: dockui_sim <libdockui.so> <protoc> <proto root> <protobuf include> <out.png> [<message> ...]\n";
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::cerr << "dockui_sim: " << dlerror() << std::endl;
    return 1;
  }
  Host host;
  Module& m = host.module;
  if (!Load(library, "dockui_start", &m.start) || !Load(library, "dockui_reply", &m.reply) ||
      !Load(library, "dockui_send", &m.send) || !Load(library, "dockui_advance", &m.advance) ||
      !Load(library, "dockui_render_png", &m.renderPng) || !Load(library, "dockui_stop", &m.stop) ||
      !Load(library, "dockui_agents", &m.agents) || !Load(library, "dockui_tap", &m.tap)) {
    return 1;
  }
  const Protoc protoc{argv[2], argv[3], argv[4]};
  const std::string png = argv[5];

  std::cout << "dockui_sim: starting the app in a 1280 x 800 window" << std::endl;
  if (m.start(&host, &OnAppMessage, kWidth, kHeight) != 0) return 1;
  for (int i = 0; i < 50 && !host.running; ++i) m.advance(100);
  if (!host.running) {
    std::cerr << "dockui_sim: the deployment never reported RUNNING" << std::endl;
    return 1;
  }
  m.advance(1000);
  const char* agents = m.agents();
  if (agents == nullptr) {
    std::cerr << "dockui_sim: the module did not list its agents" << std::endl;
    return 1;
  }
  std::cout << "dockui_sim: the deployment reached RUNNING with these agents and registrations:\n"
            << agents << std::flush;

  int failures = 0;
  // A message without a channel is refused, and nothing answers it.
  Reply unsent;
  if (m.send(nullptr, nullptr, 0, &OnReply, &unsent) != -1) {
    std::cerr << "dockui_sim: the module took a message without a channel" << std::endl;
    ++failures;
  }
  for (int i = 6; i < argc; ++i) {
    const std::string step = argv[i];
    if (step.rfind("advance:", 0) == 0) {
      const long millis = std::strtol(step.c_str() + 8, nullptr, 10);
      for (long done = 0; done < millis; done += 100) m.advance(100);
      std::cout << "host: the clock ran " << millis << " ms" << std::endl;
      continue;
    }
    if (step.rfind("tap:", 0) == 0) {
      char* end = nullptr;
      const double x = std::strtod(step.c_str() + 4, &end);
      const double y = *end == ',' ? std::strtod(end + 1, &end) : -1;
      if (*end != '\0' || x < 0 || y < 0 || x >= kWidth || y >= kHeight) {
        std::cerr << "dockui_sim: not a tap inside the 1280 x 800 window: " << step << std::endl;
        ++failures;
        continue;
      }
      m.tap(x, y);
      for (int done = 0; done < 1000; done += 100) m.advance(100);
      std::cout << "host: tapped at " << x << ", " << y << std::endl;
      continue;
    }
    if (step.rfind("screen:", 0) == 0) {
      m.advance(2000);
      if (m.renderPng(step.c_str() + 7) != 0) {
        std::cerr << "dockui_sim: the screen was not written" << std::endl;
        ++failures;
      } else {
        std::cout << "dockui_sim: screen written to " << step.substr(7) << std::endl;
      }
      continue;
    }
    std::string bytes;
    if (!protoc.run("--encode", argv[i], &bytes)) {
      std::cerr << "dockui_sim: not a " << kMessageType << ": " << argv[i] << std::endl;
      ++failures;
      continue;
    }
    std::cout << "host sends: " << argv[i] << std::endl;
    Reply reply;
    // The string's data is never null: an empty text sends the present, empty message.
    if (m.send(kFeaturesChannel, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &OnReply, &reply) != 0) {
      std::cerr << "dockui_sim: the module refused the message" << std::endl;
      ++failures;
      continue;
    }
    for (int step = 0; step < 200 && !reply.received; ++step) m.advance(100);
    if (!reply.received) {
      std::cerr << "dockui_sim: no reply" << std::endl;
      ++failures;
      continue;
    }
    // The app answers every envelope with an envelope, if need be an empty one.
    if (!reply.present) {
      std::cout << "app replies: no message" << std::endl;
      ++failures;
      continue;
    }
    if (reply.bytes.empty()) {
      std::cout << "app replies: an empty " << kMessageType << std::endl;
      continue;
    }
    std::string text;
    if (!protoc.run("--decode", reply.bytes, &text)) {
      std::cerr << "dockui_sim: the reply does not decode (" << reply.bytes.size() << " bytes)" << std::endl;
      ++failures;
      continue;
    }
    std::cout << "app replies:\n" << text << std::flush;
  }
  m.advance(2000);
  std::cout << "host: " << host.appFlowEvents << " app-flow events" << std::endl;
  if (m.renderPng(png.c_str()) != 0) {
    std::cerr << "dockui_sim: the screen was not written" << std::endl;
    return 1;
  }
  std::cout << "dockui_sim: root screen written to " << png << std::endl;
  m.stop();
  return failures == 0 ? 0 : 1;
}
