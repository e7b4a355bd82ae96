// Front-end configurations as data files carry them: read, turned into
// parameters and a state, without undefined behaviour or a hang.
#include <cstddef>
#include <cstdint>

#include "platform/log/log.h"
#include "speechfront/frontend/frontend_config.h"
#include "speechfront/frontend/frontend_params.h"
#include "speechfront/frontend/frontend_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (platform::log::SetSink([](auto, auto, auto) {}), true);
  (void)quiet;
  using namespace speech_fendle;
  SpeechArena arena = SpeechArena::Create();
  TaggedStructReader reader{data, size, 0};
  const auto* config = ReadTaggedStructAs<FrontendConfig>(kFrontendConfigSpec, reader, arena);
  const FrontendParams* params =
      config == nullptr ? nullptr : CreateFrontendParams(*config, 16000, -1, -1, nullptr, arena);
  // The feature ring grows with the window the file asks for; very large ones
  // are legitimate but only exhaust the fuzzer's memory.
  if (params != nullptr && params->window_values < (1 << 20)) {
    CreateFrontendState(1, *params, nullptr, arena);
  }
  arena.Destroy();
  return 0;
}
