/*
 * Sends text to one process-wide hook, or to standard output while that hook is empty; a mutex
 * guards the hook, and a scoped capture swaps in its own and restores the previous one at its end.
 */
#include "platform/toolkit/runtime/console.h"

#include <cstdio>
#include <mutex>

namespace toolkit {
namespace {

std::mutex& HookMutex() {
  static std::mutex mutex;
  return mutex;
}

PrintHook& Hook() {
  static PrintHook hook;
  return hook;
}

}  // namespace

void Print(std::string_view text) {
  // The hook is copied under the lock but called outside it, so a hook that calls SetPrintHook
  // does not deadlock.
  PrintHook hook;
  {
    std::lock_guard<std::mutex> lock(HookMutex());
    hook = Hook();
  }
  if (hook) {
    hook(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

PrintHook SetPrintHook(PrintHook hook) {
  std::lock_guard<std::mutex> lock(HookMutex());
  std::swap(hook, Hook());
  return hook;
}

ScopedPrintCapture::ScopedPrintCapture()
    : previous_(SetPrintHook([this](std::string_view text) { lines_.emplace_back(text); })) {}

ScopedPrintCapture::~ScopedPrintCapture() { SetPrintHook(std::move(previous_)); }

}  // namespace toolkit
