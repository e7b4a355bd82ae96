/*
 * Builds an endpointer data file in memory: the options fill a config, a tiny hand-made network
 * scores the energy of the speech band, and the tagged-struct encoder turns both into bytes. A
 * text id gets its checksum after encoding, since that step works on the encoded bytes. An empty
 * result means that encoding or the checksum failed.
 */
#include "speechfront/endpointer/testing/synthetic_endpointer.h"

#include "speechfront/hotword/testing/synthetic_hotword.h"
#include "speechfront/nn/testing/network_builder.h"

namespace speech_fendle::testing {
namespace {

constexpr int kChannels = 40;

// Unit 0: (sum of the speech band's features - channels x level) / (4 x
// channels); unit 1: 0. Then a fixed softmax of a / 16.
NetworkBuilder EnergyNetwork(int32_t level) {
  const int low = SyntheticChannel(300.0), high = SyntheticChannel(3400.0);
  const int band = high - low + 1;
  std::vector<int8_t> weights(2 * kChannels, 0);
  // Sets weights only among the first 40, those of unit 0. With the bias and divisor below, a band
  // mean of 214 at level 150 gives (214 - 150) / 4 = 16, and a mean of 150 gives 0, equal to unit
  // 1.
  for (int c = low; c <= high; ++c) weights[static_cast<size_t>(c)] = 1;
  NetworkBuilder b;
  b.Add(FullyConnectedLayer(kChannels, 2, weights, {-band * level, 0}, 4 * band))
      .Add(FullyConnectedLayer(2, 2, {1, 0, 0, 1}, {0, 0}, 16))
      .OutputFunction(1);
  return b;
}

}  // namespace

std::vector<uint8_t> SyntheticEndpointerFile(const SyntheticEndpointerOptions& o) {
  DnnEndpointerDataFile file{};
  DnnEndpointerConfig& config = file.config;
  config.threshold = o.threshold;
  config.num_targets = 2;
  config.target_class = o.target_class;
  config.frontend_config = SyntheticFrontendConfig(o.stacker_step);
  config.ep_machine_config = o.machine;
  NetworkBuilder network = EnergyNetwork(o.level);
  NeuralNetConfig network_config = network.Config();
  if (o.network) file.ep_nn_config = &network_config;

  // `file` only points at the id and at network_config, so both must live until the encode below.
  const std::vector<uint8_t> id = ModelIdBytes(o.model_id_text, o.raw_model_id);
  file.model_id_length = static_cast<uint16_t>(id.size());
  file.model_id = id.empty() ? nullptr : id.data();

  std::vector<uint8_t> bytes;
  if (!EncodeTaggedStruct(kDnnEndpointerDataFileSpec, &file, &bytes)) return {};
  if (!o.raw_model_id && o.model_id_text && !EndWithChecksum(bytes)) return {};
  return bytes;
}

}  // namespace speech_fendle::testing
