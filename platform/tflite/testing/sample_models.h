// platform/tflite/testing/sample_models.h
//
// Small valid models for tests and fuzz targets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tflite::testing {

// A streaming keyword-spotting shaped model that uses every builtin kernel of the
// interpreter: QUANTIZE, FULLY_CONNECTED (int8 and float), DEQUANTIZE, SVDF,
// RESHAPE, CONCATENATION, ADD, MUL, LOGISTIC, TANH, RELU, SOFTMAX. Input 0 is
// float [1, 8]; output 0 float [1, 4].
std::vector<uint8_t> KeywordSpottingModel();

// A model of the shape of a hotword network: float [1, 960] -> FULLY_CONNECTED
// int8 [128, 960] -> FULLY_CONNECTED int8 [128, 128] -> SVDF (int8 feature
// weights [128, 128], rank 2, memory 10) -> FULLY_CONNECTED int8 [2, 64] ->
// float [1, 2].
std::vector<uint8_t> HotwordSizedModel();

// One CONCATENATION operator with `outputs` outputs, each a tensor of its own,
// and `inputs` inputs that all name the graph input except the last, which is
// the operator's own last output.
std::vector<uint8_t> SelfWritingWideOperatorModel(int outputs, int inputs);

// `operators` FULLY_CONNECTED operators that each read the int8 graph input
// [1, depth] and one int8 constant [units, depth] they all share, and each
// write an output of their own.
std::vector<uint8_t> SharedWeightsModel(int operators, int units, int depth);

// Models far past any speech network, each with a text its refusal reports:
// one operator of 10^5 outputs and 4 x 10^6 inputs that writes its own input,
// and 10,000 small operators that read one shared 16 MB constant.
struct HugeModel {
  const char* name;
  std::vector<uint8_t> bytes;
  std::string refusal;
};
std::vector<HugeModel> HugeModels();

// The exit status for a child that tried to load a HugeModel and was refused:
// 0 when one of the logged texts holds the refusal, else 2 after printing them
// to the standard error stream.
int RefusalStatus(const std::vector<std::string>& logged, const std::string& refusal);

}  // namespace tflite::testing
