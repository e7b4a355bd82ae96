// The correction controller layer: the state cache, the context's per-frame
// processing with its fallbacks, the algorithm set-up, the debug configuration
// and the statistics dumps.
#include "ispture/shading/dimlo_controller_impl.h"

#include <google/protobuf/text_format.h>

#include <absl/time/time.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "cadmo/check.h"
#include "cadmo/log.h"
#include "cadmo/path.h"
#include "cadmo/str_cat.h"
#include "cadmo/system_properties.h"
#include "cadmo/trace.h"
#include "ispture/framework/base_helpers.h"
#include "ispture/framework/lsc_util.h"
#include "ispture/framework/rate_limit.h"
#include "platform/device/device_path.h"

namespace cadmo {
namespace {

constexpr const char* kFile = "bvq/controllers/dimlo_controller_impl";
// Used both to request the block from the tuning controller and to find it in the returned bundle,
// so the two must agree.
constexpr const char* kLscBlockName = "LscTuning";
// The AWB mode entry of the request (control section); 0 is off.
constexpr uint32_t kAwbModeTag = 0x1000B;
// Bytes of one statistics cell in a dump: seven 32-bit integers.
constexpr int kDumpBytesPerCell = 28;
// The statistics wait: three frame intervals, and never less than this.
constexpr Duration kMinStatsWait = absl::Milliseconds(100);

void Log(LogSeverity severity, int line, std::string_view text) { LogLine(severity, kFile, line, text); }

// When the property cannot be read as a bool, *value keeps what it held. ApplyOverrides relies on
// this to fall back to the tuned setting.
bool ReadBoolProperty(const char* name, bool* value) {
  auto v = SystemProperties::GetInstance().GetAs<bool>(name);
  if (!v.ok()) return false;
  *value = *v;
  return true;
}

bool PropertyIsTrue(const char* name) {
  bool v = false;
  return ReadBoolProperty(name, &v) && v;
}

// A context name as a part of a file name: no folder separators, no parent
// steps. The name loses its '/' and then every ".." in turn from the left, so
// each run of dots keeps one dot when it is odd and none when it is even (the
// characters around a run stay, so runs never join): worked out in one pass,
// where taking the pairs out one at a time went over the name once per pair.
std::string FileNamePart(std::string_view name) {
  // Example: "a../b...c" loses the slash, its run of two dots vanishes and its run of three leaves
  // one, which gives "ab.c".
  std::string out;
  size_t dots = 0;
  for (char c : name) {
    // The slash is skipped without ending the run of dots, so "./." counts as two dots and
    // vanishes instead of leaving a parent step.
    if (c == '/') continue;
    if (c == '.') {
      ++dots;
      continue;
    }
    if (dots % 2 == 1) out += '.';
    dots = 0;
    out += c;
  }
  // A run at the end of the name has no character after it to trigger the step in the loop, so it
  // is settled here.
  if (dots % 2 == 1) out += '.';
  return out;
}

// "%Y%m%d_%H%M%S_" in UTC followed by the milliseconds of the second.
std::string DumpTimeText(Time now) {
  std::string text = absl::FormatTime("%Y%m%d_%H%M%S_", now, absl::UTCTimeZone());
  // The second modulo keeps the result in 0 to 999 for times before 1970 too: -1 ms gives -1, then
  // 999.
  const int64_t millis = ((absl::ToUnixMillis(now) % 1000) + 1000) % 1000;
  char buffer[8];
  std::snprintf(buffer, sizeof(buffer), "%03ld", static_cast<long>(millis));
  return text + buffer;
}

// The statistics dumps of the process, counted under the latch value of the
// configuration that asked for them (see kDimloMaxDumpsPerLatch); a count for
// all contexts, since a camera reopened makes new ones.
class DumpBudget {
 public:
  static DumpBudget& Get() {
    static DumpBudget* budget = new DumpBudget();  // never destroyed: contexts may outlive statics
    return *budget;
  }
  // Whether one more dump may be written under `latch`. When not, *say is set
  // for the first refusal under that latch only.
  bool Take(int32_t latch, bool* say) {
    // Contexts share this object, so the comparison of the latch and the count must happen under
    // one lock.
    std::lock_guard<std::mutex> lock(mutex_);
    // The last latch value alone is remembered, so a change to a different value, even one used
    // before, starts a new count and permits one more message.
    if (latch != latch_) {
      latch_ = latch;
      taken_ = 0;
      stop_said_ = false;
    }
    if (taken_ < kDimloMaxDumpsPerLatch) {
      ++taken_;
      return true;
    }
    *say = !stop_said_;
    // Set after *say has taken the old value, so the first refusal reports true and later ones
    // false. *say is not written when a dump is granted, so the caller must initialise it.
    stop_said_ = true;
    return false;
  }

