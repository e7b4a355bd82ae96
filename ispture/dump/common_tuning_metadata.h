// ispture/dump/common_tuning_metadata.h
//
// The bundle in which one frame's tuning debug record is gathered before it is
// serialized: one holder per ISP block, keyed by the block's name, with that
// block's translator-input message, and one holder per record section, keyed by
// the section's name.
//  - CommonTuningMetadata<T>: the holder of one message T, reached through its
//    member `proto` after a down-cast from TuningMetadata.
//  - CommonTuningMetadataBundle: GetBlockTuningMetadata() (made on first request)
//    and CreateTuningMetadataForBlock() (made anew) for the 35 block names,
//    GetMutableTuningMetadataProto<T>() for the nine sections, and
//    SerializeToString(), which copies everything into a fresh
//    kestcam.TuningDebugMetadata and gives its wire bytes.
//
// Example:
//   cadmo::CommonTuningMetadataBundle bundle;
//   auto* blc = static_cast<cadmo::CommonTuningMetadata<kestcam::BlcOnlineTranslatorInputs>*>(
//       bundle.GetBlockTuningMetadata("BlcTuning"));
//   blc->proto.set_digital_gain(2.0f);
//   bundle.GetMutableTuningMetadataProto<kestcam::SensorOutput>("SensorOutput")->set_exposure_type(1);
//   std::string record = bundle.SerializeToString();
#pragma once

#include <absl/container/flat_hash_map.h>
#include <absl/strings/string_view.h>

#include <memory>
#include <string>
#include <string_view>

#include "cadmo/tuning_metadata.h"
#include "ispture/dump/dump_block_keys.h"
#include "ispture/v9_shared/protos/bvq_tuning_debug_metadata.pb.h"
#include "ispture/v9_shared/protos/common.pb.h"

// The block keys, ISPTURE_DUMP_BLOCKS (key, held message of kestcam and field of
// the record's translator_inputs), are made from the record's schema, one per
// field of kestcam.OnlineTranslatorInputs (ispture/dump/CMakeLists.txt).

// The section keys: key, held message (of kestcam) and field of the record.
#define ISPTURE_DUMP_SECTIONS(X)                                        \
  X("TuningPoint", TuningPoint, tuning_point)                           \
  X("ControllerInputs", CadmoControllerInputs, controller_inputs)       \
  X("OfflineInputs", OfflineInputs, offline_inputs)                     \
  X("SensorConfig", SensorConfig, sensor_config)                        \
  X("FaceDetectionNodeOutputs", FaceDetectionData, face_detection_data) \
  X("OnlineTranslatorOutputs", OnlineTranslatorOutputs, translator_outputs) \
  X("ControllerOutputs", CadmoControllerOutputs, controller_outputs)    \
  X("ElectronicImageStabilization", EisCatNodeData, eis_cat_node_data)  \
  X("SensorOutput", SensorOutput, sensor_output)

namespace cadmo {

// The holder of one message T.
template <typename T>
class CommonTuningMetadata : public TuningMetadata {
 public:
  CommonTuningMetadata() = default;
  ~CommonTuningMetadata() override = default;

  T proto;
};

#define ISPTURE_DUMP_EXTERN_HOLDER(key, message, field) \
  extern template class CommonTuningMetadata<kestcam::message>;
ISPTURE_DUMP_BLOCKS(ISPTURE_DUMP_EXTERN_HOLDER)
ISPTURE_DUMP_SECTIONS(ISPTURE_DUMP_EXTERN_HOLDER)
#undef ISPTURE_DUMP_EXTERN_HOLDER

class CommonTuningMetadataBundle : public TuningMetadataBundle {
 public:
  CommonTuningMetadataBundle() = default;
  CommonTuningMetadataBundle(const CommonTuningMetadataBundle&) = delete;
  CommonTuningMetadataBundle& operator=(const CommonTuningMetadataBundle&) = delete;
  ~CommonTuningMetadataBundle() override;

  // The block's holder, made empty on first request; null for a name that is
  // not one of the 35 block keys (exact bytes).
  TuningMetadata* GetBlockTuningMetadata(std::string_view block_name) override;
  // The record, in the protobuf wire format; the empty string for an empty bundle.
  std::string SerializeToString() const override;

  // Makes the block's holder anew (an earlier one is destroyed); null for a
  // name that is not a block key.
  TuningMetadata* CreateTuningMetadataForBlock(std::string_view block_name);

  // The message held under a section key, made empty when the key has none. A
  // key that already holds another message type stops the process. Defined for
  // the nine section messages.
  template <typename T>
  T* GetMutableTuningMetadataProto(std::string_view key);

 private:
  absl::flat_hash_map<std::string, std::unique_ptr<TuningMetadata>> metadata_;
};

#define ISPTURE_DUMP_EXTERN_SECTION(key, message, field) \
  extern template kestcam::message*                      \
  CommonTuningMetadataBundle::GetMutableTuningMetadataProto<kestcam::message>(std::string_view);
ISPTURE_DUMP_SECTIONS(ISPTURE_DUMP_EXTERN_SECTION)
#undef ISPTURE_DUMP_EXTERN_SECTION

}  // namespace cadmo
