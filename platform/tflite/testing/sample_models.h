// platform/tflite/testing/sample_models.h
//
// Small valid models for tests and fuzz targets.
#pragma once

#include <cstdint>
#include <vector>

namespace tflite::testing {

// A streaming keyword-spotting shaped model that uses every builtin kernel of the
// interpreter: QUANTIZE, FULLY_CONNECTED (int8 and float), DEQUANTIZE, SVDF,
// RESHAPE, CONCATENATION, ADD, MUL, LOGISTIC, TANH, RELU, SOFTMAX. Input 0 is
// float [1, 8]; output 0 float [1, 4].
std::vector<uint8_t> KeywordSpottingModel();

}  // namespace tflite::testing