 private:
  std::mutex mutex_;
  int32_t latch_ = 0;
  int taken_ = 0;
  bool stop_said_ = false;
};

// Tables of the size the algorithm's grids and the output loop are made for.
bool HasAlgorithmSize(const kestcam::LscTables& t) {
  // Process writes the corrected gains by index into lists that already exist, so each list must
  // hold exactly 33 * 25 = 825 entries, not merely declare that size.
  const int n = kDimloLscWidth * kDimloLscHeight;
  return t.width() == kDimloLscWidth && t.height() == kDimloLscHeight && t.lsc_grid_gain_r_size() == n &&
         t.lsc_grid_gain_gr_size() == n && t.lsc_grid_gain_gb_size() == n && t.lsc_grid_gain_b_size() == n;
}

}  // namespace

// --- cache -----------------------------------------------------------------------

void DimloControllerCache::SetState(std::string_view name, std::unique_ptr<DimloControllerState> state) {
  std::unique_ptr<DimloControllerState> replaced;
  {
    std::unique_lock lock(mutex_);
    // The lookup creates an empty slot for a new name, in which case nothing is carried out in
    // replaced.
    auto& slot = states_[std::string(name)];
    replaced = std::move(slot);
    slot = std::move(state);
  }
  // The replaced entry is released outside the lock.
}

std::optional<DimloControllerState> DimloControllerCache::GetState(std::string_view name) const {
  std::shared_lock lock(mutex_);
  auto it = states_.find(std::string(name));
  if (it == states_.end() || it->second == nullptr) return std::nullopt;
  // The copy is made under the lock. Its tuning pointer shares ownership, so the block stays alive
  // for the caller even if SetState replaces the entry right after.
  return *it->second;
}

std::optional<DimloControllerState> DimloControllerCache::GetFreshState(std::string_view name, Time now,
                                                                        Duration max_age) const {
  std::shared_lock lock(mutex_);
  auto it = states_.find(std::string(name));
  if (it == states_.end() || it->second == nullptr) return std::nullopt;
  // An entry exactly max_age old still counts as fresh, and so does one whose update time lies
  // after now, since the difference is then negative.
  if (now - it->second->update_time > max_age) return std::nullopt;
  return *it->second;
}

void DimloControllerCache::Refresh(std::string_view name, Time now) {
  // Takes the exclusive lock because it changes the entry in place. The age is not looked at here;
  // RefreshCache does that before calling.
  std::unique_lock lock(mutex_);
  auto it = states_.find(std::string(name));
  if (it == states_.end() || it->second == nullptr) return;
  it->second->update_time = now;
}

// --- debug configuration ---------------------------------------------------------

bool DimloDebugConfigurator::GetDebugEnable() const { return PropertyIsTrue(kDimloDebugEnableProperty); }

Status DimloDebugConfigurator::UpdateDebugConfigFromFile() {
  auto latch_read = SystemProperties::GetInstance().GetAs<int>(kDimloDebugLatchProperty);
  // An unreadable latch property counts as 0.
  const int32_t latch = latch_read.ok() ? *latch_read : 0;
  // The file is looked at again when the latch differs from that of the last successful load;
  // until then config_ stays in force, and this costs one property read per call.
  if (latch == latch_) return OkStatus();
  // Opened without blocking and read only when it is a regular file, at most
  // one byte past the bound: a pipe or a device in its place cannot hold the
  // frame, and nothing larger than the bound is kept.
  const std::string path = platform::device::Resolve(kDimloDebugConfigPath);
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    // The descriptor is open when fstat or the file type was the reason for the failure, so it
    // must be closed on this path.
    if (fd >= 0) close(fd);
    return FailedPreconditionError(std::string("Cannot open debug config at: ") + kDimloDebugConfigPath);
  }
  // The extra byte tells a file of exactly the permitted size from a larger one: if it gets
  // filled, the file is too large.
  std::string text(kDimloDebugConfigMaxBytes + 1, '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = read(fd, text.data() + got, text.size() - got);
    // A signal interrupted the call before it read anything, so the read is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (got > kDimloDebugConfigMaxBytes) {
    return FailedPreconditionError(StrCat("Debug config at: ", kDimloDebugConfigPath, " is larger than ",
                                          kDimloDebugConfigMaxBytes, " bytes."));
  }
  text.resize(got);
  // Parsed aside, so that a broken file leaves the configuration in force.
  dimlo::DimloDebugConfig parsed;
  if (!google::protobuf::TextFormat::ParseFromString(text, &parsed)) {
    return FailedPreconditionError("Cannot parse debug config.");
  }
  config_.Swap(&parsed);
  // Stored after a successful parse, so a missing, oversized or broken file is tried again on the
  // next call even though the property has not changed.
  latch_ = latch;
  return OkStatus();
}

