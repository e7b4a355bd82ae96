/*
 * Reads tuning files into per-use-case parameter trees and fills single blocks from them. Load
 * sorts the input paths, reads the golden records, stores each tuning file's tree set in the SDR,
 * HDR or sensor-only map, calibrated where data allows, and last lets fallback entries share
 * stored trees. Afterwards FillSubBlockTuning finds a tree set through GetTuningTreeSet, picks the
 * block's tree by field name and interpolates it for the camera state. Load takes no lock, so it
 * must finish before other threads look anything up; from then on tree_sets_mutex_ guards the
 * trees' contents against ReplaceTreeSet.
 */
#include "ispture/framework/tuning_provider_base.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/io/zero_copy_stream_impl.h>
#include <google/protobuf/text_format.h>

#include "cadmo/log.h"
#include "cadmo/path.h"
#include "cadmo/str_cat.h"
#include "cadmo/system_properties.h"
#include "ispture/framework/interpolator.h"
#include "ispture/framework/rate_limit.h"

namespace cadmo {

Status ReadBinaryProto(const std::string& path, google::protobuf::MessageLite* message) {
  // Opened without blocking, so that a pipe in the tuning folder (with no writer)
  // cannot hold the load; only a regular file is read, never a pipe or a device
  // that could keep the read waiting or going on without end.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return NotFoundError(StrCat("Failed to open file: ", path, ", file_descriptor: ", fd));
  }
  struct stat info {};
  // The checks use the open descriptor rather than the path, so the file tested is the file read
  // even if the path is replaced in between.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return InvalidArgumentError(StrCat("Failed to open file: ", path, ", not a regular file"));
  }
  google::protobuf::io::FileInputStream stream(fd);
  // From here the stream owns the descriptor and closes it on every return; the earlier returns
  // have to close it by hand.
  stream.SetCloseOnDelete(true);
  // The partial parse accepts missing required fields, so malformed bytes and an incomplete
  // message get separate errors. The message may hold partial contents after either one.
  if (!message->ParsePartialFromZeroCopyStream(&stream)) {
    return InvalidArgumentError(StrCat("Could not parse file contents of ", path,
                                       " as wire-format protobuf of type ", message->GetTypeName()));
  }
  if (!message->IsInitialized()) {
    return InvalidArgumentError(StrCat("Could not parse file contents of ", path,
                                       ", result uninitialized: ", message->InitializationErrorString()));
  }
  return OkStatus();
}

Status WriteTextProto(const std::string& path, const google::protobuf::Message& message) {
  // Written under a name of its own and renamed to `path` only once the last
  // buffered bytes reached the file and it closed: a dump cut short (a full
  // disk) never takes the name, so it is neither kept nor taken for a whole one.
  static std::atomic<uint32_t> serial{0};
  // The process id and the counter keep concurrent dumps apart, as in "dump.txt.tmp-812-0" and
  // "dump.txt.tmp-812-1". The temporary file stays in the target's folder, because rename cannot
  // cross file systems.
  const std::string temporary = StrCat(path, ".tmp-", getpid(), "-", serial.fetch_add(1));
  // O_EXCL makes the open fail if the name is already taken, so an existing file is not
  // overwritten.
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
  if (fd < 0) {
    return NotFoundError(StrCat("Failed to open file: ", path, " , file_descriptor: ", fd));
  }
  google::protobuf::io::FileOutputStream stream(fd);
  google::protobuf::TextFormat::Printer printer;
  // Repeated numbers are printed as one bracketed list instead of one line per element, which
  // keeps large tables readable.
  printer.SetUseShortRepeatedPrimitives(true);
  const bool printed = printer.Print(message, &stream);
  const bool closed = stream.Close();  // flushes what is still buffered
  // The order of the tests matters: rename runs only after printing and closing both succeeded. It
  // replaces an older file at the path in one step, so a reader sees either the old dump or the
  // new one.
  if (!printed || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return InvalidArgumentError(
        StrCat("Failed to write ", message.GetDescriptor()->full_name(), " into file: ", path));
  }
  return OkStatus();
}

}  // namespace cadmo

