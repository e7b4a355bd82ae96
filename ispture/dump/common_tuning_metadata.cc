#include "ispture/dump/common_tuning_metadata.h"

#include <functional>
#include <string>
#include <typeinfo>

#include "cadmo/check.h"
#include "cadmo/log.h"

namespace cadmo {

namespace {

// The hash maps' lookups take abseil's own string view.
absl::string_view Key(std::string_view name) { return absl::string_view(name.data(), name.size()); }

constexpr const char* kFile = "ispture/dump/common_tuning_metadata";

// What the bundle knows of one key: how to make its holder and how to copy the
// held message into its place in the record (false when the holder is of
// another type).
struct KeyEntry {
  std::unique_ptr<TuningMetadata> (*create)();
  std::function<bool(const TuningMetadata& holder, kestcam::TuningDebugMetadata& record)> copy;
  // Whether the copied section is written to the informational log.
  bool log_copy;
};

template <typename T>
std::unique_ptr<TuningMetadata> CreateHolder() {
  return std::make_unique<CommonTuningMetadata<T>>();
}

// The entry of a key holding T, copied to the record field that `destination` gives.
template <typename T>
KeyEntry MakeEntry(T* (*destination)(kestcam::TuningDebugMetadata&), bool log_copy) {
  return {&CreateHolder<T>,
          [destination](const TuningMetadata& holder, kestcam::TuningDebugMetadata& record) {
            const auto* typed = dynamic_cast<const CommonTuningMetadata<T>*>(&holder);
            if (typed == nullptr) return false;
            destination(record)->CopyFrom(typed->proto);
            return true;
          },
          log_copy};
}

using KeyTable = absl::flat_hash_map<absl::string_view, KeyEntry>;
using Record = kestcam::TuningDebugMetadata;

// The 35 block keys, made once and only read afterwards.
const KeyTable& BlockTable() {
  static const KeyTable* const table = new KeyTable{
#define ISPTURE_DUMP_BLOCK_ENTRY(key, message, field)                                         \
  {key, MakeEntry<kestcam::message>(                                                          \
            [](Record& r) { return r.mutable_translator_inputs()->mutable_##field(); }, false)},
      ISPTURE_DUMP_BLOCKS(ISPTURE_DUMP_BLOCK_ENTRY)
#undef ISPTURE_DUMP_BLOCK_ENTRY
  };
  return *table;
}

// The nine section keys; the tuning point and the offline inputs are also logged.
const KeyTable& SectionTable() {
  static const KeyTable* const table = new KeyTable{
#define ISPTURE_DUMP_SECTION_ENTRY(key, message, field)                         \
  {key, MakeEntry<kestcam::message>([](Record& r) { return r.mutable_##field(); }, \
                                    std::string_view(key) == "TuningPoint" ||      \
                                        std::string_view(key) == "OfflineInputs")},
      ISPTURE_DUMP_SECTIONS(ISPTURE_DUMP_SECTION_ENTRY)
#undef ISPTURE_DUMP_SECTION_ENTRY
  };
  return *table;
}

}  // namespace

#define ISPTURE_DUMP_HOLDER(key, message, field) template class CommonTuningMetadata<kestcam::message>;
ISPTURE_DUMP_BLOCKS(ISPTURE_DUMP_HOLDER)
ISPTURE_DUMP_SECTIONS(ISPTURE_DUMP_HOLDER)
#undef ISPTURE_DUMP_HOLDER

CommonTuningMetadataBundle::~CommonTuningMetadataBundle() = default;

TuningMetadata* CommonTuningMetadataBundle::CreateTuningMetadataForBlock(std::string_view block_name) {
  const KeyTable& blocks = BlockTable();
  const auto it = blocks.find(Key(block_name));
  if (it == blocks.end()) return nullptr;
  std::unique_ptr<TuningMetadata>& slot = metadata_[Key(block_name)];
  slot = it->second.create();
  return slot.get();
}

TuningMetadata* CommonTuningMetadataBundle::GetBlockTuningMetadata(std::string_view block_name) {
  if (!BlockTable().contains(Key(block_name))) return nullptr;
  const auto it = metadata_.find(Key(block_name));
  if (it != metadata_.end() && it->second != nullptr) return it->second.get();
  return CreateTuningMetadataForBlock(block_name);
}

template <typename T>
T* CommonTuningMetadataBundle::GetMutableTuningMetadataProto(std::string_view key) {
  std::unique_ptr<TuningMetadata>& slot = metadata_[Key(key)];
  if (slot == nullptr) slot = std::make_unique<CommonTuningMetadata<T>>();
  auto* metadata = dynamic_cast<CommonTuningMetadata<T>*>(slot.get());
  CADMO_CHECK_AT(kFile, PublishedLine(105), metadata != nullptr,
                 std::string(" metadata missing for ") + std::string(key) + ", type:  " +
                     typeid(CommonTuningMetadata<T>*).name());
  return &metadata->proto;
}

#define ISPTURE_DUMP_SECTION_GETTER(key, message, field) \
  template kestcam::message*                             \
  CommonTuningMetadataBundle::GetMutableTuningMetadataProto<kestcam::message>(std::string_view);
ISPTURE_DUMP_SECTIONS(ISPTURE_DUMP_SECTION_GETTER)
#undef ISPTURE_DUMP_SECTION_GETTER

std::string CommonTuningMetadataBundle::SerializeToString() const {
  kestcam::TuningDebugMetadata record;
  if (!metadata_.empty()) {
    const KeyTable& blocks = BlockTable();
    const KeyTable& sections = SectionTable();
    for (const auto& [key, holder] : metadata_) {
      if (holder == nullptr) continue;
      const KeyEntry* entry = nullptr;
      if (const auto it = blocks.find(key); it != blocks.end()) {
        entry = &it->second;
      } else if (const auto it = sections.find(key); it != sections.end()) {
        entry = &it->second;
      } else {
        LogLine(LogSeverity::kWarning, kFile, PublishedLine(130),
                "TuningDump: Unable to fill tuning debug metadata for " + key);
        continue;
      }
      // The bundle's operations keep each key's holder type; one of another
      // type is left out rather than read as the wrong message.
      if (!entry->copy(*holder, record)) {
        LogLine(LogSeverity::kError, kFile, PublishedLine(137),
                "TuningDump: Holder of unexpected type for " + key);
        continue;
      }
      if (entry->log_copy && IsLogSeverityOn(LogSeverity::kInfo)) {
        const google::protobuf::Message& copied =
            key == "TuningPoint" ? static_cast<const google::protobuf::Message&>(record.tuning_point())
                                 : record.offline_inputs();
        LogLine(LogSeverity::kInfo, kFile, PublishedLine(145), "DumpInfo: " + copied.DebugString());
      }
    }
  }
  std::string out;
  record.SerializeToString(&out);
  return out;
}

}  // namespace cadmo