StatusOr<const dimlo::DebugParameters*> DimloDebugConfigurator::GetFrameDebugParameters(int64_t frame) {
  Status updated = UpdateDebugConfigFromFile();
  if (!updated.ok()) return updated;
  const int n = config_.debug_parameters_size();
  // Each parameter set needs its own duration, because the index found from the durations is used
  // to pick the set.
  if (n < 1 || config_.duration_frames_size() != n) {
    return FailedPreconditionError("Debug config has wrong data.");
  }
  // Cumulative last frames of each set, wrapping like 32-bit integers.
  const auto wrap32 = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); };
  std::vector<int32_t> ends(n);
  // Durations of 3 and 2 frames give the ends 2 and 4 and a cycle of 5. Frame 7 falls on position
  // 2, which is still in set 0; frame 8 falls on position 3, in set 1.
  ends[0] = wrap32(static_cast<int64_t>(config_.duration_frames(0)) - 1);
  for (int i = 1; i < n; ++i) ends[i] = wrap32(static_cast<int64_t>(ends[i - 1]) + config_.duration_frames(i));
  // Clamping the last end at 0 keeps the cycle at 1 or more, so the division below cannot be by
  // zero, for example when a single set has duration 0.
  const int64_t cycle = static_cast<int64_t>(std::max(ends[n - 1], 0)) + 1;
  const int32_t position = wrap32(frame - (frame / cycle) * cycle);
  const int index = static_cast<int>(std::lower_bound(ends.begin(), ends.end(), position) - ends.begin());
  reported_cause_.clear();  // a later failure is news again
  // lower_bound may return the end of the list, hence the limit to the last set. The pointer leads
  // into config_, so it holds until a later load swaps the configuration.
  return &config_.debug_parameters(std::min(index, n - 1));
}

void DimloDebugConfigurator::ReportFailure(int line, const Status& cause, const Status& said) {
  std::string text = cause.ToString();
  // The cause is compared, not the text that is logged. A failure repeated on each frame gives one
  // line until the cause changes or GetFrameDebugParameters succeeds and clears it.
  if (text == reported_cause_) return;
  reported_cause_ = std::move(text);
  Log(LogSeverity::kWarning, line, said.ToString());
}

float DimloDebugConfigurator::GetTintVisualizationGain(int64_t frame) {
  auto params = GetFrameDebugParameters(frame);
  if (!params.ok()) {
    // Without usable parameters the gain falls back to 1, the same value as for a set that does
    // not carry the field.
    ReportFailure(__LINE__, params.status());
    return 1.0f;
  }
  return (*params)->has_tint_visualization_gain() ? (*params)->tint_visualization_gain() : 1.0f;
}

// --- table conversion --------------------------------------------------------------

void LscTablesProtoToDimlo(const kestcam::LscTables& tables, dimlo::LscTables* out) {
  const int width = tables.width(), height = tables.height();
  // Negative sizes are clamped so that Resize gets valid numbers, and the return below leaves such
  // tables empty.
  out->Resize(std::max(height, 0), std::max(width, 0));
  if (width < 1 || height < 1) return;
  const struct {
    const google::protobuf::RepeatedField<float>* list;
    Eigen::ArrayXXf* grid;
  } channels[] = {{&tables.lsc_grid_gain_r(), &out->gain_r},
                  {&tables.lsc_grid_gain_gr(), &out->gain_gr},
                  {&tables.lsc_grid_gain_gb(), &out->gain_gb},
                  {&tables.lsc_grid_gain_b(), &out->gain_b}};
  for (const auto& ch : channels) {
    const int64_t size = ch.list->size();
    for (int r = 0; r < height; ++r) {
      for (int c = 0; c < width; ++c) {
        // The lists are row-major: row 1, column 2 of a table 33 wide is entry 35. The index is
        // computed in 64 bits because width and height come from the message, and entries beyond a
        // short list read as 0.
        const int64_t index = static_cast<int64_t>(r) * width + c;
        (*ch.grid)(r, c) = index < size ? ch.list->Get(static_cast<int>(index)) : 0.0f;
      }
    }
  }
}

// Turns the crop's edges into distances from the sensor's edges: a crop from 300 to 3800 on a
// width of 4000 has a left margin of 300 and a right margin of 200.
dimlo::SensorCrop SensorCropFromRoi(const GenericRoi<int>& roi) {
  const GenericSize<int>& size = roi.image_size();
  const GenericRect<int>& crop = roi.crop_rect();
  dimlo::SensorCrop out;
  out.width = static_cast<float>(size.width);
  out.height = static_cast<float>(size.height);
  out.margin_left = static_cast<float>(crop.left());
  out.margin_right = static_cast<float>(size.width - crop.right());
  out.margin_top = static_cast<float>(crop.top());
  out.margin_bottom = static_cast<float>(size.height - crop.bottom());
  return out;
}

// --- context -----------------------------------------------------------------------

