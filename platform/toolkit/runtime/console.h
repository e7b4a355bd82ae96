// platform/toolkit/runtime/console.h
//
// The run time's console print. Every line goes through one replaceable hook
// (standard output by default), so tests and embedders can capture it.
//
// Example:
//   toolkit::ScopedPrintCapture capture;
//   toolkit::Print("hello");
//   capture.lines();  // {"hello"}
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

using PrintHook = std::function<void(std::string_view text)>;

// Print()
//
// Hands `text` to the print hook; the default hook writes it and a line end to
// standard output. Thread-safe.
void Print(std::string_view text);

// SetPrintHook()
//
// Replaces the hook (an empty function restores standard output) and returns the
// previous one.
PrintHook SetPrintHook(PrintHook hook);

// ScopedPrintCapture: records every printed text for its lifetime.
class ScopedPrintCapture {
 public:
  ScopedPrintCapture();
  ~ScopedPrintCapture();
  ScopedPrintCapture(const ScopedPrintCapture&) = delete;
  ScopedPrintCapture& operator=(const ScopedPrintCapture&) = delete;
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
  PrintHook previous_;
};

}  // namespace toolkit
