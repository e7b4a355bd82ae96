// speechfront/jni/hotword_native.h
//
// The record behind a VeltraHotwordData handle, shared by the exports of the
// data object and of the recognizers made from it.
#pragma once

#include <jni.h>

#include <cstdint>

#include "speechfront/hotword/hotword_data.h"

namespace speech_fendle {

struct HotwordDataNative {
  LoadedHotwordData* loaded;
  uint8_t* buffer;  // 16-byte aligned copy of the Java bytes
  int64_t buffer_size;
  int32_t num_channels;
  int32_t channel_to_use;
};

inline HotwordDataNative* HotwordDataFromHandle(jlong handle) {
  return reinterpret_cast<HotwordDataNative*>(static_cast<intptr_t>(handle));
}

}  // namespace speech_fendle