DimloContextImpl::DimloContextImpl(std::shared_ptr<const TuningController> tuning_controller,
                                   DimloControllerCache* controller_cache, std::string_view name)
    : tuning_controller_(std::move(tuning_controller)),
      last_process_time_(absl::UnixEpoch()),
      sensor_roi_(GenericSize<int>{0, 0}, GenericRect<int>()),
      controller_cache_(controller_cache),
      name_(name) {
  // The grids get their fixed size once, since Process fills lsc_stats_ cell by cell. Two starting
  // values act as markers: the Unix epoch means that no frame has been processed, and the 0 x 0
  // region makes the first real one count as changed.
  lsc_tables_.Resize(kDimloLscHeight, kDimloLscWidth);
  lsc_stats_.Resize(kDimloStatsHeight, kDimloStatsWidth);
}

DimloContextImpl::~DimloContextImpl() = default;

Status DimloContextImpl::RefreshCache(const InputData& input) {
  if (controller_cache_ == nullptr) return OkStatus();
  // An entry that is still fresh gets the new time; one that has expired is left expired rather
  // than brought back.
  if (controller_cache_->GetFreshState(name_, input.timestamp, kDimloCacheMaxAge).has_value()) {
    controller_cache_->Refresh(name_, input.timestamp);
  }
  return OkStatus();
}

std::shared_ptr<const LscTuningBlockInternal> DimloContextImpl::GetLastGoodTuning(const InputData& input) const {
  // This context's own last output wins whatever its age; the age limit applies to the cached
  // entry alone.
  if (last_output_ != nullptr) return last_output_;
  // A context created without a cache must already have an output when it gets here, or the check
  // fails.
  CADMO_CHECK_NE_AT(kFile, __LINE__, controller_cache_, nullptr);
  auto state = controller_cache_->GetFreshState(name_, input.timestamp, kDimloCacheMaxAge);
  if (state.has_value()) return state->tuning;
  static LogRateLimiter limiter(1);
  if (limiter.ShouldLog()) Log(LogSeverity::kInfo, __LINE__, "No fresh Dimlo controller state found in cache.");
  // Callers must expect null. Process tests for it when a frame has no statistics and passes the
  // pointer on to FinalizeOutput in its other fallbacks.
  return nullptr;
}

Status DimloContextImpl::CacheOutput(std::unique_ptr<LscTuningBlockInternal> block, const InputData& input) {
  // From here on the block is const and shared by this context and the cache, so it must be
  // complete before it is handed over.
  std::shared_ptr<const LscTuningBlockInternal> shared(std::move(block));
  last_output_ = shared;
  if (controller_cache_ != nullptr) {
    auto state = std::make_unique<DimloControllerState>();
    // The frame's timestamp is stored instead of the wall clock because GetFreshState is later
    // asked with a frame timestamp.
    state->update_time = input.timestamp;
    state->tuning = std::move(shared);
    controller_cache_->SetState(name_, std::move(state));
  }
  return OkStatus();
}

Status DimloContextImpl::FinalizeAndCache(std::unique_ptr<LscTuningBlockInternal> block, const InputData& input,
                                          OutputData& output) {
  // Finalized before it is cached, because caching gives the block away, and a block that fails
  // here does not become the last good one.
  Status finalized = FinalizeOutput(block.get(), output);
  if (!finalized.ok()) return finalized;
  return CacheOutput(std::move(block), input);
}

