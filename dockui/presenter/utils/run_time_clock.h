// dockui/presenter/utils/run_time_clock.h
//
// runTimeClockNow(): the wall time of the current isolate's clock (a virtual
// clock in tests), or the machine's clock when no isolate runs on this thread.
// It is what currentTimeProvider (utils.h) reads unless a test replaces it.
#pragma once

#include <chrono>

namespace dockui::presenter {

std::chrono::system_clock::time_point runTimeClockNow();

}  // namespace dockui::presenter
