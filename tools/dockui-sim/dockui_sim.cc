// dockui_sim: a host simulator for the dockui module. Through SimHost
// (sim_host.h) it loads the module the way the native embedder does, starts
// the app in a window and is the host end of the app's channels: it answers
// the host methods the app calls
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
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/dockui-sim/sim_host.h"

namespace {

constexpr char kMessageType[] = "vorel.host.VorelMessage";
constexpr char kMessageFile[] = "vorel/host.proto";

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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::cerr << "usage: dockui_sim <libdockui.so> <protoc> <proto root> <protobuf include> <out.png> [<message> ...]\n";
    return 2;
  }
  dockui_tools::SimHost host;
  if (!host.load(argv[1])) {
    std::cerr << "dockui_sim: " << host.error() << std::endl;
    return 1;
  }
  host.onHostCall([](const std::string& channel, const std::string& method) {
    std::cout << "host: " << channel << " " << method << std::endl;
    if (method == "deploymentFinished") std::cout << "RUNNING" << std::endl;
  });
  const Protoc protoc{argv[2], argv[3], argv[4]};
  const std::string png = argv[5];

  std::cout << "dockui_sim: starting the app in a 1280 x 800 window" << std::endl;
  if (!host.start()) {
    std::cerr << "dockui_sim: " << host.error() << std::endl;
    return 1;
  }
  const std::string agents = host.agents();
  if (agents.empty()) {
    std::cerr << "dockui_sim: the module did not list its agents" << std::endl;
    return 1;
  }
  std::cout << "dockui_sim: the deployment reached RUNNING with these agents and registrations:\n"
            << agents << std::flush;

  int failures = 0;
  // A message without a channel is refused, and nothing answers it.
  if (!host.refusesMessageWithoutChannel()) {
    std::cerr << "dockui_sim: the module took a message without a channel" << std::endl;
    ++failures;
  }
  for (int i = 6; i < argc; ++i) {
    const std::string step = argv[i];
    if (step.rfind("advance:", 0) == 0) {
      const long millis = std::strtol(step.c_str() + 8, nullptr, 10);
      host.advance(millis);
      std::cout << "host: the clock ran " << millis << " ms" << std::endl;
      continue;
    }
    if (step.rfind("tap:", 0) == 0) {
      char* end = nullptr;
      const double x = std::strtod(step.c_str() + 4, &end);
      const double y = *end == ',' ? std::strtod(end + 1, &end) : -1;
      if (*end != '\0' || !host.tap(x, y)) {
        std::cerr << "dockui_sim: not a tap inside the 1280 x 800 window: " << step << std::endl;
        ++failures;
        continue;
      }
      std::cout << "host: tapped at " << x << ", " << y << std::endl;
      continue;
    }
    if (step.rfind("screen:", 0) == 0) {
      host.advance(2000);
      if (!host.renderPng(step.substr(7))) {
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
    const dockui_tools::SimReply reply = host.send(bytes);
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
  host.advance(2000);
  std::cout << "host: " << host.appFlowEvents() << " app-flow events" << std::endl;
  if (!host.renderPng(png)) {
    std::cerr << "dockui_sim: the screen was not written" << std::endl;
    return 1;
  }
  std::cout << "dockui_sim: root screen written to " << png << std::endl;
  host.stop();
  return failures == 0 ? 0 : 1;
}