Status DimloContextImpl::InitDimlo(const kestcam::DimloStaticParam& static_param, const GenericRoi<int>& roi) {
  // Values other than DIMLO_BVQ_PRO select the kBvq version.
  const dimlo::Version wanted =
      static_param.dimlo_version() == kestcam::DIMLO_BVQ_PRO ? dimlo::Version::kBvqPro : dimlo::Version::kBvq;
  bool recreated = false;
  if (dimlo_ == nullptr || dimlo_->GetVersion() != wanted) {
    dimlo_ = dimlo::Create(wanted, kDimloLscHeight, kDimloLscWidth);
    // A new object has not been given its tint tables, so this forces the set-up below even when
    // the region is the same.
    recreated = true;
  }
  const GenericSize<int>& size = roi.image_size();
  const GenericRect<int>& crop = roi.crop_rect();
  const bool region_changed = !(size == sensor_roi_.image_size() && crop == sensor_roi_.crop_rect());
  bool basis_needed;
  if (!region_changed) {
    // For an unchanged region the basis tables are loaded when the generator has been switched on
    // but does not exist yet.
    basis_needed = static_param.enable_basetable_generator() && base_table_generator_ == nullptr;
    // The usual exit on a steady stream: same version, same region and nothing to build.
    if (!recreated && !basis_needed) return OkStatus();
  } else {
    basis_needed = static_param.enable_basetable_generator();
  }
  // Stored before the checks: a set-up that fails is not retried for this region
  // and version.
  sensor_roi_ = roi;

  const kestcam::DimloTables& tint = static_param.dimlo_tables();
  constexpr int kTintWidth = 17, kTintHeight = 13;
  // The declared size must match exactly, while the lists may be longer than 17 * 13 = 221
  // entries; the surplus is ignored.
  if (tint.width() != kTintWidth || tint.height() != kTintHeight ||
      tint.tint_profile_u_size() < kTintWidth * kTintHeight || tint.tint_profile_v_size() < kTintWidth * kTintHeight) {
    std::ostringstream os;
    os << "Dimlo tables size " << tint.height() << "x" << tint.width() << " is unexpected.";
    return FailedPreconditionErrorBuilder({__LINE__, kFile}) << os.str();
  }
  dimlo::DimloTables tables;
  tables.tint_profile_u.resize(kTintHeight, kTintWidth);
  tables.tint_profile_v.resize(kTintHeight, kTintWidth);
  for (int r = 0; r < kTintHeight; ++r) {
    for (int c = 0; c < kTintWidth; ++c) {
      // Row-major, so row 1 begins at entry 17.
      tables.tint_profile_u(r, c) = tint.tint_profile_u(r * kTintWidth + c);
      tables.tint_profile_v(r, c) = tint.tint_profile_v(r * kTintWidth + c);
    }
  }
  if (!dimlo_->SetDimloTablesAndCrop(tables, SensorCropFromRoi(roi))) {
    return InternalErrorBuilder({__LINE__, kFile}) << "Failed to crop dimlo tables";
  }
  if (!basis_needed) return OkStatus();

  // An existing generator is kept across regions and receives new basis tables below.
  if (base_table_generator_ == nullptr) {
    base_table_generator_ = std::make_unique<dimlo::BaseTableGenerator>(kDimloStatsHeight, kDimloStatsWidth);
  }
  std::vector<dimlo::LscTables> basis;
  for (const kestcam::LscTables& table : static_param.basetable_generator_basis_tables()) {
    // The grids below are sized from the declared width and height, and on a
    // full-frame read-out the crop is a plain copy: a table must hold what it
    // declares before either is done.
    if (!LscListsCoverGrid(table)) {
      return InvalidArgumentErrorBuilder({__LINE__, kFile}) << "Input gain lists are shorter than width x height.";
    }
    kestcam::LscTables cropped;
    // Basis tables get the same crop as the frame's own table in Process, so that they describe
    // the same part of the sensor.
    Status s = LscCrop(roi, table, &cropped);
    if (!s.ok()) return StatusBuilder(s, {__LINE__, kFile});
    LscTablesProtoToDimlo(cropped, &basis.emplace_back());
  }
  Status s = base_table_generator_->SetBasisTables(basis);
  if (!s.ok()) return StatusBuilder(s, {__LINE__, kFile});
  return OkStatus();
}

void DimloContextImpl::DumpFrameData(const InputData& input) {
  // Reads the cells, so Process calls it after the wait for the statistics has succeeded.
  if (!debug_configurator_.GetDebugEnable() || input.stats == nullptr) return;
  Status updated = debug_configurator_.UpdateDebugConfigFromFile();
  if (!updated.ok()) {
    debug_configurator_.ReportFailure(__LINE__, updated);
    return;
  }
  const dimlo::DimloDebugConfig& config = debug_configurator_.config();
  if (!config.has_dump_counter() || config.dump_counter() < 1) return;
  // The folder is created before the budget is asked, so a failure here does not use up one of the
  // permitted dumps.
  if (!RecursivelyCreateDir(kDimloDebugDumpDir).ok()) return;
  bool say_stop = false;
  if (!DumpBudget::Get().Take(debug_configurator_.latch(), &say_stop)) {
    if (say_stop) {
      Log(LogSeverity::kWarning, __LINE__,
          StrCat("Statistics dumps stop at ", kDimloMaxDumpsPerLatch, " frames under debug latch ",
                 debug_configurator_.latch(), "; a new value of ", kDimloDebugLatchProperty, " starts more."));
    }
    return;
  }
  const size_t cells = input.stats->cell_count();
  // The name carries the cell count and the bytes per cell, so a reader can work out the layout
  // without a header in the file.
  const std::string path = std::string(kDimloDebugDumpDir) + DumpTimeText(Now()) + "_" +
                           std::to_string(frame_number_) + "_" + FileNamePart(name_) + "_stats_" +
                           std::to_string(cells) + "x" + std::to_string(kDumpBytesPerCell) + ".bin";
  Log(LogSeverity::kInfo, __LINE__, path);
  std::ofstream out(platform::device::Resolve(path), std::ios::binary | std::ios::trunc);
  if (!out) return;
  for (size_t i = 0; i < cells; ++i) {
    const cadmo_api::CommonPixelGridStatistics::Cell& cell = input.stats->cell(i);
    // The order of the seven values is the dump's format, written in the machine's byte order. At
    // 28 bytes per cell, 3072 cells make 86016 bytes.
    const int32_t words[7] = {cell.r, cell.gr, cell.gb, cell.b, cell.count_0, cell.count_1, cell.count_2};
    out.write(reinterpret_cast<const char*>(words), sizeof(words));
  }
}

