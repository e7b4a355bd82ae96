// The ISP block entries of a tuning dump: one filler per block kind, and the
// dispatcher that picks it by entry name.
#include "ispture/dump/translator_metadata_dump.h"

#include <array>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "cadmo/str_cat.h"
#include "cadmo/translator_metadata.h"
#include "ispture/dump/common_tuning_metadata.h"
#include "ispture/dump/tuning_dump_utils.h"
#include "ispture/protos/bvq_tuning_block_table.h"
#include "ispture/translators/isp_tuning_block.h"
#include "ispture/v9_shared/protos/lsc_tables.pb.h"

namespace cadmo {
namespace {

namespace bvq = kestcam::brindlecove;
using tuning_dump_utils::FillCcmTuning;
using tuning_dump_utils::FillWbTuning;

// Starts the error text of block lookups and holder mismatches; the dispatcher at the end writes
// its own longer text that also carries the function name.
constexpr char kPrefix[] = "BvqTuningDumpController: ";

// A block's tuning message, with the block kept alive while it is used.
template <typename T>
struct Tuning {
  // Owns the memory that proto is read from, so copy the message out before the Tuning goes away
  // instead of keeping the bare pointer.
  std::shared_ptr<const TuningBlock> block;
  // Null only until LookUp has filled it; a Tuning that comes back with an OK status has both
  // members non-null.
  const T* proto = nullptr;
};

// The tuning message type that a block's translator-input record M holds in its
// `tuning` field.
template <typename M>
using TuningOf = std::remove_cvref_t<decltype(std::declval<const M&>().tuning())>;

// The name a block of message T has in a bundle (IspTuningBlock::GetName), which
// lives as long as the process.
template <typename T>
std::string_view BlockName() {
  // Binding by const reference and then building the view from data and size works whether name()
  // returns a reference to a string or a view by value, and nothing is copied in either case.
  const auto& name = T::descriptor()->name();
  return std::string_view(name.data(), name.size());
}

// Finds the block by the message name of T, then asks it for its message as a T. The two failures
// read differently: "is a nullptr" means the bundle has no block of that name, while "is not
// valid" means the block is there but yields no T.
template <typename T>
StatusOr<Tuning<T>> LookUp(const TuningBundle& bundle) {
  const std::string block_name(BlockName<T>());
  Tuning<T> tuning;
  // Stored in the result before anything else so that the block outlives the message pointer taken
  // from it below.
  tuning.block = bundle.GetBlock(block_name);
  if (tuning.block == nullptr) return InvalidArgumentError(StrCat(kPrefix, block_name, " is a nullptr."));
  tuning.proto = GetTuningProto<T>(*tuning.block);
  if (tuning.proto == nullptr) return InvalidArgumentError(StrCat(kPrefix, block_name, " is not valid."));
  return tuning;
}

// Checks at run time that the holder was made for message M and returns a pointer into it. The
// holder keeps ownership, so the pointer is good only as long as the holder is. With a holder made
// for another message the cast gives null, and the caller gets an error with the holder untouched.
template <typename M>
StatusOr<M*> HolderMessage(TuningMetadata& holder) {
  auto* typed = dynamic_cast<CommonTuningMetadata<M>*>(&holder);
  if (typed == nullptr) {
    return InvalidArgumentError(
        StrCat(kPrefix, "can't parse ", std::string(M::descriptor()->name()), " from metadata."));
  }
  return &typed->proto;
}

// The source rectangle stores edges while the message stores an origin and a size, so the size is
// the difference of the edges. With left 8 and right 108 the width is 100, which means right and
// bottom lie just outside the area.
void SetRoi(const GenericRect<int>& rect, kestcam::Roi* roi) {
  roi->set_left(rect.left());
  roi->set_top(rect.top());
  roi->set_width(rect.right() - rect.left());
  roi->set_height(rect.bottom() - rect.top());
}

void SetResolution(const GenericSize<int>& size, kestcam::ImageResolution* resolution) {
  resolution->set_width(size.width);
  resolution->set_height(size.height);
}

// Evaluates a StatusOr once, returns its status from the enclosing function on failure, and
// otherwise moves the value into a new variable. It expands to several statements that declare
// both lhs and lhs_or, so it needs a braced scope of its own level, cannot be the lone body of an
// if, and can use a given name only once per scope.
#define DUMP_ASSIGN(lhs, expr)        \
  auto lhs##_or = (expr);             \
  if (!lhs##_or.ok()) return lhs##_or.status(); \
  auto lhs = std::move(*lhs##_or)

// Looks up one block and the holder (in that order), then hands both to `write`.
// The block is the one whose message the record holds as its tuning, unless T
// names another.
template <typename M, typename T = TuningOf<M>, typename Write>
Status FillOne(const TuningBundle& bundle, TuningMetadata& holder, Write write) {
  // This local keeps the block alive until write has returned, which is why the callbacks below
  // can take the tuning as a plain reference.
  DUMP_ASSIGN(tuning, LookUp<T>(bundle));
  // Coming second, a holder mismatch is reported only when the block was found. Both lookups
  // finish before the first write, so a failure here leaves the holder as it was.
  DUMP_ASSIGN(message, HolderMessage<M>(holder));
  // The callback has no way to report failure; anything that can fail has to be checked before
  // this point. It runs before FillOne returns, so lambdas may capture the caller's arguments by
  // reference.
  write(*tuning.proto, *message);
  return OkStatus();
}

// A block whose tuning lands in `tuning` and which has no inputs.
template <typename M>
Status FillTuningOnly(const TuningBundle& bundle, TuningMetadata& holder) {
  // Assigns the whole message, which replaces a tuning already in the holder and leaves the holder
  // independent of the bundle afterwards.
  return FillOne<M>(bundle, holder, [](const TuningOf<M>& tuning, M& m) { *m.mutable_tuning() = tuning; });
}

// Takes the record itself and reads its inputs by position, so the indexes must follow the order
// in which the record type declares them. The bundle is dereferenced without a check because the
// dispatcher refuses a record whose bundle is null before it calls a filler.
Status FillBlc(const BlcTranslatorMetadata& r, TuningMetadata& holder) {
  return FillOne<kestcam::BlcOnlineTranslatorInputs>(
      *r.tuning_bundle(), holder, [&](const auto& tuning, auto& m) {
        *m.mutable_tuning() = tuning;
        m.set_bayer_pattern(r.input<0>());
        m.set_sensor_type(r.input<1>());
        m.set_sensor_bit_depth(r.input<2>());
        m.set_digital_gain(r.input<3>());
      });
}

// Positions 0 to 3 carry the same values as in the Blc record; the Bayer width and height follow
// at 4 and 5.
Status FillDisparity(const DisparityTranslatorMetadata& r, TuningMetadata& holder) {
  return FillOne<kestcam::DisparityOnlineTranslatorInputs>(
      *r.tuning_bundle(), holder, [&](const auto& tuning, auto& m) {
        *m.mutable_tuning() = tuning;
        m.set_bayer_pattern(r.input<0>());
        m.set_sensor_type(r.input<1>());
        m.set_sensor_bit_depth(r.input<2>());
        m.set_digital_gain(r.input<3>());
        m.set_bayer_width(r.input<4>());
        m.set_bayer_height(r.input<5>());
      });
}

Status FillCsc(const CscTranslatorMetadata& r, TuningMetadata& holder) {
  using M = kestcam::CscOnlineTranslatorInputs;
  return FillOne<M>(
      *r.tuning_bundle(), holder, [&](const auto& tuning, M& m) {
        *m.mutable_tuning() = tuning;
        m.set_rgb2yuv_input_bit_depth(r.input<0>());
        m.set_rgb2yuv_output_bit_depth(r.input<1>());
        // The record holds the chroma order as a plain number: 0 becomes U_FIRST and 1 becomes
        // V_FIRST. Another value, such as 2, is written as INVALID_YUV_DATA_FORMAT and the fill
        // still returns OK, so a reader of the dump has to look at the field itself.
        const int order = r.input<2>();
        m.set_yuv_format(order == 0   ? M::U_FIRST
                         : order == 1 ? M::V_FIRST
                                      : M::INVALID_YUV_DATA_FORMAT);
      });
}

// Here the inputs arrive as one struct and the bundle separately; the small adapter functions
// further down unpack the record into these arguments.
Status FillDmscMetadata(const TuningBundle& bundle, const DmscInput& in, TuningMetadata& holder) {
  return FillOne<kestcam::DmscOnlineTranslatorInputs>(
      bundle, holder, [&](const auto& tuning, auto& m) {
        *m.mutable_tuning() = tuning;
        m.set_bayer_pattern(in.bayer_pattern);
        m.set_sensor_type(in.sensor_type);
        m.set_bayer_width(in.bayer_width);
      });
}

Status FillDpcMetadata(const TuningBundle& bundle, const DpcInput& in, TuningMetadata& holder) {
  return FillOne<kestcam::DpcOnlineTranslatorInputs>(
      bundle, holder, [&](const auto& tuning, auto& m) {
        *m.mutable_tuning() = tuning;
        m.set_bayer_pattern(in.bayer_pattern);
        m.set_sensor_type(in.sensor_type);
        m.set_sensor_bit_depth(in.sensor_bit_depth);
        m.set_digital_gain(in.digital_gain);
        m.set_bayer_width(in.bayer_width);
        m.set_bayer_height(in.bayer_height);
      });
}

// A present frame count marks the brightness as changing; an absent one leaves both unset.
template <typename Stage>
void SetConverging(const std::optional<int32_t>& count, Stage* stage) {
  // Tests presence, not value: a count of 0 still sets the changing flag to true and stores 0.
  if (!count.has_value()) return;
  stage->set_is_brightness_changing(true);
  stage->set_brightness_converging_frame_count(*count);
}

// The Gpyr, Align, Merge and Nmap fillers all expect a holder of the same Gtnr message, and each
// writes its own sub-message. They can therefore fill one holder in turn without overwriting each
// other. This one needs no block, so its only failure is a holder of another type.
Status FillGtnrGpyrMetadata(const GtnrGpyrInput& in, TuningMetadata& holder) {
  DUMP_ASSIGN(m, HolderMessage<kestcam::GtnrOnlineTranslatorInputs>(holder));
  auto* gpyr = m->mutable_gpyr();
  SetResolution(in.gp_input_resolution, gpyr->mutable_gp_input_resolution());
  SetRoi(in.itsc_out_crop, gpyr->mutable_itsc_out_crop());
  SetResolution(in.itsc_out_resolution, gpyr->mutable_itsc_out_resolution());
  gpyr->set_bayer_pattern(in.bayer_pattern);
  gpyr->set_ipp_bit_depth(in.ipp_bit_depth);
  return OkStatus();
}

Status FillGtnrAlignMetadata(const GtnrAlignInput& in, TuningMetadata& holder) {
  DUMP_ASSIGN(m, HolderMessage<kestcam::GtnrOnlineTranslatorInputs>(holder));
  auto* align = m->mutable_align();
  SetResolution(in.gp_input_resolution, align->mutable_gp_input_resolution());
  SetRoi(in.itsc_out_crop, align->mutable_itsc_out_crop());
  SetResolution(in.itsc_out_resolution, align->mutable_itsc_out_resolution());
  // When the count is absent, values that an earlier fill put into this holder stay in place,
  // since nothing clears them.
  SetConverging(in.brightness_converging_frame_count, align);
  return OkStatus();
}

// Of the geometry only the input resolution is recorded here; the crop and output resolution that
// Gpyr and Align store have no counterpart in this input.
Status FillGtnrMergeMetadata(const GtnrMergeInput& in, TuningMetadata& holder) {
  DUMP_ASSIGN(m, HolderMessage<kestcam::GtnrOnlineTranslatorInputs>(holder));
  auto* merge = m->mutable_merge();
  merge->set_itp_out_bit_depth(in.itp_out_bit_depth);
  merge->set_gtnr_merge_out_bit_depth(in.gtnr_merge_out_bit_depth);
  SetResolution(in.gp_input_resolution, merge->mutable_gp_input_resolution());
  SetConverging(in.brightness_converging_frame_count, merge);
  return OkStatus();
}

// Writes as it goes: a failing lookup leaves the earlier steps in the holder.
Status FillGtnrNmapMetadata(const TuningBundle& bundle, const GtnrNmapTuningInput& in,
                            const std::vector<float>& gtm_gain,
                            const cadmo_api::ColorCorrectionTransformParams& ccm,
                            const cadmo_api::WhiteBalanceConfig& wb,
                            const kestcam::LscTables* lsc_tables, TuningMetadata& holder) {
  using M = kestcam::GtnrOnlineTranslatorInputs;
  // The holder and the Gtnr block are both resolved before the first write, so a failure in either
  // of these two steps leaves the holder unchanged.
  DUMP_ASSIGN(m, HolderMessage<M>(holder));
  DUMP_ASSIGN(gtnr, LookUp<TuningOf<M>>(bundle));
  *m->mutable_tuning() = *gtnr.proto;
  auto* nmap = m->mutable_nmap();
  FillCcmTuning(ccm, *nmap->mutable_ccm());
  // If this lookup fails, the Gtnr tuning and the colour correction are already in the holder, so
  // a caller must not take an error to mean an untouched holder.
  DUMP_ASSIGN(gamma, LookUp<bvq::GammaTuning>(bundle));
  *nmap->mutable_gamma() = *gamma.proto;
  // Null means there are no tables. Skipping the line also avoids calling mutable_lsc_tables(),
  // which would mark an empty sub-message as present.
  if (lsc_tables != nullptr) *nmap->mutable_lsc_tables() = *lsc_tables;
  FillWbTuning(wb, *nmap->mutable_wb());
  // This is the last step that can fail. By now the gamma, the shading tables if given, and the
  // white balance have been written too.
  DUMP_ASSIGN(csc, LookUp<bvq::RgbYuvConversionTuning>(bundle));
  *nmap->mutable_rgb2yuv() = *csc.proto;
  // Add appends to the repeated field instead of replacing it. Filling the same holder twice with
  // 3 gains leaves 6, so start from a fresh holder for each dump.
  nmap->mutable_gtm_gain()->Add(gtm_gain.begin(), gtm_gain.end());
  SetRoi(in.itsc_out_crop, nmap->mutable_itsc_out_crop());
  SetResolution(in.itsc_out_resolution, nmap->mutable_itsc_out_resolution());
  SetResolution(in.gp_input_resolution, nmap->mutable_gp_input_resolution());
  // Appends like the gains above, with the same need for a fresh holder.
  nmap->mutable_noise_model()->Add(in.noise_model.begin(), in.noise_model.end());
  return OkStatus();
}

Status FillGtnrSharpenerMetadata(const TuningBundle& bundle, const std::vector<float>& gains,
                                 TuningMetadata& holder) {
  return FillOne<kestcam::GtnrSharpenerOnlineTranslatorInputs>(
      bundle, holder, [&](const auto& tuning, auto& m) {
        *m.mutable_tuning() = tuning;
        // The gains are appended while the tuning is replaced, so repeating the fill on one holder
        // lengthens the table.
        m.mutable_gtm_gain_lut()->Add(gains.begin(), gains.end());
      });
}

Status FillHqdnsMetadata(const TuningBundle& bundle, const HqdnsConfig& in,
                         const cadmo_api::WhiteBalanceConfig& wb, TuningMetadata& holder) {
  return FillOne<kestcam::HqdnsOnlineTranslatorInputs>(
      bundle, holder, [&](const auto& tuning, auto& m) {
        *m.mutable_tuning() = tuning;
        m.set_bayer_pattern(in.bayer_pattern);
        m.set_sensor_type(in.sensor_type);
        SetResolution(in.image_resolution, m.mutable_image_resolution());
        m.set_digital_gain(in.digital_gain);
        // FillWbTuning writes into the sub-message in place; the white balance comes from the
        // record's second input and not from a block in the bundle.
        FillWbTuning(wb, *m.mutable_wb());
      });
}

// The record's own block first, else the bundle's; neither leaves the tuning as it was.
Status FillLscMetadata(const TuningBundle& bundle, const LscInput& in,
                       const std::shared_ptr<const TuningBlock>& lsc_block, TuningMetadata& holder) {
  using M = kestcam::LscOnlineTranslatorInputs;
  using T = TuningOf<M>;
  // Resolved first because a wrong holder is the only failure of this filler; the block steps
  // below never return an error.
  DUMP_ASSIGN(m, HolderMessage<M>(holder));
  // The choice rests on the pointer alone. A non-null lsc_block that yields no message of type T
  // does not lead to a second try with the bundle. The local shared_ptr keeps the chosen block
  // alive through the copy below.
  std::shared_ptr<const TuningBlock> block =
      lsc_block != nullptr ? lsc_block : bundle.GetBlock(BlockName<T>());
  const T* tuning = block != nullptr ? GetTuningProto<T>(*block) : nullptr;
  // The inputs below are written whether or not a tuning was found, and the result is OK either
  // way, unlike fillers that go through LookUp.
  if (tuning != nullptr) *m->mutable_tuning() = *tuning;
  m->set_bayer_pattern(in.bayer_pattern);
  m->set_sensor_width(in.sensor_width);
  m->set_sensor_height(in.sensor_height);
  return OkStatus();
}

// Takes the same three inputs as Lsc, but goes through FillOne, so here an absent or unusable
// block is an error.
Status FillLscStatsMetadata(const TuningBundle& bundle, const LscStatsInput& in, TuningMetadata& holder) {
  return FillOne<kestcam::LscStatsOnlineTranslatorInputs>(
      bundle, holder, [&](const auto& tuning, auto& m) {
        *m.mutable_tuning() = tuning;
        m.set_bayer_pattern(in.bayer_pattern);
        m.set_sensor_width(in.sensor_width);
        m.set_sensor_height(in.sensor_height);
      });
}

// Needs two blocks, which FillOne cannot supply, so it does the lookups itself. Both blocks and
// the holder are resolved before the first assignment, so the holder gets both tunings or neither.
Status FillLtmGammaMetadata(const TuningBundle& bundle, TuningMetadata& holder) {
  using M = kestcam::LtmGammaOnlineTranslatorInputs;
  DUMP_ASSIGN(ltm, LookUp<TuningOf<M>>(bundle));
  DUMP_ASSIGN(gamma, LookUp<bvq::GammaTuning>(bundle));
  DUMP_ASSIGN(m, HolderMessage<M>(holder));
  *m->mutable_tuning() = *ltm.proto;
  *m->mutable_gamma() = *gamma.proto;
  return OkStatus();
}

Status FillLtmMetadata(const TuningBundle& bundle, const GenericRect<int>& roi, TuningMetadata& holder) {
  return FillOne<kestcam::LtmOnlineTranslatorInputs>(
      bundle, holder, [&](const auto& tuning, auto& m) {
        *m.mutable_tuning() = tuning;
        SetRoi(roi, m.mutable_ltm_roi());
      });
}

// Shares its holder message with Ltm but reads another block, so the block type is named
// explicitly instead of being derived from the message. It writes only delta_y_tuning, while Ltm
// writes the tuning and the region, so the two can fill one holder in either order.
Status FillLtmDeltaYTuningMetadata(const TuningBundle& bundle, TuningMetadata& holder) {
  return FillOne<kestcam::LtmOnlineTranslatorInputs, bvq::LtmDeltaYTuning>(
      bundle, holder, [](const auto& tuning, auto& m) { *m.mutable_delta_y_tuning() = tuning; });
}

Status FillNfltrMetadata(const TuningBundle& bundle, kestcam::BayerPattern pattern,
                         const cadmo_api::WhiteBalanceConfig& wb, TuningMetadata& holder) {
  return FillOne<kestcam::NfltrOnlineTranslatorInputs>(
      bundle, holder, [&](const auto& tuning, auto& m) {
        *m.mutable_tuning() = tuning;
        m.set_bayer_pattern(pattern);
        FillWbTuning(wb, *m.mutable_wb());
      });
}

Status FillNsmixMetadata(const TuningBundle& bundle, const NsmixInput& in, TuningMetadata& holder) {
  return FillOne<kestcam::NsmixOnlineTranslatorInputs>(
      bundle, holder, [&](const auto& tuning, auto& m) {
        *m.mutable_tuning() = tuning;
        m.set_sensor_type(in.sensor_type);
        m.set_sensor_width(in.sensor_width);
        m.set_sensor_height(in.sensor_height);
      });
}

// Common body for messages whose only input is the Bayer pattern. M cannot be deduced from the
// arguments, so callers must name it.
template <typename M>
Status FillWithBayerPattern(const TuningBundle& bundle, kestcam::BayerPattern pattern, TuningMetadata& holder) {
  return FillOne<M>(bundle, holder, [&](const TuningOf<M>& tuning, M& m) {
    *m.mutable_tuning() = tuning;
    m.set_bayer_pattern(pattern);
  });
}

Status FillSensorGammaMetadata(const TuningBundle& bundle, kestcam::BayerPattern pattern,
                               TuningMetadata& holder) {
  return FillWithBayerPattern<kestcam::SensorGammaOnlineTranslatorInputs>(bundle, pattern, holder);
}

Status FillSharpMetadata(const TuningBundle& bundle, kestcam::BayerPattern pattern, TuningMetadata& holder) {
  return FillWithBayerPattern<kestcam::SharpOnlineTranslatorInputs>(bundle, pattern, holder);
}

Status FillStkMetadata(const TuningBundle& bundle, const StkInputConfig& in,
                       const cadmo_api::ColorCorrectionTransformParams& ccm, TuningMetadata& holder) {
  using M = kestcam::StkOnlineTranslatorInputs;
  // Both blocks and the holder are resolved before anything is written, so an error leaves the
  // holder as it was; keep new lookups above the first write.
  DUMP_ASSIGN(stk, LookUp<TuningOf<M>>(bundle));
  // The same conversion block that the Csc entry dumps and the Nmap filler copies, stored here
  // next to the Stk tuning.
  DUMP_ASSIGN(csc, LookUp<bvq::RgbYuvConversionTuning>(bundle));
  DUMP_ASSIGN(m, HolderMessage<M>(holder));
  FillCcmTuning(ccm, *m->mutable_ccm());
  *m->mutable_tuning() = *stk.proto;
  *m->mutable_rgb_yuv_conversion() = *csc.proto;
  m->mutable_sensor_resolution()->set_width(in.sensor_resolution.width);
  m->mutable_sensor_resolution()->set_height(in.sensor_resolution.height);
  // Only the crop offsets are known.
  kestcam::Roi* sensor_crop = m->mutable_sensor_crop();
  sensor_crop->set_left(in.sensor_crop.left);
  sensor_crop->set_top(in.sensor_crop.top);
  // The zeros are written explicitly and stand for an unknown size, not for an empty crop.
  sensor_crop->set_width(0);
  sensor_crop->set_height(0);
  kestcam::Roi* bayer_crop = m->mutable_bayer_crop();
  bayer_crop->set_left(in.bayer_crop.left);
  bayer_crop->set_top(in.bayer_crop.top);
  // Zero again means that the size is unknown, as for the sensor crop.
  bayer_crop->set_width(0);
  bayer_crop->set_height(0);
  m->set_bds_scale_x(in.bds_scale_x);
  m->set_bds_scale_y(in.bds_scale_y);
  m->set_unit_scale_value(in.unit_scale_value);
  return OkStatus();
}

// One entry: its name, the record name of its error text, and its filler over a
// record already known to be of type R.
using EntryFill = Status (*)(const OpaqueMetadata&, TuningMetadata&);
// One row of the dispatch table. is_record has to accept a record before fill is called with it,
// because fill casts without checking.
struct Entry {
  std::string_view name;
  // Used only in the error for a refused record, where "OpaqueMetadata." is appended: "Blc" gives
  // "BlcOpaqueMetadata.". It plays no part in the matching.
  std::string_view record_name;
  EntryFill fill;
  bool (*is_record)(const OpaqueMetadata&);
};

// Checks both things the fillers rely on: the type, for the unchecked cast in Make, and a non-null
// bundle, for their plain dereferences. The bundle is required even for Gpyr, Align and Merge,
// which do not read it. Some entries share a record type, so passing this check does not prove
// that the record was made for the entry at hand.
template <typename R>
bool IsRecord(const OpaqueMetadata& record) {
  const auto* typed = dynamic_cast<const R*>(&record);
  return typed != nullptr && typed->tuning_bundle() != nullptr;
}

template <typename R, Status (*F)(const R&, TuningMetadata&)>
constexpr Entry Make(std::string_view name, std::string_view record_name) {
  // F is a template argument, so the lambda captures nothing and converts to the plain function
  // pointer that Entry stores. The static_cast is valid only after IsRecord<R> has returned true
  // for the same record.
  return Entry{name, record_name,
               [](const OpaqueMetadata& r, TuningMetadata& h) { return F(static_cast<const R&>(r), h); },
               &IsRecord<R>};
}

// Fits FillTuningOnly to the signature that Make expects, so the plain entries need no function of
// their own.
template <typename M>
Status PlainFill(const PlainTranslatorMetadata& r, TuningMetadata& h) {
  return FillTuningOnly<M>(*r.tuning_bundle(), h);
}

// First of the adapters, which take the inputs out of a record by position and pass them on. A
// change in a record's input order has to be matched here; two inputs of the same type could be
// swapped without a compile error.
Status Dmsc(const DmscTranslatorMetadata& r, TuningMetadata& h) {
  return FillDmscMetadata(*r.tuning_bundle(), r.input<0>(), h);
}
Status Dpc(const DpcTranslatorMetadata& r, TuningMetadata& h) {
  return FillDpcMetadata(*r.tuning_bundle(), r.input<0>(), h);
}
// Passes no bundle, since this part of the Gtnr message is built from the inputs alone.
Status Gpyr(const GtnrGpyrTranslatorMetadata& r, TuningMetadata& h) { return FillGtnrGpyrMetadata(r.input<0>(), h); }
Status Align(const GtnrAlignTranslatorMetadata& r, TuningMetadata& h) {
  return FillGtnrAlignMetadata(r.input<0>(), h);
}
Status Merge(const GtnrMergeTranslatorMetadata& r, TuningMetadata& h) {
  return FillGtnrMergeMetadata(r.input<0>(), h);
}
Status Nmap(const GtnrNmapTranslatorMetadata& r, TuningMetadata& h) {
  // The order is geometry and noise model, gains, colour correction, white balance, then shading
  // tables. The tables go on as a raw pointer that may be null; the record keeps owning them
  // during the call.
  return FillGtnrNmapMetadata(*r.tuning_bundle(), r.input<0>(), r.input<1>(), r.input<2>(), r.input<3>(),
                              r.input<4>().get(), h);
}
Status Sharpener(const GtnrSharpenerTranslatorMetadata& r, TuningMetadata& h) {
  return FillGtnrSharpenerMetadata(*r.tuning_bundle(), r.input<0>(), h);
}
Status Hqdns(const HqdnsTranslatorMetadata& r, TuningMetadata& h) {
  return FillHqdnsMetadata(*r.tuning_bundle(), r.input<0>(), r.input<1>(), h);
}
Status Lsc(const LscTranslatorMetadata& r, TuningMetadata& h) {
  // The second input is the record's own block and may be null, in which case the filler turns to
  // the bundle.
  return FillLscMetadata(*r.tuning_bundle(), r.input<0>(), r.input<1>(), h);
}
Status LscStats(const LscStatsTranslatorMetadata& r, TuningMetadata& h) {
  return FillLscStatsMetadata(*r.tuning_bundle(), r.input<0>(), h);
}
// Uses the plain record because both tunings come out of the bundle, so there is nothing else to
// pass.
Status LtmGamma(const PlainTranslatorMetadata& r, TuningMetadata& h) {
  return FillLtmGammaMetadata(*r.tuning_bundle(), h);
}
Status Ltm(const LtmTranslatorMetadata& r, TuningMetadata& h) {
  return FillLtmMetadata(*r.tuning_bundle(), r.input<0>(), h);
}
// Also takes the plain record; unlike Ltm, it gets no region to write.
Status LtmDeltaY(const PlainTranslatorMetadata& r, TuningMetadata& h) {
  return FillLtmDeltaYTuningMetadata(*r.tuning_bundle(), h);
}
Status Nfltr(const NfltrTranslatorMetadata& r, TuningMetadata& h) {
  return FillNfltrMetadata(*r.tuning_bundle(), r.input<0>(), r.input<1>(), h);
}
Status Nsmix(const NsmixTranslatorMetadata& r, TuningMetadata& h) {
  return FillNsmixMetadata(*r.tuning_bundle(), r.input<0>(), h);
}
// Same record type as Sharp, so the two are told apart by entry name and by the message type of
// the holder.
Status SensorGamma(const BayerPatternTranslatorMetadata& r, TuningMetadata& h) {
  return FillSensorGammaMetadata(*r.tuning_bundle(), r.input<0>(), h);
}
Status Sharp(const BayerPatternTranslatorMetadata& r, TuningMetadata& h) {
  return FillSharpMetadata(*r.tuning_bundle(), r.input<0>(), h);
}
Status Stk(const StkTranslatorMetadata& r, TuningMetadata& h) {
  return FillStkMetadata(*r.tuning_bundle(), r.input<0>(), r.input<1>(), h);
}

// The entry of a block's own inputs, held in the record M: named by the block,
// the message M holds as its tuning (the Csc record's is RgbYuvConversionTuning).
template <typename M, typename R, Status (*F)(const R&, TuningMetadata&)>
Entry MakeBlock(std::string_view record_name) {
  // The name comes from the tuning message, not from M or the record. Entry keeps only a view of
  // it, which is fine because the descriptor's name lasts as long as the process.
  return Make<R, F>(BlockName<TuningOf<M>>(), record_name);
}

using P = PlainTranslatorMetadata;

// A block entry without inputs: its tuning alone.
template <typename M>
Entry MakePlain(std::string_view record_name) {
  return MakeBlock<M, P, PlainFill<M>>(record_name);
}

namespace k = kestcam;

// The entries, made on first use (the block names come from the schemas).
const std::array<Entry, 27>& Entries() {
  // A function-local static is built once, even when several threads make the first call. The size
  // must match the list: a surplus row does not compile, but too few rows would leave blank
  // entries with null function pointers at the end. The four Gtnr parts have literal names because
  // they share one message, whose tuning name could not tell them apart.
  static const std::array<Entry, 27> entries = {
      MakeBlock<k::BlcOnlineTranslatorInputs, BlcTranslatorMetadata, FillBlc>("Blc"),
      MakePlain<k::ClutOnlineTranslatorInputs>("Clut"),
      MakeBlock<k::DisparityOnlineTranslatorInputs, DisparityTranslatorMetadata, FillDisparity>("Disparity"),
      MakeBlock<k::CscOnlineTranslatorInputs, CscTranslatorMetadata, FillCsc>("Csc"),
      MakeBlock<k::DmscOnlineTranslatorInputs, DmscTranslatorMetadata, Dmsc>("Dmsc"),
      MakeBlock<k::DpcOnlineTranslatorInputs, DpcTranslatorMetadata, Dpc>("Dpc"),
      MakePlain<k::EdgedetOnlineTranslatorInputs>("Edgedet"),
      MakePlain<k::GammaOnlineTranslatorInputs>("Gamma"),
      Make<GtnrGpyrTranslatorMetadata, Gpyr>("GtnrGpyr", "GtnrGpyr"),
      Make<GtnrAlignTranslatorMetadata, Align>("GtnrAlign", "GtnrAlign"),
      Make<GtnrMergeTranslatorMetadata, Merge>("GtnrMerge", "GtnrMerge"),
      Make<GtnrNmapTranslatorMetadata, Nmap>("GtnrNmap", "GtnrNmap"),
      MakeBlock<k::GtnrSharpenerOnlineTranslatorInputs, GtnrSharpenerTranslatorMetadata, Sharpener>(
          "GtnrSharpener"),
      MakeBlock<k::HqdnsOnlineTranslatorInputs, HqdnsTranslatorMetadata, Hqdns>("Hqdns"),
      MakeBlock<k::LscOnlineTranslatorInputs, LscTranslatorMetadata, Lsc>("Lsc"),
      MakeBlock<k::LscStatsOnlineTranslatorInputs, LscStatsTranslatorMetadata, LscStats>("LscStats"),
      Make<P, LtmGamma>("LtmGamma", "LtmGamme"),
      MakeBlock<k::LtmOnlineTranslatorInputs, LtmTranslatorMetadata, Ltm>("Ltm"),
      Make<P, LtmDeltaY>(BlockName<bvq::LtmDeltaYTuning>(), "LtmDeltaY"),
      MakeBlock<k::NfltrOnlineTranslatorInputs, NfltrTranslatorMetadata, Nfltr>("Nfltr"),
      MakeBlock<k::NsmixOnlineTranslatorInputs, NsmixTranslatorMetadata, Nsmix>("Nsmix"),
      MakePlain<k::PrcOnlineTranslatorInputs>("Prc"),
      MakeBlock<k::SensorGammaOnlineTranslatorInputs, BayerPatternTranslatorMetadata, SensorGamma>("SensorGamma"),
      MakeBlock<k::SharpOnlineTranslatorInputs, BayerPatternTranslatorMetadata, Sharp>("Sharp"),
      MakePlain<k::SkindOnlineTranslatorInputs>("Skind"),
      MakePlain<k::SnaddOnlineTranslatorInputs>("Snadd"),
      MakeBlock<k::StkOnlineTranslatorInputs, StkTranslatorMetadata, Stk>("Stk"),
  };
  return entries;
}

}  // namespace

// Picks the entry by name, checks the record against it, and returns the filler's status. An
// unknown name gives Unimplemented, and a null or unfitting record gives InvalidArgument, both
// before the holder is touched. The record is taken as a shared_ptr, so it and the inputs borrowed
// from it stay alive for the whole call.
Status FillTranslatorMetadata(std::string_view name, std::shared_ptr<const OpaqueMetadata> record,
                              TuningMetadata& holder) {
  for (const Entry& entry : Entries()) {
    // Names must match exactly, and the first match decides, since each path below this line
    // returns. Names in the table therefore have to be unique.
    if (entry.name != name) continue;
    // A record of another entry's type (or without its bundle) is refused like a
    // missing one rather than read as the wrong type.
    if (record == nullptr || !entry.is_record(*record)) {
      // The text carries the entry's record name, not the requested name, and is the same for a
      // null record, a wrong type and a null bundle.
      return InvalidArgumentError(StrCat("BvqTuningDumpController::FillTranslatorMetadata can't parse ",
                                         std::string(entry.record_name), "OpaqueMetadata."));
    }
    return entry.fill(*record, holder);
  }
  // Reached only when no name matched, so an unknown name is reported this way even if the record
  // is null.
  return UnimplementedError(
      StrCat("BvqTuningDumpController::FillTranslatorMetadata for ", std::string(name), " is not implemented yet."));
}

}  // namespace cadmo
