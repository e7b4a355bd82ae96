// exprcore/testing/process.h
//
// Runs a program as a real process with bytes on its standard input and returns
// its exit code and what it wrote.
#pragma once

#include <string>
#include <vector>

namespace exprcore_testing {

struct ProcessResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// argv[0] is the program's path; `environment` ("NAME=value") is added to this
// process's environment.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input,
                         const std::vector<std::string>& environment = {});

}  // namespace exprcore_testing
