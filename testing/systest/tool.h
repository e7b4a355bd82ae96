// File: testing/systest/tool.h
//
// Outside tools run from tests (and benchmarks): a program or a shell command
// line run as a child process, with bytes on its standard input, returning its
// exit status and everything it wrote.
//  - RunTool(): a program and its arguments, found on PATH like a shell would;
//  - RunShell(): a command line run by /bin/sh -c (pipes, redirections);
//  - HaveTool(): whether a program can be found;
//  - SYSTEST_REQUIRE_TOOL(): skips the current gtest, saying which tool is
//    missing, when it cannot be found.
// It includes no header of a deliverable, so every test and benchmark may use it.
//
// Example:
//   TEST(Png, ZbarimgReadsTheCode) {
//     SYSTEST_REQUIRE_TOOL("zbarimg");   // skipped, with the tool's name, without it
//     systest::ToolResult r = systest::RunTool({"zbarimg", "--quiet", "--raw", path});
//     EXPECT_EQ(r.exitCode, 0) << r.err;
//     EXPECT_EQ(r.out, "hello\n");
//   }
//   systest::RunShell("printf %s ab | wc -c").out;   // "2\n"
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace systest {

// ToolResult
//
// What a finished child did. `started` is false when the program could not be
// run at all (not found, not executable); `exitCode` is its exit status, or -1
// when it did not start or was ended by a signal (then `signal` says which).
struct ToolResult {
  bool started = false;
  int exitCode = -1;
  int signal = 0;
  std::string out;
  std::string err;

  // Started and exited with status 0.
  bool ok() const { return started && exitCode == 0; }
};

// RunTool()
//
// Runs argv[0] (looked up on PATH unless it holds a "/") with the arguments
// that follow, `input` on its standard input, and `environment` ("NAME=value")
// added to this process's environment (an entry overrides the variable of the
// same name). Waits for it to end; its standard output and error are kept
// apart, whole, whatever their size.
ToolResult RunTool(const std::vector<std::string>& argv, std::string_view input = {},
                   const std::vector<std::string>& environment = {});

// RunShell()
//
// RunTool({"/bin/sh", "-c", command}, input): for command lines with pipes or
// redirections. A command the shell cannot find exits with 127.
ToolResult RunShell(const std::string& command, std::string_view input = {});

// HaveTool()
//
// Whether `name` is an executable file: a path when it holds a "/", else a
// program on PATH.
bool HaveTool(const std::string& name);

}  // namespace systest

// SYSTEST_REQUIRE_TOOL(name)
//
// In a test body: skips the rest of the test when `name` cannot be found (see
// HaveTool), with a message naming the tool. Needs <gtest/gtest.h>, which the
// test includes.
#define SYSTEST_REQUIRE_TOOL(name)                                                             \
  if (!::systest::HaveTool(name))                                                              \
  GTEST_SKIP() << "outside tool not found: " << (name)                                         \
               << " (scripts/bootstrap installs the tools the tests use)"
