#include "testing/sysbench/run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/sysbench/goals.h"

namespace sysbench {
namespace {

constexpr char kListGoalsFlag[] = "--sys_list_goals";
constexpr char kFormatFlag[] = "--benchmark_format=";
constexpr char kInterleaveFlag[] = "--benchmark_enable_random_interleaving";

// Resets the process's peak resident set size to its current size (Linux 4.0 and
// later); false where the kernel does not allow it.
bool ResetPeakRss() {
  const int fd = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, "5", 1) == 1;
  close(fd);
  return ok;
}

// The peak resident set size in bytes since the last reset (VmHWM), or the
// process's peak from getrusage where /proc cannot be read.
double PeakRssBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) * 1024.0;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

// Forwards everything to the reporter of the chosen format, adding to each run the
// peak resident memory of its benchmark. A benchmark's repetitions and aggregates
// come in one or two calls with the same run name; the peak is read, and reset
// for the next benchmark, at the first of them.
class PeakRssReporter : public benchmark::BenchmarkReporter {
 public:
  PeakRssReporter(std::unique_ptr<benchmark::BenchmarkReporter> inner, bool resettable)
      : inner_(std::move(inner)), resettable_(resettable) {}

  bool ReportContext(const Context& context) override {
    const bool go_on = inner_->ReportContext(context);
    if (resettable_) ResetPeakRss();
    return go_on;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    if (!runs.empty() && runs.front().run_name.str() != sampled_for_) {
      sampled_for_ = runs.front().run_name.str();
      peak_ = PeakRssBytes();
      if (resettable_) ResetPeakRss();
    }
    std::vector<Run> with_memory = runs;
    for (Run& run : with_memory) {
      run.counters["peak_rss"] =
          benchmark::Counter(peak_, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    }
    inner_->ReportRuns(with_memory);
  }

  void Finalize() override { inner_->Finalize(); }

 private:
  std::unique_ptr<benchmark::BenchmarkReporter> inner_;
  bool resettable_;
  std::string sampled_for_;
  double peak_ = 0;
};

// The names given more than one goal (each once).
std::vector<std::string> RepeatedGoalNames() {
  std::set<std::string> seen, repeated;
  for (const RegisteredGoal& g : RegisteredGoals()) {
    if (!seen.insert(g.name).second) repeated.insert(g.name);
  }
  return {repeated.begin(), repeated.end()};
}

}  // namespace

int RunBenchmarks(int argc, char** argv) {
  const std::vector<std::string> repeated = RepeatedGoalNames();
  for (const std::string& name : repeated) {
    std::fprintf(stderr, "%s: more than one goal for %s\n", argv[0], name.c_str());
  }
  if (!repeated.empty()) return 2;

  std::string format = "console";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], kListGoalsFlag) == 0) {
      for (const RegisteredGoal& g : RegisteredGoals()) std::printf("%s\t%s\n", g.name.c_str(), g.goal.Text().c_str());
      return 0;
    }
    if (std::strncmp(argv[i], kFormatFlag, sizeof kFormatFlag - 1) == 0) format = argv[i] + sizeof kFormatFlag - 1;
  }

  // An executable with Interleaved() benchmarks runs every repetition in a
  // random order, unless the command line says otherwise.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = std::string(kInterleaveFlag) + "=true";
  bool interleaved = InterleavedRun(), chosen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.substr(0, sizeof kInterleaveFlag - 1) != kInterleaveFlag) continue;
    std::string_view value = arg.substr(sizeof kInterleaveFlag - 1);
    if (!value.empty() && value.front() != '=') continue;
    if (!value.empty()) value.remove_prefix(1);
    chosen = true;
    interleaved = !(value == "false" || value == "0" || value == "no" || value == "off");
  }
  if (interleaved && !chosen) args.push_back(interleave.data());
  int count = int(args.size());
  args.push_back(nullptr);

  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  for (const RegisteredGoal& g : RegisteredGoals()) benchmark::AddCustomContext("sys_goal " + g.name, g.goal.Text());
  const bool resettable = ResetPeakRss();
  // Interleaved, a benchmark's runs are reported when its last repetition ends.
  benchmark::AddCustomContext("sys_peak_rss", !resettable   ? "the process so far"
                                              : interleaved ? "each benchmark with those interleaved"
                                                            : "each benchmark");

  std::unique_ptr<benchmark::BenchmarkReporter> inner;
  if (format == "json") {
    inner = std::make_unique<benchmark::JSONReporter>();
  } else if (format == "console") {
    inner = std::make_unique<benchmark::ConsoleReporter>(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                                                : benchmark::ConsoleReporter::OO_None);
  }
  if (inner) {
    PeakRssReporter reporter(std::move(inner), resettable);
    benchmark::RunSpecifiedBenchmarks(&reporter);
  } else {
    // Other formats (csv) keep the library's own reporter, without the memory figure.
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace sysbench