namespace kestcam {
namespace {

using google::protobuf::Any;
using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using cadmo::LogSeverity;
using cadmo::PublishedLine;

constexpr const char* kFile = "ispture/v9_shared/tuning_provider_base";

void Log(LogSeverity severity, int line, const std::string& text) {
  cadmo::LogLine(severity, kFile, line, text);
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  // The length is tested first because the unsigned subtraction would wrap for a string shorter
  // than the suffix.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Decides by the camera use case alone. A use case not named here is stored and looked up among
// the SDR trees.
bool IsHdr(const TuningUsecase& u) {
  const int cu = u.camera_usecase();
  return cu == VIDEO_VIEWFINDER_BT2020_HLG || cu == VIDEO_RECORDING_BT2020_HLG ||
         cu == VIEWFINDER_BT2020_HLG;
}

struct PathLists {
  std::vector<std::string> golden, fallback, tuning;
};

// Classifies one path by its name; false when it is no tuning file.
bool AppendBinarypbPaths(const std::string& path, PathLists* lists) {
  if (cadmo::Extension(path) != "binarypb") {
    Log(LogSeverity::kWarning, PublishedLine(60), path + " is not a binarypb.");
    return false;
  }
  const std::string_view base = cadmo::Basename(path);
  // Only the end of the name is compared, so a prefix is allowed. A binarypb file that matches
  // neither suffix is taken for a tuning file and is first checked when it is parsed.
  if (EndsWith(base, "golden_sensor_factory_calibration_data.binarypb")) {
    lists->golden.push_back(path);
  } else if (EndsWith(base, "fallback_map.binarypb")) {
    lists->fallback.push_back(path);
  } else {
    lists->tuning.push_back(path);
  }
  return true;
}

// Classifies every entry of the folder, in the order the listing gives them;
// false when the folder cannot be opened or holds no binarypb file.
bool AppendFolderBinarypbPaths(const std::string& folder, PathLists* lists) {
  // Stays false when the folder cannot be opened, so an unreadable folder and one without binarypb
  // files look the same to the caller.
  bool found = false;
  if (DIR* dir = opendir(folder.c_str())) {
    // readdir gives no sorted order. Where two files hold the same use case the first one loaded
    // wins, so the winner can depend on the file system. Subfolders are not searched.
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '\0') continue;
      // The non-short-circuit |= matters: the call has to run for each entry, also after a match
      // has been found.
      found |= AppendBinarypbPaths(cadmo::JoinPath(folder, entry->d_name), lists);
    }
    closedir(dir);
  }
  return found;
}

// Sorts the files of the input folders and files into the three lists, input
// by input in the order given, logging what each input is.
PathLists CollectTuningPaths(const std::vector<std::string>& input_paths) {
  PathLists lists;
  for (const std::string& input : input_paths) {
    Log(LogSeverity::kVerbose, PublishedLine(200), "Input entry: " + input);
    struct stat st;
    // stat follows symbolic links, so a link to a folder is searched too. A path that does not
    // exist is still classified by its name and, if it ends in binarypb, fails later when it is
    // read.
    if (stat(input.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      Log(LogSeverity::kVerbose, PublishedLine(203), "Input entry is directory. Searching for binarypbs.");
      if (!AppendFolderBinarypbPaths(input, &lists)) {
        Log(LogSeverity::kVerbose, PublishedLine(213), "No binarypb was found in the directory.");
      }
    } else if (AppendBinarypbPaths(input, &lists)) {
      Log(LogSeverity::kVerbose, PublishedLine(216), "Input entry is binarypb.");
    } else {
      Log(LogSeverity::kVerbose, PublishedLine(218), "Input entry is not directory and not binarypb.");
    }
  }
  return lists;
}

// The first of the golden records that is the sensor's, or null.
const GoldenSensorFactoryCalibrationData* FirstGoldenRecordOf(
    const std::vector<GoldenSensorFactoryCalibrationData>& golden, uint32_t camera_sensor) {
  // The golden records keep the order of their files, so a second record for the same sensor is
  // ignored.
  for (const auto& record : golden) {
    if (record.camera_sensor() == camera_sensor) return &record;
  }
  return nullptr;
}

// Byte length of the common prefix.
size_t CommonPrefix(const std::string& a, const std::string& b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

// Returns a pointer into the message, which keeps ownership. Asking for the field creates it and
// marks it present if it was unset. A scalar or repeated field of that name is answered like a
// missing one.
cadmo::StatusOr<Message*> GetMutableSubmessageByFieldPath(Message* message, const std::string& name) {
  const FieldDescriptor* f = message->GetDescriptor()->FindFieldByName(name);
  if (f == nullptr || f->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE || f->is_repeated()) {
    return cadmo::NotFoundError(name + " field is not found in " + message->ShortDebugString());
  }
  return message->GetReflection()->MutableMessage(message, f);
}

cadmo::LogRateLimiter g_fallback_match_limiter(10);
cadmo::LogRateLimiter g_selector_match_limiter(10);
cadmo::LogRateLimiter g_exact_missing_limiter(10);

}  // namespace

// Builds the tree set's field name for a block from the block's message type: the package is
// dropped, capitals become an underscore and a small letter, and a final "_tuning" is cut.
// "pkg.ToneMapTuning" becomes "tone_map_tuning" and then "tone_map". Each capital is split on its
// own, so "ABTuning" gives "a_b". Block types and tree set fields must be named to match, or the
// block is not found.
std::string FieldNameFromMessageName(const std::string& name) {
  const size_t dot = name.rfind('.');
  const std::string base = dot == std::string::npos ? name : name.substr(dot + 1);
  std::string out;
  for (size_t i = 0; i < base.size(); ++i) {
    const char c = base[i];
    if (i == 0) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    } else if (c >= 'A' && c <= 'Z') {
      out += '_';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  if (EndsWith(out, "_tuning")) out.resize(out.size() - 7);
  return out;
}

TuningProviderBase::~TuningProviderBase() = default;

// Asks the limiter about the cause rather than the text. Without a cause the text itself stands
// for it, so texts that name different use cases are separate causes.
void TuningProviderBase::LogLookUpFailure(int line, const std::string& text, std::string_view cause) const {
  if (look_up_causes_.ShouldLog(cause.empty() ? std::string_view(text) : cause)) Log(LogSeverity::kError, line, text);
}

// The text key of the three maps, for example "SENSOR22,FULL_4_3_FULL_15_30FPS,VIEWFINDER". Only
// these three fields count: use cases that differ elsewhere share a key and are duplicates. The
// order of the parts also steers the nearest-key search in GetTuningTreeSet, where a longer common
// prefix wins, so changing the format changes which tuning is substituted.
std::string TuningProviderBase::EncodeUsecaseKey(const TuningUsecase& u) const {
  return cadmo::StrCat("SENSOR", u.camera_sensor(), ",", SensorMode_Name(u.sensor_mode()), ",",
                       CameraUsecase_Name(u.camera_usecase()));
}

// The sensor-only test comes first and the SDR map takes what is left. StoreTreeSet, AddFallbacks
// and GetTuningTreeSet all choose their map here; a tree stored by any other rule would not be
// found again.
const TuningProviderBase::TuningForestMap& TuningProviderBase::GetTargetTuningForestMap(
    const TuningUsecase& u) const {
  if (TuningSelector::IsSensorOnlyUsecase(u)) return sensor_only_map_;
  if (IsHdr(u)) return hdr_map_;
  return sdr_map_;
}

TuningProviderBase::TuningForestMap& TuningProviderBase::MutableTargetTuningForestMap(
    const TuningUsecase& u) {
  // The cast is sound because this method is not const, so the map it reaches is not const either.
  return const_cast<TuningForestMap&>(GetTargetTuningForestMap(u));
}

// Returns a new message that the caller owns, or null for a null descriptor.
Message* TuningProviderBase::CreateDynamicMessage(const Descriptor* descriptor) {
  if (descriptor == nullptr) return nullptr;
  // The factory is built once and is not deleted, since the messages it made depend on it for as
  // long as they live.
  static auto* factory = [] {
    auto* f = new google::protobuf::DynamicMessageFactory();
    // Types that are compiled in are made as their generated classes. The casts to TuningTree in
    // FillFromTreeSet and IsSubBlockEnabled depend on this; a purely dynamic message would make
    // them invalid.
    f->SetDelegateToGeneratedFactory(true);
    return f;
  }();
  return factory->GetPrototype(descriptor)->New();
}

cadmo::Status TuningProviderBase::ReadBinaryProto(const std::string& path,
                                                  google::protobuf::MessageLite* message) const {
  return cadmo::ReadBinaryProto(path, message);
}

// A hook for subclasses, called once for each tuning file whose tree set was stored; duplicates
// and rejected files do not reach it.
void TuningProviderBase::PostParseTuningUsecaseData(TuningUsecaseData*) {}

// Without an override, each tree set that has both EEPROM and golden data logs this error and is
// stored uncalibrated.
cadmo::Status TuningProviderBase::ApplySensorEepromCalibration(const SensorEepromData&,
                                                               const GoldenSensorFactoryCalibrationData&,
                                                               Message*) const {
  return cadmo::UnimplementedError("ApplySensorEepromCalibration not implemented");
}

// Fails only on missing arguments or when nothing usable was loaded; a single bad file is logged
// and skipped. The maps are not cleared first, so a second call adds to them and existing keys
// win.
cadmo::Status TuningProviderBase::Load(const std::vector<std::string>& input_paths,
                                       const Descriptor* descriptor,
                                       const SensorEepromDataMap* eeprom) {
  if (input_paths.empty()) return cadmo::InvalidArgumentError("Empty input paths.");
  if (descriptor == nullptr) return cadmo::InvalidArgumentError("tuning_tree_set descriptor is nullptr.");
  auto force = cadmo::SystemProperties::GetInstance().GetAs<bool>("vendor.camera.debug.force_tuning_selector_on");
  // Read once per load, so changing the property later does not affect a provider that is already
  // loaded.
  force_selector_ = force.ok() && *force;

  const PathLists lists = CollectTuningPaths(input_paths);
  if (lists.tuning.empty()) return cadmo::InvalidArgumentError("No valid tuning binarypb path.");
  // The golden records must be complete before the first tuning file, because each tree set is
  // calibrated as it is loaded.
  const std::vector<GoldenSensorFactoryCalibrationData> golden = ReadGoldenRecords(lists.golden);
  Log(LogSeverity::kVerbose, PublishedLine(234),
      cadmo::StrCat("Available sensor EEPROM data: ", eeprom ? eeprom->size() : 0));
  const int calibrated = LoadTuningFiles(lists.tuning, descriptor, eeprom, golden);
  // Runs after the tuning files, because a fallback can only share a tree that is already stored.
  // It also lets a use case's own file win over a fallback.
  const int fallbacks = LoadFallbackMaps(lists.fallback);

  if (sdr_map_.empty() && hdr_map_.empty() && sensor_only_map_.empty()) {
    return cadmo::InvalidArgumentError("No valid tuning binarypb.");
  }
  // The map sizes are taken after the fallbacks were added, so they count keys rather than files.
  // Two SDR files plus three accepted SDR fallbacks are reported as 2 found and 5 parsed.
  Log(LogSeverity::kInfo, PublishedLine(322),
      cadmo::StrCat("Tuning binarypb found: ", lists.tuning.size(),
                    " Tuning binarypb parsed (SDR): ", sdr_map_.size(),
                    " Tuning binarypb parsed (HDR): ", hdr_map_.size(),
                    " Tuning binarypb parsed (sensor only): ", sensor_only_map_.size(),
                    " Golden data binarypb found: ", lists.golden.size(),
                    " Golden data binarypb parsed: ", golden.size(), " Calibration applied: ", calibrated,
                    " Fallbacks parsed: ", fallbacks));
  return cadmo::OkStatus();
}

std::vector<GoldenSensorFactoryCalibrationData> TuningProviderBase::ReadGoldenRecords(
    const std::vector<std::string>& paths) const {
  std::vector<GoldenSensorFactoryCalibrationData> golden;
  for (const std::string& path : paths) {
    GoldenSensorFactoryCalibrationData record;
    const cadmo::Status status = ReadBinaryProto(path, &record);
    if (status.ok()) golden.push_back(std::move(record));
    Log(LogSeverity::kVerbose, PublishedLine(230), "Golden data parsing status: " + status.ToString());
  }
  return golden;
}

int TuningProviderBase::LoadTuningFiles(const std::vector<std::string>& paths, const Descriptor* descriptor,
                                        const SensorEepromDataMap* eeprom,
                                        const std::vector<GoldenSensorFactoryCalibrationData>& golden) {
  int calibrated = 0;
  for (const std::string& path : paths) {
    Log(LogSeverity::kVerbose, PublishedLine(239), "Trying to parse: " + path);
    TuningUsecaseData data;
    std::shared_ptr<Message> tree_set = ReadTreeSet(path, descriptor, &data);
    if (tree_set == nullptr) continue;
    const TuningUsecase& usecase = data.tuning_usecase();
    if (usecase.camera_sensor() == 0) {
      // Sensor 0 names no sensor: such a file can never be selected.
      Log(LogSeverity::kError, PublishedLine(253),
          "Invalid tuning use case: " + usecase.ShortDebugString() + " Name: " + path);
      continue;
    }
    // Calibration changes the tree set in place and so comes before storing, after which several
    // keys may share it. The count includes a tree set that is then dropped as a duplicate.
    if (CalibrateTreeSet(usecase.camera_sensor(), eeprom, golden, tree_set.get())) ++calibrated;
    StoreTreeSet(std::move(tree_set), &data);
  }
  return calibrated;
}

std::shared_ptr<Message> TuningProviderBase::ReadTreeSet(const std::string& path, const Descriptor* descriptor,
                                                         TuningUsecaseData* data) const {
  if (!ReadBinaryProto(path, data).ok()) {
    Log(LogSeverity::kError, PublishedLine(242), "Failed to parse binarypb. Name: " + path);
    return nullptr;
  }
  std::shared_ptr<Message> tree_set(CreateDynamicMessage(descriptor));
  // The tree set is packed in an Any, and unpacking fails when its type is not the one of the
  // descriptor, as for a file made for another kind of tree set.
  if (!data->tuning_tree_set().UnpackTo(tree_set.get())) {
    Log(LogSeverity::kError, PublishedLine(247), "Failed to unpack tuning_tree_set. Name: " + path);
    return nullptr;
  }
  return tree_set;
}

// Needs both the module's EEPROM tables and a golden record of the same sensor. If either is
// missing the result is false without an error, and the tree set is used as the file gave it.
bool TuningProviderBase::CalibrateTreeSet(uint32_t camera_sensor, const SensorEepromDataMap* eeprom,
                                          const std::vector<GoldenSensorFactoryCalibrationData>& golden,
                                          Message* tree_set) const {
  if (eeprom == nullptr || eeprom->empty()) return false;
  auto it = eeprom->find(camera_sensor);
  const GoldenSensorFactoryCalibrationData* record = FirstGoldenRecordOf(golden, camera_sensor);
  if (it == eeprom->end() || !it->second || record == nullptr) return false;
  const cadmo::Status status = ApplySensorEepromCalibration(*it->second, *record, tree_set);
  if (!status.ok()) Log(LogSeverity::kError, PublishedLine(270), status.ToString());
  return status.ok();
}

void TuningProviderBase::StoreTreeSet(std::shared_ptr<Message> tree_set, TuningUsecaseData* data) {
  const TuningUsecase& usecase = data->tuning_usecase();
  const std::string key = EncodeUsecaseKey(usecase);
  TuningForestMap& map = MutableTargetTuningForestMap(usecase);
  // The first tree set of a key is kept. Returning here also keeps the duplicate away from the
  // hook and the selector.
  if (map.count(key)) {
    Log(LogSeverity::kWarning, PublishedLine(277), "Duplicated tuning_usecase: " + key);
    return;
  }
  map.emplace(key, std::move(tree_set));
  PostParseTuningUsecaseData(data);
  // The selector has to learn each stored use case, since with the forced selector it proposes the
  // match that is then looked up in the maps.
  selector_.Add(usecase);
}

int TuningProviderBase::LoadFallbackMaps(const std::vector<std::string>& paths) {
  int fallbacks = 0;
  for (const std::string& path : paths) {
    TuningUsecaseMap fallback_map;
    if (!ReadBinaryProto(path, &fallback_map).ok()) {
      Log(LogSeverity::kError, PublishedLine(289), "Failed to parse binarypb. Name: " + path);
      continue;
    }
    for (const auto& entry : fallback_map.entries()) fallbacks += AddFallbacks(entry, path);
  }
  return fallbacks;
}

// Maps each supported use case of the entry to the canonical use case's tree set and returns how
// many were added. A key added by an earlier entry can be the canonical one of a later entry, so
// the order of the entries can matter.
int TuningProviderBase::AddFallbacks(const TuningUsecaseMap::Entry& entry, const std::string& path) {
  const std::string canonical_key = EncodeUsecaseKey(entry.canonical_usecase());
  const TuningForestMap& canonical_map = GetTargetTuningForestMap(entry.canonical_usecase());
  auto canonical = canonical_map.find(canonical_key);
  if (canonical == canonical_map.end()) {
    Log(LogSeverity::kWarning, PublishedLine(297),
        "Skipped populating fallbacks for canonical_usecase: " + canonical_key +
            ". This is expected for slider tunings.");
    return 0;
  }
  // The keys share one tree set and no copy is made, so replacing its contents through
  // ReplaceTreeSet shows under all of them.
  const std::shared_ptr<Message> shared = canonical->second;
  Log(LogSeverity::kInfo, PublishedLine(303), canonical_key + " is mapped for:");
  int added = 0;
  for (const auto& supported : entry.supported_usecases()) {
    const std::string key = EncodeUsecaseKey(supported);
    // Chosen for each supported use case, so an SDR tree set can also serve an HDR use case; it is
    // then stored in the HDR map.
    TuningForestMap& map = MutableTargetTuningForestMap(supported);
    if (supported.camera_sensor() == 0) {
      // As for a tuning file of sensor 0: no sensor can ever select it.
      Log(LogSeverity::kError, PublishedLine(253),
          "Invalid tuning use case: " + supported.ShortDebugString() + " Name: " + path);
      continue;
    }
    if (map.count(key)) {
      Log(LogSeverity::kWarning, PublishedLine(308), "Duplicated tuning_usecase: " + key);
      continue;
    }
    map.emplace(key, shared);
    selector_.Add(supported);
    ++added;
    Log(LogSeverity::kInfo, PublishedLine(314), "    " + key);
  }
  return added;
}

// Finds the tree set of a use case, or null after logging why. The maps keep ownership. Callers in
// this class hold tree_sets_mutex_ for as long as they read the result, because ReplaceTreeSet can
// swap its contents. Normally an exact key is tried and then the nearest one by text; with the
// forced selector, the selector chooses the key.
const Message* TuningProviderBase::GetTuningTreeSet(const TuningUsecase& usecase, bool fallback) const {
  const TuningForestMap& map = GetTargetTuningForestMap(usecase);
  if (map.empty()) {
    // One text for the three maps; each empty map is a cause of its own.
    const char* which = &map == &hdr_map_ ? "HDR" : &map == &sensor_only_map_ ? "sensor only" : "SDR";
    LogLookUpFailure(PublishedLine(340), "TuningForestMap is empty.", which);
    return nullptr;
  }
  const std::string key = EncodeUsecaseKey(usecase);
  if (!force_selector_) {
    auto it = map.find(key);
    if (it != map.end()) return it->second.get();
    if (!fallback) {
      LogLookUpFailure(PublishedLine(348), "Tuning usecase and fallback not found for: " + key);
      return nullptr;
    }
    // The nearest key by text is one of the two neighbours of the place where the key would be
    // sorted in. The map is known to hold an entry here, so stepping back from its end is valid.
    auto chosen = map.lower_bound(key);
    if (chosen == map.end()) {
      chosen = std::prev(map.end());
    } else if (chosen != map.begin()) {
      auto before = std::prev(chosen);
      // For "SENSOR2,X" between "SENSOR1,A" and "SENSOR22,B" the common prefixes are 6 and 7
      // characters, so the later key is chosen. On a tie the earlier key wins. This compares text,
      // not sensor numbers.
      if (CommonPrefix(key, chosen->first) <= CommonPrefix(key, before->first)) chosen = before;
    }
    if (g_fallback_match_limiter.ShouldLog()) {
      Log(LogSeverity::kInfo, PublishedLine(361),
          "Requested tuning for: " + key + " but matched with " + chosen->first + " instead.");
    }
    return chosen->second.get();
  }
  TuningUsecase target = usecase;
  // Without fallback the target stays the requested use case, so only its exact key can be found.
  if (fallback) {
    auto match = selector_.GetClosestMatch(usecase);
    if (!match.ok()) {
      LogLookUpFailure(PublishedLine(369),
                       "Tuning selector is unable to match any tuning for: " + usecase.ShortDebugString());
      return nullptr;
    }
    target = *match;
  }
  const std::string found_key = EncodeUsecaseKey(target);
  // The map was chosen from the request, not from the match, so a matched use case that is stored
  // in another map counts as not found.
  auto it = map.find(found_key);
  if (it == map.end()) {
    LogLookUpFailure(PublishedLine(378), "Tuning usecase and fallback not found for: " + usecase.ShortDebugString());
    return nullptr;
  }
  if (found_key != key && g_selector_match_limiter.ShouldLog()) {
    Log(LogSeverity::kInfo, PublishedLine(382),
        "Requested tuning for: " + key + " but matched with " + found_key + " instead.");
  }
  return it->second.get();
}

bool TuningProviderBase::HasTuningUsecase(const TuningUsecase& usecase) const {
  if (sdr_map_.count(EncodeUsecaseKey(usecase))) return true;
  if (g_exact_missing_limiter.ShouldLog()) {
    Log(LogSeverity::kWarning, PublishedLine(392), "Exact tuning usecase not found for: " + usecase.ShortDebugString());
  }
  return false;
}

cadmo::Status TuningProviderBase::FillSubBlockTuning(const TuningUsecase& usecase,
                                                     const CameraState& state, Message* block,
                                                     bool fallback, bool bypass) const {
  if (block == nullptr) return cadmo::InvalidArgumentError("sub_block_tuning is nullptr.");
  bool from_sensor_only = false;
  cadmo::Status filled;
  {
    // Held for the whole fill, since the tree is read until the last parameter is written. Readers
    // share the lock, so several blocks can be filled at once.
    std::shared_lock<std::shared_mutex> trees(tree_sets_mutex_);
    filled = FillFromTreeSet(usecase, state, block, fallback, bypass, &from_sensor_only);
  }
  if (!from_sensor_only) return filled;
  // The colour look-up table may come from the sensor-only tuning (of a named
  // sensor: sensor 0 has none, and its look-up would come back here forever).
  // The lock is released first: the call is virtual and takes it again.
  TuningUsecase sensor_only;
  sensor_only.set_camera_sensor(usecase.camera_sensor());
  return FillSubBlockTuning(sensor_only, state, block, fallback, bypass);
}

// Does the fill for one tree set, with the lock held by the caller. On an error the block may
// already be partly written, for instance its enable flag and static_param, so it should not be
// used then.
cadmo::Status TuningProviderBase::FillFromTreeSet(const TuningUsecase& usecase, const CameraState& state,
                                                  Message* block, bool fallback, bool bypass,
                                                  bool* from_sensor_only) const {
  const Message* tree_set = GetTuningTreeSet(usecase, fallback);
  if (tree_set == nullptr) {
    // Said, so that a caller that logs the status tells what is missing.
    return cadmo::NotFoundError("Tuning usecase and fallback not found for: " + EncodeUsecaseKey(usecase));
  }
  const std::string field_name = FieldNameFromMessageName(block->GetDescriptor()->full_name());
  const FieldDescriptor* field = tree_set->GetDescriptor()->FindFieldByName(field_name);
  // The field must be a single message that is present and of type TuningTree. The type comparison
  // is what makes the cast below valid.
  if (field == nullptr || field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE || field->is_repeated() ||
      !tree_set->GetReflection()->HasField(*tree_set, field) ||
      field->message_type() != TuningTree::descriptor()) {
    // Reports the missing table through the flag instead of looking it up here, as the caller has
    // to release the lock first. A use case that is already sensor-only gets the error instead,
    // which ends the recursion.
    if (field_name == "clut" && usecase.camera_sensor() != 0 && !TuningSelector::IsSensorOnlyUsecase(usecase)) {
      *from_sensor_only = true;
      return cadmo::OkStatus();
    }
    return cadmo::NotFoundError(
        "TuningUsecaseData does not contain the requested sub block tuning tree for " + field_name);
  }
  const auto& tree = static_cast<const TuningTree&>(tree_set->GetReflection()->GetMessage(*tree_set, field));
  // Bypass overrides the tree's own flag. A bypassed block still gets its static_param and one set
  // of dynamic parameters, so it is not left empty.
  const bool enabled = !bypass && tree.enable();
  // Blocks without a single bool field named enable are accepted; their state is then not written
  // anywhere in the block.
  if (const FieldDescriptor* enable = block->GetDescriptor()->FindFieldByName("enable");
      enable != nullptr && enable->cpp_type() == FieldDescriptor::CPPTYPE_BOOL && !enable->is_repeated()) {
    block->GetReflection()->SetBool(block, enable, enabled);
  }
  auto static_param = GetMutableSubmessageByFieldPath(block, "static_param");
  if (!static_param.ok()) return static_param.status();
  if (!tree.static_param().UnpackTo(*static_param)) {
    return cadmo::InternalError("Failed to unpack static_param. " + usecase.DebugString());
  }
  auto dynamic_param = GetMutableSubmessageByFieldPath(block, "dynamic_param");
  if (!dynamic_param.ok()) return dynamic_param.status();
  if (enabled) return InterpolateTree(tree, state, *dynamic_param);

  // Disabled or bypassed: the first leaf that unpacks, depth first, unblended.
  const Level* level = &tree.dynamic_top_level();
  bool descended = true;
  while (descended) {
    descended = false;
    for (const Node& node : level->nodes()) {
      if (node.has_dynamic_param()) {
        if (node.dynamic_param().UnpackTo(*dynamic_param)) return cadmo::OkStatus();
      } else if (node.has_child_level()) {
        level = &node.child_level();
        descended = true;
        break;
      }
    }
  }
  return cadmo::InternalError("First dynamic_param not found.");
}

// Answers with the tree's own flag; a bypass is not considered. A missing tree set or block also
// gives false, and only the log tells these apart from a disabled block.
bool TuningProviderBase::IsSubBlockEnabled(const TuningUsecase& usecase, const std::string& block_type_name,
                                           bool fallback) const {
  std::shared_lock<std::shared_mutex> trees(tree_sets_mutex_);
  const Message* tree_set = GetTuningTreeSet(usecase, fallback);
  if (tree_set == nullptr) {
    LogLookUpFailure(PublishedLine(455), "Tuning usecase and fallback not found for: " + usecase.DebugString());
    return false;
  }
  const FieldDescriptor* field =
      tree_set->GetDescriptor()->FindFieldByName(FieldNameFromMessageName(block_type_name));
  // For a field that is not a message, message_type() is null and the comparison fails, so no
  // separate test of the field's kind is needed.
  if (field != nullptr && field->message_type() == TuningTree::descriptor() && !field->is_repeated() &&
      tree_set->GetReflection()->HasField(*tree_set, field)) {
    return static_cast<const TuningTree&>(tree_set->GetReflection()->GetMessage(*tree_set, field)).enable();
  }
  LogLookUpFailure(PublishedLine(464),
                   "Sub-block not found for: " + block_type_name + " with tuning usecase : " + usecase.DebugString());
  return false;
}

// Swaps new contents into a stored tree set while its address stays the same, so the maps and the
// keys that share it need no update. Returns false if the trees are not of the stored type or
// cannot be parsed.
bool TuningProviderBase::ReplaceTreeSet(const Any& trees, Message* stored) {
  // Unpacked aside: trees that do not unpack leave the stored ones whole.
  std::unique_ptr<Message> fresh(stored->New());
  if (!trees.UnpackTo(fresh.get())) return false;
  // Taken only after unpacking, so readers wait just for the swap. The lock is declared after the
  // fresh message and so is released before the old contents are freed.
  std::unique_lock<std::shared_mutex> lock(tree_sets_mutex_);
  stored->GetReflection()->Swap(stored, fresh.get());
  return true;
}

// Collects the leaves' dynamic parameters depth first, in node order, and appends them without
// clearing the list. A node with a child level is descended into even if it also has parameters of
// its own; a node with neither adds nothing. The pointers lead into the tree and hold only while
// it is unchanged. No lock is taken here.
cadmo::Status TuningProviderBase::FindMutableDynamicParams(Level* level, std::vector<Any*>* out) const {
  if (level == nullptr) return cadmo::InvalidArgumentError("level is nullptr");
  if (out == nullptr) return cadmo::InvalidArgumentError("dynamic_params is nullptr");
  for (Node& node : *level->mutable_nodes()) {
    if (node.has_child_level()) {
      cadmo::Status s = FindMutableDynamicParams(node.mutable_child_level(), out);
      if (!s.ok()) return s;
    } else if (node.has_dynamic_param()) {
      out->push_back(node.mutable_dynamic_param());
    }
  }
  return cadmo::OkStatus();
}

}  // namespace kestcam