void DimloContextImpl::ApplyOverrides(LscTuningBlockInternal* clone) {
  // With debugging on, the configuration file is the sole source of overrides: the properties
  // below are not consulted, even when the file cannot be used. The changes go into the clone, so
  // the tuning controller's block stays as it was.
  if (debug_configurator_.GetDebugEnable()) {
    auto params = debug_configurator_.GetFrameDebugParameters(frame_number_);
    if (!params.ok()) {
      Status s = StatusBuilder(params.status(), {__LINE__, kFile}) << "Could not override with debug parameters.";
      debug_configurator_.ReportFailure(__LINE__, params.status(), s);
      return;
    }
    const dimlo::DebugParameters& p = **params;
    // Presence is tested field by field, so a field missing from the debug set keeps its tuned
    // value, and an explicit false or 0 still takes effect.
    if (p.has_enable_alsc()) clone->SetAlscEnabled(p.enable_alsc());
    if (p.has_enable_dimlo()) clone->SetDimloEnabled(p.enable_dimlo());
    kestcam::DimloStaticParam* st = clone->GetMutableDimloStaticParam();
    if (p.has_filter_residuals()) st->set_filter_residuals(p.filter_residuals());
    if (p.has_enable_temporal_filter()) st->set_enable_temporal_filter(p.enable_temporal_filter());
    if (p.has_sat_ratio_threshold()) st->set_sat_ratio_threshold(p.sat_ratio_threshold());
    if (p.has_dimlo_version()) st->set_dimlo_version(p.dimlo_version());
    kestcam::DimloDynamicParam* dy = clone->GetMutableDimloDynamicParam();
    if (p.has_gradient_threshold()) dy->set_gradient_threshold(p.gradient_threshold());
    if (p.has_limiter_threshold()) dy->set_limiter_threshold(p.limiter_threshold());
    if (p.has_prj_delta_threshold()) dy->set_prj_delta_threshold(p.prj_delta_threshold());
    if (p.has_tint_update_gain()) dy->set_tint_update_gain(p.tint_update_gain());
    // Present switches the generator on, whatever the carried value.
    if (p.has_enable_basetable_generator()) st->set_enable_basetable_generator(true);
    // Process crops the clone's tables afterwards, so these are cut to the frame's region like
    // tuned ones.
    if (p.has_base_tables()) clone->GetMutableLscTables()->CopyFrom(p.base_tables());
    return;
  }
  bool value = false;
  if (ReadBoolProperty(kDimloEnableProperty, &value)) clone->SetDimloEnabled(value);
  kestcam::DimloStaticParam* st = clone->GetMutableDimloStaticParam();
  // Starts from the tuned value, which survives when the property cannot be read.
  bool generator = st->enable_basetable_generator();
  ReadBoolProperty(kDimloBaseTableGeneratorProperty, &generator);
  st->set_enable_basetable_generator(generator);
}

