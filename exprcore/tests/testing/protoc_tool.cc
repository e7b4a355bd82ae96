/*
 * Turns protobuf text into bytes and back by running the protoc binary as a child process, so that
 * tests get their data from protobuf itself. Encode, Decode and DecodeRaw each build an argument
 * list and hand it to RunProtoc, which passes input and output through three files in a directory
 * private to the process. Since those files are reused, runs take turns under a lock. A failed
 * encoding is reported to the running test, while a failed decoding comes back as text.
 */
#include "exprcore/tests/testing/protoc_tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace exprcore_testing {
namespace {

struct RunResult {
  int exit_code;
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Created once, on first use, so test processes running side by side do not overwrite each other's
// files. mkdtemp replaces the X's in place and therefore needs a writable, null-terminated buffer.
const std::string& WorkDir() {
  static const std::string dir = [] {
    const char* base = std::getenv("TEST_TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/exprcore_protoc.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) std::abort();
    return std::string(buffer.data());
  }();
  return dir;
}

// Runs protoc with `args`, feeding `input` on standard input.
RunResult RunProtoc(const std::vector<std::string>& args, const std::string& input) {
  // Held until both output files have been read, because the next run truncates them.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  const std::string in_path = WorkDir() + "/in";
  const std::string out_path = WorkDir() + "/out";
  const std::string err_path = WorkDir() + "/err";
  {
    // The inner scope closes and flushes the file before the child opens it.
    std::ofstream in(in_path, std::ios::binary | std::ios::trunc);
    in.write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  std::vector<std::string> argv_strings = {EXPRCORE_PROTOC,
                                           "-I" EXPRCORE_PROTO_ROOT,
                                           "-I" EXPRCORE_TESTDATA_DIR,
                                           "-I" EXPRCORE_PROTOBUF_INCLUDE};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into argv_strings, which must not change from here until the spawn.
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid;
  // posix_spawn does not search PATH, so EXPRCORE_PROTOC has to be a usable path. It returns an
  // error number, with 0 for success.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {-1, "", "could not start protoc"};
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and is reported as -1, so callers need only test
  // for nonzero.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out_path), ReadFile(err_path)};
}

const std::vector<std::string>& SchemaFiles() {
  static const std::vector<std::string> files = {
      "vistreo/pirrel/transform.proto", "vistreo/pirrel/ffi_core/ffi_core.proto",
      "vistreo/pirrel/impl/empty_message.proto", "cards.proto"};
  return files;
}

}  // namespace

std::string Protoc::Encode(const std::string& type, const std::string& text) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, std::string>, std::string> cache;
  {
    // The lock covers only the lookup, not the protoc run. Two threads may encode the same text at
    // once, and then both store the result. Failures are not cached.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find({type, text});
    if (it != cache.end()) return it->second;
  }
  std::vector<std::string> args = {"--encode=" + type};
  args.insert(args.end(), SchemaFiles().begin(), SchemaFiles().end());
  RunResult result = RunProtoc(args, text);
  if (result.exit_code != 0) {
    ADD_FAILURE() << "protoc --encode=" << type << " refused:\n" << text << "\n" << result.err;
    return "";
  }
  std::lock_guard<std::mutex> lock(mutex);
  cache[{type, text}] = result.out;
  return result.out;
}

std::string Protoc::Decode(const std::string& type, const std::string& bytes) {
  std::vector<std::string> args = {"--decode=" + type};
  args.insert(args.end(), SchemaFiles().begin(), SchemaFiles().end());
  RunResult result = RunProtoc(args, bytes);
  // Returns the error as text, which then shows up in the caller's comparison.
  if (result.exit_code != 0) return "<error: " + result.err + ">";
  return result.out;
}

std::string Protoc::DecodeRaw(const std::string& bytes) {
  RunResult result = RunProtoc({"--decode_raw"}, bytes);
  if (result.exit_code != 0) return "<error: " + result.err + ">";
  return result.out;
}

}  // namespace exprcore_testing
