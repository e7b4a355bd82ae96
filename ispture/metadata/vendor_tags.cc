/*
 * Holds the tag records in constant arrays, one per section, and answers look-ups by identifier
 * through a hash map. kSections joins the arrays in order, kTagSections exposes them, and
 * CreateTagMap copies the records into the map that GetTagMap builds at its first call. GetName
 * and GetType search that map and share one error for identifiers it lacks. The map spares a scan
 * of the sections, which are not identifier ranges: 0x83000080 sits in the first section while
 * 0x83000005 opens the second. Nothing here alters the table or the map once built.
 */
#include "ispture/metadata/vendor_tags.h"

#include <absl/strings/str_format.h>

namespace cadmo_vendor_tags {
namespace {

using cadmo::Span;

// com.veltra.multicam
constexpr Tag kSection0Tags[] = {
    {0x83000000, "MulticamState", kTypeByte, false},
    {0x83000001, "ST3AOverwriteSwitch", kTypeInt32, false},
    {0x83000002, "STMarginRatio", kTypeFloat, false},
    {0x83000003, "STWarpTranslation", kTypeFloat, false},
    {0x83000004, "CropRegions", kTypeByte, false},
    {0x83000080, "VirtualTransition", kTypeByte, false},
    {0x830000AC, "StreamOnFrameworkRequestId", kTypeInt32, false},
    {0x830000AD, "LastStreamOnFrameworkRequestId", kTypeInt32, false},
};

// com.veltra.dpm
constexpr Tag kSection1Tags[] = {
    {0x83000005, "DpmMode", kTypeInt32, false},
    {0x83000085, "DpmMixedModeFlag", kTypeByte, false},
};

// com.veltra.devcamera
constexpr Tag kSection2Tags[] = {
    {0x83000006, "aeDebugPreview", kTypeByte, true},
    {0x83000007, "afDebugPreview", kTypeByte, true},
    {0x83000008, "awbDebugPreview", kTypeByte, true},
};

// com.veltra.marlo.experimental2017
constexpr Tag kSection3Tags[] = {
    {0x83000009, "sensorEepromWbNumLights", kTypeInt32, false},
    {0x8300000A, "sensorEepromWbRGRatios", kTypeFloat, false},
    {0x8300000B, "sensorEepromWbBGRatios", kTypeFloat, false},
    {0x8300000C, "sensorEepromWbGrGbRatio", kTypeFloat, false},
    {0x8300000D, "stats.motion_detection_enable", kTypeByte, false},
    {0x8300000E, "stats.camera_motion_x", kTypeFloat, false},
    {0x8300000F, "stats.camera_motion_y", kTypeFloat, false},
    {0x83000010, "stats.subject_motion", kTypeFloat, false},
    {0x8300009D, "tracking_af_trigger", kTypeByte, false},
    {0x8300009E, "region_of_interest_confidence", kTypeInt32, false},
};

// com.veltra.marlo.experimental2018
constexpr Tag kSection4Tags[] = {
    {0x83000011, "3a_metadata_enabled", kTypeByte, false},
    {0x83000012, "aecDebugBlob", kTypeByte, false},
    {0x83000013, "afDebugBlob", kTypeByte, false},
    {0x83000014, "awbDebugBlob", kTypeByte, false},
    {0x83000015, "af.bObjectTooClose", kTypeByte, false},
    {0x83000016, "faceSkipFrame", kTypeByte, false},
    {0x83000017, "faceLandmark.count", kTypeInt32, false},
    {0x83000018, "faceLandmark.ids", kTypeByte, false},
    {0x83000019, "faceLandmark.xy", kTypeFloat, false},
    {0x8300001A, "faceLandmark.depth", kTypeFloat, false},
    {0x8300001B, "faceLandmark.availableIds", kTypeByte, false},
    {0x8300001C, "faceOrientation", kTypeFloat, false},
    {0x8300001D, "RequestAWBBGStats", kTypeByte, false},
    {0x8300001E, "AWBBGStats", kTypeByte, false},
    {0x8300001F, "RequestAEBGStats", kTypeByte, false},
    {0x83000020, "AEBGStats", kTypeByte, false},
    {0x83000021, "lensDistortion.highQuality", kTypeFloat, false},
    {0x83000022, "lensDistortion.opticalCenter", kTypeFloat, false},
    {0x83000023, "lensDistortion.normalization", kTypeFloat, false},
    {0x83000024, "lensDistortion.activeRectangle", kTypeInt32, false},
    {0x83000025, "lensDistortion.validRectangle", kTypeInt32, false},
};

// com.veltra.marlo.experimental2019
constexpr Tag kSection5Tags[] = {
    {0x83000026, "LensShading.Enabled", kTypeByte, false},
    {0x83000027, "LensShading.Stats", kTypeByte, false},
    {0x83000028, "MeshWarp.AvailableModes", kTypeInt32, false},
    {0x83000029, "MeshWarp.Mode", kTypeInt32, false},
    {0x8300002A, "MeshWarp.Size", kTypeInt32, false},
    {0x8300002B, "MeshWarp.CropRegion", kTypeInt32, false},
    {0x8300002C, "MeshWarp.Data", kTypeFloat, false},
    {0x8300002D, "MeshWarp.IsIdentityTransform", kTypeByte, false},
    {0x8300002F, "ZorbcamAE.MotionEFEnabled", kTypeByte, false},
    {0x83000030, "ZorbcamAE.Output", kTypeFloat, false},
    {0x83000031, "LiveHdr.Settings", kTypeFloat, false},
    {0x83000033, "HDRNetMode", kTypeInt32, false},
    {0x83000034, "Auto3ASceneMode", kTypeByte, false},
    {0x83000035, "AFRescanFrameCount", kTypeInt32, false},
    {0x83000036, "RLSEnabled", kTypeByte, false},
};

// com.veltra.marlo.experimental2020
constexpr Tag kSection6Tags[] = {
    {0x83000037, "familiarFace", kTypeByte, false},
    {0x83000038, "familiarFaceEnabled", kTypeByte, false},
    {0x83000039, "flashlightBrightness", kTypeInt32, false},
    {0x8300003A, "flashlightBrightnessEnabled", kTypeByte, false},
    {0x8300003B, "flashlightBrightnessLevelMax", kTypeInt32, false},
    {0x8300003C, "velveyMode", kTypeByte, false},
    {0x8300003D, "eisMode", kTypeInt32, false},
    {0x8300003E, "eisTrackRegion", kTypeFloat, false},
    {0x8300003F, "faceDetectionTimeStamp", kTypeInt64, false},
    {0x83000040, "faceAttribute.availableIds", kTypeByte, false},
    {0x83000041, "faceAttribute.count", kTypeInt32, false},
    {0x83000042, "faceAttribute.ids", kTypeByte, false},
    {0x83000043, "faceAttribute.scores", kTypeByte, false},
    {0x83000044, "faceAttribute.value", kTypeFloat, false},
    {0x83000045, "flickerFrequencyHighRes", kTypeInt32, false},
    {0x83000046, "flickerConfidenceHighRes", kTypeInt32, false},
    {0x83000047, "3a_logging_stats_enabled", kTypeByte, false},
    {0x83000048, "aecLoggingStatsBlob", kTypeByte, false},
    {0x83000049, "afLoggingStatsBlob", kTypeByte, false},
    {0x8300004A, "awbLoggingStatsBlob", kTypeByte, false},
    {0x8300004B, "3a_video_metadata_enabled", kTypeByte, false},
    {0x8300004C, "aecVideoDebugBlob", kTypeByte, false},
    {0x8300004D, "afVideoDebugBlob", kTypeByte, false},
    {0x8300004E, "awbVideoDebugBlob", kTypeByte, false},
    {0x83000050, "fennickThermalStatus", kTypeInt32, false},
    {0x83000051, "skip3aProcess", kTypeByte, false},
    {0x83000052, "floatSensorSensitivity", kTypeFloat, false},
};

// com.veltra.marlo.experimental2021
constexpr Tag kSection7Tags[] = {
    {0x83000053, "manualAwbControlMode", kTypeByte, false},
    {0x83000054, "manualAwbControlFactors", kTypeFloat, false},
    {0x830000A1, "debugUiEnabled", kTypeByte, true},
    {0x830000A2, "afDebugUiBlob", kTypeByte, true},
    {0x83000055, "babyModeEnabled", kTypeByte, false},
    {0x83000056, "dynamicProfilingEnabled", kTypeByte, false},
    {0x83000057, "motionDeblur.enabled", kTypeByte, false},
    {0x83000058, "motionDeblur.validPhysicalResult", kTypeByte, false},
    {0x83000059, "motionDeblur.follower_enabled", kTypeByte, false},
    {0x8300005A, "computerVisionMode", kTypeByte, false},
    {0x8300005B, "lookaheadEisMode", kTypeByte, false},
    {0x83000084, "familiarFaceTruetone", kTypeByte, false},
    {0x83000086, "faceAuthUseCase", kTypeByte, false},
    {0x83000087, "faceAuthROIs", kTypeInt32, false},
    {0x83000089, "oisJitterMode", kTypeByte, false},
    {0x830000A5, "SegmentationMaskPortraitRequested", kTypeByte, false},
    {0x830000A6, "SegmentationMaskPortrait", kTypeByte, false},
    {0x8300008A, "ZorbcamAE.motionMeteringOptions", kTypeFloat, false},
    {0x830000A7, "floatSensorInfoSensitivityRange", kTypeFloat, false},
    {0x830000A8, "floatSensorMaxAnalogSensitivity", kTypeFloat, false},
    {0x8300005D, "rangeSensorEnabled", kTypeByte, false},
    {0x8300008B, "highFrequencyLensInfoEnabled", kTypeByte, false},
    {0x8300008C, "highFrequencyLensIntrinsicCalibration", kTypeFloat, false},
    {0x8300008D, "highFrequencyLensPoseRotation", kTypeFloat, false},
    {0x8300008E, "highFrequencyLensPoseTranslation", kTypeFloat, false},
    {0x8300008F, "highFrequencyLensInfoTimestamp", kTypeInt64, false},
    {0x83000090, "distanceWaterLevel", kTypeInt32, false},
    {0x83000091, "pdDumpStart", kTypeByte, true},
    {0x83000092, "statsOisTimestamps", kTypeInt64, false},
    {0x83000093, "statsOisShiftDacX", kTypeInt32, false},
    {0x83000094, "statsOisShiftDacY", kTypeInt32, false},
    {0x83000098, "captureStatus", kTypeByte, false},
    {0x830000A3, "RequestCadmoExifMakerNote", kTypeByte, false},
    {0x830000A4, "CadmoExifMakerNote", kTypeByte, false},
};

// com.veltra.marlo.experimental2022
constexpr Tag kSection8Tags[] = {
    {0x83000099, "afTargetFocus", kTypeByte, false},
    {0x8300009A, "afMultiDepthFaceDeblur", kTypeByte, false},
    {0x8300009B, "multiDepthFaceDeblurActive", kTypeByte, false},
    {0x8300009C, "afDebugControl", kTypeByte, true},
    {0x830000AA, "ultrahdrEnabled", kTypeByte, false},
    {0x8300009F, "afMacroMode", kTypeByte, false},
    {0x830000AB, "aeTimeout", kTypeByte, false},
    {0x830000A0, "faceRectangleSkinArea", kTypeInt32, false},
    {0x8300004F, "3a_video_metadata_mode", kTypeInt32, false},
    {0x8300002E, "MeshWarp.IsForwardMesh", kTypeByte, false},
    {0x830000AE, "tuningUseCase", kTypeInt32, false},
    {0x830000AF, "faceUnlockAWBInformation", kTypeByte, false},
    {0x830000B0, "fastZoomMode", kTypeByte, false},
    {0x830000B1, "zoomTarget", kTypeFloat, false},
    {0x830000B2, "2d_blc_blob", kTypeByte, false},
    {0x830000B3, "afEyeRoi", kTypeInt32, false},
    {0x830000B8, "multicam.leadCamId", kTypeInt32, false},
    {0x830000BB, "sensorSyncMode", kTypeInt32, false},
};

// com.veltra.marlo.experimental2023
constexpr Tag kSection9Tags[] = {
    {0x830000B4, "varrowEnable", kTypeByte, false},
    {0x830000B5, "ondrelEnable", kTypeByte, false},
    {0x830000B6, "debugBaseFrameNumber", kTypeInt64, false},
    {0x830000B7, "activeArraySizeMaxResolution", kTypeInt32, false},
    {0x830000B9, "restrictedAvailableOutputStreams", kTypeInt32, false},
    {0x830000BA, "videoBokehBlurLevel", kTypeFloat, false},
    {0x83000095, "statsAfActuatorDacEnabled", kTypeByte, true},
    {0x83000096, "statsAfActuatorDacTimestamps", kTypeInt64, true},
    {0x83000097, "statsAfActuatorDacReadouts", kTypeInt32, true},
    {0x83000088, "faceAuthPdStreamConfigurations", kTypeInt32, false},
};

// com.veltra.internal
constexpr Tag kSection10Tags[] = {
    {0x8300005E, "lumiq.MinPayloadFrames", kTypeInt32, false},
    {0x8300005F, "isLumiqRquest", kTypeByte, false},
    {0x83000060, "lumiq.initialized", kTypeByte, false},
    {0x83000061, "lumiq.makernote", kTypeByte, false},
    {0x83000062, "Sensor60fpsMode", kTypeByte, false},
    {0x83000063, "iq.gatm", kTypeByte, false},
    {0x83000064, "FaceDetection", kTypeByte, false},
    {0x83000065, "eco.encoderName", kTypeByte, false},
    {0x83000066, "eco.codecType", kTypeInt32, false},
    {0x83000067, "eco.profile", kTypeInt32, false},
    {0x83000068, "eco.level", kTypeInt32, false},
    {0x83000069, "eco.width", kTypeInt32, false},
    {0x8300006A, "eco.height", kTypeInt32, false},
    {0x8300006B, "eco.targetBitrateBps", kTypeInt32, false},
    {0x8300006C, "eco.frameRateFps", kTypeFloat, false},
    {0x8300006D, "eco.keyFrameInterval", kTypeInt32, false},
    {0x8300006E, "eco.timestamp", kTypeInt64, false},
    {0x8300006F, "eco.frameSeqNo", kTypeInt32, false},
    {0x83000070, "eco.frameType", kTypeByte, false},
    {0x83000071, "eco.avgQp", kTypeFloat, false},
    {0x83000072, "eco.frameSize", kTypeInt32, false},
    {0x83000073, "CameraType", kTypeInt32, false},
    {0x83000074, "swfv.config", kTypeByte, false},
    {0x83000075, "swfv.output", kTypeByte, false},
    {0x83000076, "OisSampleCount", kTypeInt32, false},
    {0x83000077, "OisShiftXDac", kTypeInt32, false},
    {0x83000078, "OisShiftYDac", kTypeInt32, false},
    {0x83000079, "OisTimestamp", kTypeInt64, false},
    {0x8300007A, "InternalCameraId", kTypeInt32, false},
    {0x8300007B, "cameraModelResult", kTypeByte, false},
    {0x8300007C, "CISTemperature", kTypeInt32, false},
    {0x8300007D, "VcmRawZDac", kTypeByte, false},
    {0x8300007E, "ExtendedSceneMode", kTypeByte, false},
    {0x8300007F, "TimestampOffset", kTypeInt64, false},
    {0x83000081, "IsCameraApp1P", kTypeByte, false},
    {0x83000082, "SensorBinningMode", kTypeByte, false},
    {0x83000083, "MotionDeblur", kTypeInt32, false},
    {0x830000A9, "afTriggered", kTypeByte, false},
    {0x8300005C, "videoTelephonyCallMode", kTypeByte, false},
};

// com.veltra.cadmo
constexpr Tag kSection11Tags[] = {
    {0x80000000, "VENDOR.LUMA_HISTOGRAM", kTypeInt32, false},
    {0x80000001, "VENDOR.RED_HISTOGRAM", kTypeInt32, false},
    {0x80000002, "VENDOR.GREEN_HISTOGRAM", kTypeInt32, false},
    {0x80000003, "VENDOR.BLUE_HISTOGRAM", kTypeInt32, false},
    {0x80000004, "VENDOR.CDAF_HORIZONTAL_SUM", kTypeInt64, false},
    {0x80000005, "VENDOR.CDAF_HORIZONTAL_COUNTER", kTypeInt32, false},
};

// Joins each section name to a view of its array. The views own nothing; they stay valid because
// the arrays are constants at namespace scope and live as long as the program. A new array has no
// effect until it gets a row here, since both kTagSections and the map are reached through this
// list. The position of a row is visible to callers, who may index kTagSections: row 0 is
// com.veltra.multicam and row 11 is com.veltra.cadmo.
constexpr TagSection kSections[] = {
    {"com.veltra.multicam", Span<const Tag>(kSection0Tags)},
    {"com.veltra.dpm", Span<const Tag>(kSection1Tags)},
    {"com.veltra.devcamera", Span<const Tag>(kSection2Tags)},
    {"com.veltra.marlo.experimental2017", Span<const Tag>(kSection3Tags)},
    {"com.veltra.marlo.experimental2018", Span<const Tag>(kSection4Tags)},
    {"com.veltra.marlo.experimental2019", Span<const Tag>(kSection5Tags)},
    {"com.veltra.marlo.experimental2020", Span<const Tag>(kSection6Tags)},
    {"com.veltra.marlo.experimental2021", Span<const Tag>(kSection7Tags)},
    {"com.veltra.marlo.experimental2022", Span<const Tag>(kSection8Tags)},
    {"com.veltra.marlo.experimental2023", Span<const Tag>(kSection9Tags)},
    {"com.veltra.internal", Span<const Tag>(kSection10Tags)},
    {"com.veltra.cadmo", Span<const Tag>(kSection11Tags)},
};

// Sum of the section sizes: 8 + 2 + 3 + 10 + 21 + 15 + 27 + 34 + 18 + 10 + 39 + 6. It is kept by
// hand and serves as a size hint for the map, so it does not limit how many tags the map can hold.
constexpr size_t kTagCount = 193;

// Flattens the two-level table into one map from identifier to record, walking sections and tags
// in table order. The section a tag came from is not carried over, so a caller that needs the
// section name has to walk kTagSections instead.
cadmo::FlatHashMap<uint32_t, Tag> CreateTagMap() {
  cadmo::FlatHashMap<uint32_t, Tag> map;
  // Reserving for the full count up front avoids rehashing while the records are inserted.
  map.reserve(kTagCount);
  // Reads the public view, which is defined further down in this namespace but declared by the
  // header, so the map and outside readers of kTagSections work from the same rows.
  for (const TagSection& section : kTagSections) {
    // try_emplace leaves an existing entry alone, which is what makes table order decide between
    // two records with one identifier. The record is copied into the map, but its name stays a
    // view of the string literal in the table, so no text is duplicated.
    for (const Tag& tag : section.tags) map.try_emplace(tag.id, tag);  // first record wins
  }
  return map;
}

// Builds the not-found status shared by GetName and GetType, so both report an unknown identifier
// with the same code and the same text.
cadmo::Status Unrecognized(uint32_t id) {
  // %x prints lower-case digits without leading zeros, so 0x830000BC reads "0x830000bc",
  // 0x00010003 reads "0x10003" and 5 reads "0x5". The tests compare the whole message, so a change
  // of format here shows up there.
  return cadmo::NotFoundError(absl::StrFormat("Unrecognized tag: 0x%x", id));
}

}  // namespace

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be private to this source file. It views kSections, which itself stays
// internal, so other code reaches the rows through this span.
const Span<const TagSection> kTagSections(kSections);

// Gives access to the one shared map by reference. The reference stays usable while the program
// runs its normal course, and callers can read but not change the records. Code that runs during
// program shutdown should not count on it, as a static local object is destroyed at exit.
const cadmo::FlatHashMap<uint32_t, Tag>& GetTagMap() {
  // A static local is initialised once, when control first gets here. If several threads arrive
  // together, the language makes the others wait until CreateTagMap has finished, so no caller
  // sees a half-filled map. Later calls return the same object without rebuilding it.
  static const cadmo::FlatHashMap<uint32_t, Tag> map = CreateTagMap();
  return map;
}

// Looks the identifier up in the shared map and returns a copy of the name as an owned string. For
// example 0x83000002 gives "STMarginRatio", while 0x83000032, which no section lists, gives the
// not-found status.
cadmo::StatusOr<std::string> GetName(uint32_t id) {
  const auto& map = GetTagMap();
  auto it = map.find(id);
  // The end check has to come before the iterator is used, since end() refers to no record. The
  // status converts to the failed form of the return type, so the caller must test ok() before
  // reading a name.
  if (it == map.end()) return Unrecognized(id);
  // The stored name is a string_view, which does not turn into a std::string by itself, hence the
  // explicit construction.
  return std::string(it->second.name);
}

// Works like GetName but returns the record's type code, one of the kType constants of the header.
// For example 0x80000004 gives kTypeInt64, which is 3. The code 0 is a valid answer, kTypeByte, so
// a caller has to tell success from failure by the status and not by the number.
cadmo::StatusOr<int32_t> GetType(uint32_t id) {
  const auto& map = GetTagMap();
  auto it = map.find(id);
  // Same error as in GetName, so a caller may use either function to find out whether an
  // identifier is known.
  if (it == map.end()) return Unrecognized(id);
  // The type is a plain integer and is returned by value, so the result does not depend on the
  // map.
  return it->second.type;
}

}  // namespace cadmo_vendor_tags
