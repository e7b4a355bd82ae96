/*
 * Runs a child process with its three standard streams redirected to files in a private temporary
 * directory. RunProcess writes the input file, spawns the child, waits for it to end, and only
 * then reads the output files. With files instead of pipes, neither side can block on a full pipe,
 * however much the child prints.
 */
#include "exprcore/testing/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

extern char** environ;

namespace exprcore_testing {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string& WorkDir() {
  static const std::string dir = [] {
    const char* base = std::getenv("TEST_TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/exprcore_test.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated buffer.
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) std::abort();
    return std::string(buffer.data());
  }();
  return dir;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv_strings, const std::string& input,
                         const std::vector<std::string>& environment) {
  // One child at a time: the three files are shared.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  const std::string in_path = WorkDir() + "/in";
  const std::string out_path = WorkDir() + "/out";
  const std::string err_path = WorkDir() + "/err";
  {
    // The inner scope closes the stream, which flushes the input to disk before the child opens
    // it.
    std::ofstream in(in_path, std::ios::binary | std::ios::trunc);
    in.write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  std::vector<std::string> args = argv_strings;
  std::vector<char*> argv;
  // These pointers lead into the strings of `args`, which must stay alive and unchanged until the
  // spawn.
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_strings = environment;
  std::vector<char*> envp;
  // Additions precede the inherited variables, so a lookup that scans from the front finds them
  // first.
  for (std::string& s : env_strings) envp.push_back(s.data());
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Without a child `pid` is not set, so this return has to come before waitpid.
  if (spawned != 0) return {-1, "", "could not start " + argv_strings[0]};
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and reports -1, the same code as a failed start.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out_path), ReadFile(err_path)};
}

}  // namespace exprcore_testing
