// The Wi-Fi extension's client against peers that try to keep it out: the test
// service as its own process ("--service"), hostile binder clients as processes
// of their own (children that open connections for their parent, processes that
// call on every connection all the time), then the device check's own client
// (tools/wifiextif-check), which must be served and see every call cross.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/binder_ndk/testing/child_process.h"
#include "platform/device/testing/scoped_device_root.h"
#include "wifiextif/testing/test_service.h"

namespace {

using platform::binder_ndk::testing::ChildProcess;
using platform::binder_ndk::testing::SelfPath;
namespace test = wifiextif::testing;

// A program whose standard output the test reads line by line.
class Program {
 public:
  explicit Program(const std::vector<std::string>& argv) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    process = ChildProcess::Start(argv, out[1]);
    close(out[1]);
    _output = fdopen(out[0], "r");
  }
  ~Program() {
    process.reset();  // killed first, so its output ends
    if (_output != nullptr) fclose(_output);
  }
  // The next line, "" once the output has ended.
  std::string Line() {
    char line[1024];
    if (_output == nullptr || fgets(line, sizeof(line), _output) == nullptr) return "";
    return line;
  }
  // Everything up to the end of the output.
  std::string Rest() {
    std::string all;
    for (std::string line = Line(); !line.empty(); line = Line()) all += line;
    return all;
  }
  std::unique_ptr<ChildProcess> process;

 private:
  FILE* _output = nullptr;
};

std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

TEST(ServiceShares, TheClientIsServedWhilePeersTryToHoldEveryConnection) {
  const std::string peer = FromEnvironment("BINDER_HOSTILE_PEER");
  const std::string client = FromEnvironment("WIFIEXT_CLIENT");
  ASSERT_FALSE(peer.empty() || client.empty()) << "BINDER_HOSTILE_PEER and WIFIEXT_CLIENT name the programs";
  struct Case {
    const char* what;
    const char* mode;
    int processes;
    int connections;  // each
  } cases[] = {
      {"children open the connections, the parent says the hello", "fork-connect", 1, 32},
      {"children say the hello and end, the parent calls on the connections", "fork-hello", 1, 32},
      {"four processes at their share, each calling on every connection", "keep-alive", 4, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::device::testing::ScopedDeviceRoot root;
    auto service = ChildProcess::Start({SelfPath(), "--service"});
    ASSERT_NE(service, nullptr);
    {
      // Published: the peers find it at once.
      ::ndk::SpAIBinder published(platform::binder_ndk::testing::WaitForService(test::kServiceName));
      ASSERT_NE(published.get(), nullptr);
    }
    std::vector<std::unique_ptr<Program>> peers;
    for (int i = 0; i < c.processes; ++i) {
      peers.push_back(std::make_unique<Program>(std::vector<std::string>{
          peer, test::kServiceName, c.mode, std::to_string(c.connections), "200"}));
      // It has tried every connection it wants before the next one starts.
      EXPECT_EQ(peers.back()->Line().rfind("holding ", 0), 0u);
    }
    Program wifi_client({client});
    ASSERT_NE(wifi_client.process, nullptr);
    const std::string output = wifi_client.Rest();
    const int status = wifi_client.process->Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("client: every call and callback crossed as sent"), std::string::npos) << output;
    // The service is still there for everyone.
    EXPECT_EQ(waitpid(service->pid(), nullptr, WNOHANG), 0);
  }
}

}  // namespace
