// speechfront/nn/op_resolver.h
//
// HotwordSpeakerIdCustomOpResolver: the operations the speech front end's
// embedded models may use: 53 builtin operators, each for its range of versions,
// and the custom operation "Svdf3D" version 1.
#pragma once

#include "platform/tflite/op_resolver.h"

namespace speech_fendle {

class HotwordSpeakerIdCustomOpResolver : public tflite::MutableOpResolver {
 public:
  HotwordSpeakerIdCustomOpResolver();
};

}  // namespace speech_fendle