Status DimloContextImpl::Process(const InputData& input, OutputData& output) {
  auto trace = PerfTrace(5, "DimloContextImpl::Process");
  // block is the output being built, while clone further down holds the tuning with its overrides.
  // Keeping them apart lets the input tuning be exported unchanged.
  std::unique_ptr<LscTuningBlockInternal> block = MakeTuningBlock();
  // Stored before the early exits and before ApplyOverrides, which picks the debug set by this
  // number.
  frame_number_ = input.frame_number;

  if (input.tuning_point == nullptr || !input.sensor_roi.has_value()) {
    static LogRateLimiter limiter(2);
    if (limiter.ShouldLog()) Log(LogSeverity::kError, __LINE__, "One of InputData fields is nullptr.");
    // The cache is refreshed before the fallback is looked up, so a fresh entry does not expire
    // while frames with missing fields keep coming.
    Status refreshed = RefreshCache(input);
    if (!refreshed.ok()) return refreshed;
    return FinalizeOutput(GetLastGoodTuning(input).get(), output);
  }
  if (tuning_controller_ == nullptr) {
    return FailedPreconditionErrorBuilder({__LINE__, kFile}) << "No tuning controller.";
  }

  auto bundle = tuning_controller_->Interpolate(input.tuning_point, {kLscBlockName});
  if (!bundle.ok()) {
    return StatusBuilder(bundle.status(), {__LINE__, kFile}) << "Error interpolating tuning point";
  }
  // This shared pointer must stay in scope: input_block below is a raw pointer into the same
  // object.
  const std::shared_ptr<const TuningBlock> found =
      *bundle == nullptr ? nullptr : (*bundle)->GetBlock(kLscBlockName);
  // Null when the block is missing or of another type. It is dereferenced further down, after
  // ValidateInputTuningBlock has returned ok.
  const auto* input_block = dynamic_cast<const LscTuningBlockInternal*>(found.get());
  Status valid = ValidateInputTuningBlock(input_block);
  if (!valid.ok()) return valid;

  std::unique_ptr<LscTuningBlockInternal> clone = CloneTuningBlock(*input_block);
  ApplyOverrides(clone.get());

  if (input.export_input_tuning) {
    // Copied from the input block and not from the clone, so the export shows the tuning without
    // debug overrides.
    output.input_tuning = CloneTuningBlock(*input_block);
  } else {
    // Clears what an earlier frame may have left in the output.
    output.input_tuning.reset();
  }

  // Pacing: at most one processed frame per frame interval less 3 ms.
  if (last_process_time_ != absl::UnixEpoch()) {
    bool skip = input.stats == nullptr;
    if (!skip) {
      // At 30 frames per second this is 33.3 - 3 = 30.3 ms, and the 3 ms leave room for timestamps
      // that jitter. The rate is raised to at least 1, so a rate of 0 does not divide by zero and
      // gives 997 ms.
      const float interval_ms = static_cast<float>(1000.0 / std::max(1.0, static_cast<double>(input.frame_rate)) - 3.0);
      skip = input.timestamp - last_process_time_ < absl::Milliseconds(1) * interval_ms;
    }
    if (skip) {
      Status refreshed = RefreshCache(input);
      if (!refreshed.ok()) return refreshed;
      return FinalizeOutput(GetLastGoodTuning(input).get(), output);
    }
  }

  Status copied = CopyTuningParams(input, *clone, block.get());
  if (!copied.ok()) return copied;
  // Once this has succeeded, block holds a usable uncorrected table. The later exits that cannot
  // run the algorithm return it as it is.
  Status cropped = LscCrop(*input.sensor_roi, clone->GetLscTables(), block->GetMutableLscTables());
  if (!cropped.ok()) return StatusBuilder(cropped, {__LINE__, kFile});

  if (input.request_metadata != nullptr && input.frame_number >= 0) {
    auto awb = input.request_metadata->FindByte(kAwbModeTag);
    // An empty entry counts as no information, and processing goes on.
    if (awb.has_value() && !awb->empty() && (*awb)[0] == 0) {
      static LogRateLimiter limiter(5);
      if (limiter.ShouldLog()) Log(LogSeverity::kInfo, __LINE__, "AWB is off.");
      // Not cached, so last_output_ still holds the earlier result when white balance is switched
      // on again. last_process_time_ is also left alone.
      return FinalizeOutput(block.get(), output);
    }
  }

  // Reached without statistics while last_process_time_ is still the epoch, because later frames
  // of that kind were turned away by the pacing above. A good table can then come from the cache,
  // left there under the same name by another context.
  if (input.stats == nullptr) {
    if (auto last = GetLastGoodTuning(input); last != nullptr) {
      Status finalized = FinalizeOutput(last.get(), output);
      if (!finalized.ok()) return finalized;
      return RefreshCache(input);
    }
    return FinalizeAndCache(std::move(block), input, output);
  }
  // Set before the algorithm runs, so a frame that fails or times out below still counts for the
  // pacing.
  last_process_time_ = input.timestamp;
  if (!clone->IsDimloEnabled() || input.disable_dimlo) return FinalizeAndCache(std::move(block), input, output);

  // The algorithm's grids and the output below are fixed at 33 x 25.
  if (!HasAlgorithmSize(block->GetLscTables())) {
    static LogRateLimiter limiter(1);
    if (limiter.ShouldLog()) {
      const kestcam::LscTables& t = block->GetLscTables();
      std::ostringstream os;
      os << "Lens-shading tables of " << t.width() << "x" << t.height() << " cannot be corrected; "
         << kDimloLscWidth << "x" << kDimloLscHeight << " expected.";
      Log(LogSeverity::kError, __LINE__, os.str());
    }
    return FinalizeAndCache(std::move(block), input, output);
  }

  const kestcam::DimloStaticParam& static_param = clone->GetDimloStaticParam();
  // Must come before the uses of dimlo_ below, since it creates the object. It reads the clone's
  // parameters, so a version override takes effect in the same frame.
  Status initialized = InitDimlo(static_param, *input.sensor_roi);
  if (!initialized.ok()) return StatusBuilder(initialized, {__LINE__, kFile});
  if (debug_configurator_.GetDebugEnable()) {
    dimlo::DebugSettings* debug = dimlo_->MutableDebugSettings();
    debug->enable = true;
    debug->tint_visualization_gain = debug_configurator_.GetTintVisualizationGain(frame_number_);
  }

  // Converts the table already cropped to this frame, not the full-sensor table of the clone.
  LscTablesProtoToDimlo(block->GetLscTables(), &lsc_tables_);

  const kestcam::DimloDynamicParam& dynamic_param = clone->GetDimloDynamicParam();
  // Starts from the current parameters, so those not assigned here keep their values.
  dimlo::TuningParameters params = dimlo_->GetTuningParameters();
  params.sat_ratio_threshold = static_param.sat_ratio_threshold();
  params.filter_residuals = static_param.filter_residuals();
  params.enable_temporal_filter = static_param.enable_temporal_filter();
  params.gradient_threshold = dynamic_param.gradient_threshold();
  params.limiter_threshold = dynamic_param.limiter_threshold();
  params.prj_delta_threshold = dynamic_param.prj_delta_threshold();
  params.tint_update_gain = dynamic_param.tint_update_gain();
  params.enable_central_normalization = GetEnableCentralNormalization();
  dimlo_->SetTuningParameters(params);

  {
    // Bounded, so that statistics that never come cannot hold the camera thread.
    auto wait_trace = PerfTrace(5, "DimloContextImpl::Process FenceLikeWaitForOk");
    const double interval_ms = 1000.0 / std::max(1.0, static_cast<double>(input.frame_rate));
    // At 10 frames per second the limit is 300 ms. At 60, three intervals are 50 ms and the
    // minimum of 100 ms applies.
    const Duration timeout = std::max(kMinStatsWait, absl::Milliseconds(3.0 * interval_ms));
    if (!FenceLikeWaitForOk(input.stats, timeout).ok()) {
      Log(LogSeverity::kWarning, __LINE__, "Waiting for stats has timed out.");
      // On a timeout the uncorrected block is delivered and becomes the last good output.
      return FinalizeAndCache(std::move(block), input, output);
    }
  }

  DumpFrameData(input);

  const float sat_ratio_threshold = static_param.sat_ratio_threshold();
  for (int r = 0; r < kDimloStatsHeight; ++r) {
    for (int c = 0; c < kDimloStatsWidth; ++c) {
      const auto& cell = input.stats->cell(static_cast<size_t>(r) * kDimloStatsWidth + c);
      // Sums of two or three 32-bit values are taken in 64 bits.
      const int64_t green_sum = static_cast<int64_t>(cell.gr) + cell.gb;
      // The mean of the two greens is floored at 1, so a black cell does not divide by zero:
      // greens of 100 and 102 give 101, and two zeros give 1.
      const float g = static_cast<float>(std::max(0.5 * static_cast<float>(green_sum), 1.0));
      lsc_stats_.ratio_rg(r, c) = static_cast<float>(cell.r) / g;
      lsc_stats_.ratio_bg(r, c) = static_cast<float>(cell.b) / g;
      const int64_t total = static_cast<int64_t>(cell.count_0) + cell.count_1 + cell.count_2;
      // A cell without counts gets ratio 0 instead of 0 / 0, which would be NaN.
      const float ratio = total == 0 ? 0.0f : static_cast<float>(cell.count_0) / static_cast<float>(total);
      // Confidence is all or nothing and the comparison is strict. With a threshold of 0.75, 80 of
      // 100 counts give 1 and exactly 75 give 0.
      lsc_stats_.confidence(r, c) = ratio > sat_ratio_threshold ? 1.0f : 0.0f;
    }
  }

  if (static_param.enable_basetable_generator()) {
    // InitDimlo creates the generator before it returns ok when this flag is set; the test guards
    // the pointer in case that link is changed.
    if (base_table_generator_ == nullptr) {
      return FailedPreconditionErrorBuilder({__LINE__, kFile}) << "BaseTableGenerator is not initialized.";
    }
    // Has to stand between the conversion that fills lsc_tables_ and ComputeCorrectedTables, which
    // reads it.
    Status generated = base_table_generator_->GenerateTablesForStats(lsc_stats_, &lsc_tables_);
    if (!generated.ok()) return StatusBuilder(generated, {__LINE__, kFile});
  }

  dimlo::LscTables corrected;
  {
    auto algo_trace = PerfTrace(5, "dimlo_algo_impl_ComputeCorrectedTables");
    corrected = dimlo_->ComputeCorrectedTables(lsc_tables_, lsc_stats_);
  }

  kestcam::LscTables* out = block->GetMutableLscTables();
  for (int r = 0; r < kDimloLscHeight; ++r) {
    for (int c = 0; c < kDimloLscWidth; ++c) {
      // HasAlgorithmSize has confirmed 825 entries per channel, so the largest index, 24 * 33 + 32
      // = 824, exists in each list.
      const int index = r * kDimloLscWidth + c;
      out->set_lsc_grid_gain_r(index, corrected.gain_r(r, c));
      out->set_lsc_grid_gain_gr(index, corrected.gain_gr(r, c));
      out->set_lsc_grid_gain_gb(index, corrected.gain_gb(r, c));
      out->set_lsc_grid_gain_b(index, corrected.gain_b(r, c));
    }
  }
  return FinalizeAndCache(std::move(block), input, output);
}

// --- controller ----------------------------------------------------------------------

DimloControllerImpl::DimloControllerImpl(std::shared_ptr<const TuningController> tuning_controller)
    : cache_(std::make_unique<DimloControllerCache>()), tuning_controller_(std::move(tuning_controller)) {}

// A DimloContextImpl holds its cache by raw pointer and does not own it, so contexts that were
// given this cache must be gone before it is released here.
DimloControllerImpl::~DimloControllerImpl() {
  tuning_controller_.reset();
  cache_.reset();
}

}  // namespace cadmo
