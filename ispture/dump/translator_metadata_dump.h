// ispture/dump/translator_metadata_dump.h
//
// The ISP block entries of a tuning dump: FillTranslatorMetadata() records, for
// one block entry, the block's tuning message as applied (from the entry's tuning
// bundle) and the translator's inputs (from the entry's record) into the block's
// translator-input message, the holder the caller found in the dump bundle.
//
// The entry name picks the record type (cadmo/translator_metadata.h) and the
// holder message. Errors, as statuses: a name without a filler is unimplemented;
// a missing record, a missing or mistyped tuning block and a holder of another
// type are invalid-argument. All lookups pass before anything is written, except
// for "GtnrNmap", which writes step by step.
//
// Example:
//   cadmo::CommonTuningMetadataBundle bundle;
//   cadmo::Status s = cadmo::FillTranslatorMetadata(
//       "DpcTuning", record, *bundle.GetBlockTuningMetadata("DpcTuning"));
#pragma once

#include <memory>
#include <string_view>

#include "cadmo/status.h"
#include "cadmo/tuning_metadata.h"

namespace cadmo {

Status FillTranslatorMetadata(std::string_view name, std::shared_ptr<const OpaqueMetadata> record,
                              TuningMetadata& holder);

}  // namespace cadmo
