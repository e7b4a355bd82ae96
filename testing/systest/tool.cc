/*
 * Runs a child process to completion with its standard streams held in memory files. RunTool
 * writes the input first, starts the program, waits for it to end and only then reads both
 * outputs; RunShell goes through it with /bin/sh. A failure to start or to wait comes back as text
 * in err, with started left false. HaveTool starts nothing and walks PATH itself.
 */
#include "testing/systest/tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

extern char** environ;

namespace systest {
namespace {

// An anonymous in-memory file, closed with its owner. The child's three
// standard streams are such files, so neither side can block on a full pipe
// and no file is left behind.
class MemoryFile {
 public:
  // Close-on-exec keeps these descriptors out of the program; the dup2 copies on 0, 1 and 2 do not
  // carry the flag and stay open.
  explicit MemoryFile(const char* name) : fd_(::memfd_create(name, MFD_CLOEXEC)) {}
  ~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  int fd() const { return fd_; }

  bool write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    // A dup2 copy shares its file offset with the original, so without this rewind the child would
    // start reading at the end of its input.
    return ::lseek(fd_, 0, SEEK_SET) == 0;
  }

  std::string readAll() const {
    std::string text;
    // The child's writes moved the shared offset to the end.
    if (::lseek(fd_, 0, SEEK_SET) != 0) return text;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    return text;
  }

 private:
  int fd_;
};

// This process's environment with `overrides` put in place of (or beside) the
// variables of the same names.
std::vector<std::string> Environment(const std::vector<std::string>& overrides) {
  // The map holds the latest entry for a name and order the place where it first appeared, so
  // HOME=/elsewhere after an inherited HOME=/root replaces it in the same position and the child
  // sees one HOME.
  std::map<std::string, std::string> named;
  std::vector<std::string> order;
  auto put = [&](const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('='));
    if (named.find(name) == named.end()) order.push_back(name);
    named[name] = entry;
  };
  for (char** e = environ; *e != nullptr; ++e) put(*e);
  for (const std::string& entry : overrides) put(entry);
  std::vector<std::string> all;
  for (const std::string& name : order) all.push_back(named[name]);
  return all;
}

// The pointers borrow the strings' buffers, so the vector must outlive them unchanged; the closing
// null is the end mark that argv and envp need.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

bool IsExecutableFile(const std::string& path) {
  struct stat info;
  // The regular-file test matters because a directory such as /bin also passes X_OK.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& argv, std::string_view input,
                   const std::vector<std::string>& environment) {
  ToolResult result;
  if (argv.empty()) {
    result.err = "no program given";
    return result;
  }
  MemoryFile in("systest_in"), out("systest_out"), err("systest_err");
  if (in.fd() < 0 || out.fd() < 0 || err.fd() < 0 || !in.write(input)) {
    result.err = std::string("cannot make the child's streams: ") + std::strerror(errno);
    return result;
  }
  std::vector<std::string> args = argv;
  std::vector<char*> argp = Pointers(args);
  std::vector<std::string> env = Environment(environment);
  std::vector<char*> envp = Pointers(env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fd(), 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd(), 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd(), 2);
  pid_t pid = 0;
  // posix_spawnp searches this process's PATH, as a shell would, and reports a
  // program it could not execute as its own error.
  const int spawned = ::posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number, so the message uses that value and not errno.
  if (spawned != 0) {
    result.err = "cannot run " + argv[0] + ": " + std::strerror(spawned);
    return result;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      result.err = "lost the child " + argv[0] + ": " + std::strerror(errno);
      return result;
    }
  }
  result.out = out.readAll();
  result.err = err.readAll();
  // Set only once the child has been waited for, so the earlier returns keep started false and
  // exitCode -1.
  result.started = true;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

ToolResult RunShell(const std::string& command, std::string_view input) {
  return RunTool({"/bin/sh", "-c", command}, input);
}

bool HaveTool(const std::string& name) {
  if (name.empty()) return false;
  if (name.find('/') != std::string::npos) return IsExecutableFile(name);
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    const size_t end = folders.find(':', start);
    std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An empty PATH entry means the current folder: "/a::/b" is tried as "/a", "." and "/b".
    if (folder.empty()) folder = ".";
    if (IsExecutableFile(folder + "/" + name)) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

}  // namespace systest
