#!/usr/bin/env bash
# The shared library exports the controller factory, the block translators with their defaults and
# helpers, typed access to block messages, the generated classes of the common camera types and the
# lens-shading tables, the shading-correction algorithm, and keeps the other schema classes internal.
set -euo pipefail
lib=$1
syms=$(nm -D --defined-only -C "$lib")
fail=0
for want in "kestcam::LscTables::LscTables(" "kestcam::Roi::Roi(" "kestcam::SensorConfig::" \
            "kestcam::BayerPattern_IsValid(int)" "kestcam::YuvDataFormat_descriptor()" \
            "kestcam::_LscTables_default_instance_" "kestcam::LscCropInfo::" \
            "cadmo::MapGetStatusOr(cadmo::camera_metadata_tags::camera_metadata_tag," \
            "cadmo::MapGetStatusOr(cadmo::camera_metadata_tags::camera_metadata_section," \
            "cadmo::internal_helpers::PrintKey[abi:cxx11](cadmo::camera_metadata_tags::camera_metadata_tag)" \
            "cadmo::internal_helpers::PrintKey[abi:cxx11](cadmo::camera_metadata_tags::camera_metadata_section)" \
            "cadmo::CreateTuningController(" "cadmo::CreateBvqDimloController(" \
            "cadmo::ConvertToBayerPattern(cadmo::ColorFilterArrangement)" \
            "cadmo::CreateTuningDumpController(cadmo::ProductId)" \
            "cadmo::TranslateBlc(cadmo::TuningBlock const&, cadmo::BlcInput const&, cadmo::BlcIppOutput&)" \
            "cadmo::TranslateBlc(cadmo::TuningBlock const&, cadmo::BlcInput const&, cadmo_registers::bvq::v9aa::BlcConfigValue*)" \
            "cadmo::TranslateBlc(cadmo::TuningBlock const&, cadmo::BlcInput const&, cadmo_registers::bvq::v9aa::DgConfigValue*)" \
            "cadmo::TranslateDg(cadmo::TuningBlock const&, cadmo::DgInput const&, cadmo_registers::bvq::v9aa::DgConfigValue&)" \
            "cadmo::GetDefaultBlc(cadmo::BlcIppOutput&, cadmo::BlcIppFixedOutput&)" \
            "cadmo::GetDefaultBlc(cadmo_registers::bvq::v9aa::BlcConfigValue*)" \
            "cadmo::GetDefaultBlc(cadmo_registers::bvq::v9aa::DgConfigValue*)" \
            "cadmo::GetDefaultDg(cadmo_registers::bvq::v9aa::DgConfigValue&)" \
            "cadmo::GetDynamicBlc(cadmo::TuningBlock const&, kestcam::BayerPattern)" \
            "cadmo::TranslateLsc(cadmo::TuningBlock const&, cadmo::LscInput const&, cadmo::LscIppOutput&)" \
            "cadmo::TranslateLsc(cadmo::TuningBlock const&, cadmo::LscInput const&, cadmo_registers::bvq::v9aa_generic::LscConfigValue&, cadmo_registers::bvq::v9aa::LscLutValue&)" \
            "cadmo::GetDefaultLsc(cadmo::LscIppFixedOutput&)" \
            "cadmo::GetDefaultLsc(cadmo_registers::bvq::v9aa_generic::LscConfigValue&, cadmo_registers::bvq::v9aa::LscLutValue&)" \
            "cadmo::TranslateLscStats(cadmo::TuningBlock const&, cadmo::LscStatsInput const&, cadmo_registers::bvq::v9aa_generic::LscStatsConfigValue&)" \
            "cadmo::TranslateLscStats(kestcam::brindlecove::LscStatsTuning const&, cadmo::LscStatsInput const&, cadmo_registers::bvq::v9aa_generic::LscStatsConfigValue&)" \
            "cadmo::GetDefaultLscStats(cadmo_registers::bvq::v9aa_generic::LscStatsConfigValue&)" \
            "cadmo::TranslateLtm(cadmo::TuningBlock const&, cadmo::GenericRect<int> const&, cadmo::LocalToneMappingDataV1 const&, cadmo::LtmItpOutput&)" \
            "cadmo::GetDefaultLtm(cadmo::LtmItpOutput&, cadmo::LtmItpFixedOutput&)" \
            "cadmo::GetDefaultLtmRoi()" "cadmo::GetDefaultLocalToneMappingDataV1()" \
            "cadmo::GetGtmEnabled(cadmo::TuningBlock const&)" \
            "cadmo::GetGtmLut(cadmo::LocalToneMappingDataV1 const&, absl::" \
            "cadmo::TranslateLtm(cadmo::TuningBlock const&, cadmo::LocalToneMappingDataV1 const&, cadmo_registers::bvq::v9aa_generic::GtmConfigValue&, cadmo_registers::bvq::v9aa::GtmLutValue&)" \
            "cadmo::TranslateLtmGamma(cadmo::TuningBlock const&, cadmo::TuningBlock const&, cadmo::LtmGammaItpOutput&)" \
            "cadmo::GetDefaultLtmGamma(cadmo::LtmGammaItpOutput&, cadmo::LtmGammaItpFixedOutput&)" \
            "cadmo::TranslateLtm(cadmo::TuningBlock const&, cadmo::LtmDeltaYOutput&)" \
            "cadmo::TranslateLtm(cadmo::TuningBlock const&, cadmo::LtmHdrnetV2Output&)" \
            "cadmo::TranslateClut(cadmo::TuningBlock const&, cadmo::ClutDnsOutput&, cadmo::TonemapMode)" \
            "cadmo::GetDefaultClut(cadmo::ClutDnsOutput&)" \
            "cadmo::TranslateGamma(cadmo::TuningBlock const&, cadmo::Tonemap const&, cadmo::GammaItpOutput&, cadmo::TonemapCurve&)" \
            "cadmo::TranslateGamma(cadmo::TuningBlock const&, cadmo::Tonemap const&, cadmo_registers::bvq::v9aa_generic::GammaConfigValue&, cadmo_registers::bvq::v9aa::GammaLutValue&)" \
            "cadmo::GetDefaultGamma(cadmo::GammaItpOutput&, cadmo::GammaItpFixedOutput&)" \
            "cadmo::GetDefaultGamma(cadmo_registers::bvq::v9aa_generic::GammaConfigValue&, cadmo_registers::bvq::v9aa::GammaLutValue&)" \
            "cadmo::TranslateCsc(cadmo::TuningBlock const&, cadmo::CscInput const&, cadmo::CscYuv420Output&)" \
            "cadmo::TranslateCsc(cadmo::TuningBlock const&, cadmo::CscInput const&, cadmo::CscYuv422Output&)" \
            "cadmo::TranslateCsc(cadmo::TuningBlock const&, cadmo_registers::bvq_b0::v9aa::CscConfigValue*)" \
            "cadmo::GetDefaultCsc(cadmo::CscYuv420Output&, cadmo::CscYuv420FixedOutput&)" \
            "cadmo::GetDefaultCsc(cadmo::CscYuv422Output&, cadmo::CscYuv422FixedOutput&)" \
            "cadmo::GetDefaultCsc(cadmo_registers::bvq_b0::v9aa::CscConfigValue*)" \
            "cadmo::TranslatePrc(cadmo::TuningBlock const&, cadmo::PrcOutput&, cadmo::TonemapMode)" \
            "cadmo::GetDefaultPrc(cadmo::PrcOutput&, cadmo_registers::bvq::itp::PrcConfigurationValue*)" \
            "cadmo::GetTuningProto<kestcam::brindlecove::LtmTuning>(cadmo::TuningBlock const&)" \
            "cadmo::CalculateDownscaling(cadmo::GenericRect<int> const&, cadmo::GenericSize<int> const&, int)" \
            "cadmo::LimitPyramidLevels(cadmo::GenericSize<int> const&, int)" \
            "cadmo::TranslateGtnrB0(cadmo::TuningBlock const&, cadmo::GtnrAlignInput const&, cadmo::GtnrAlignOutput&)" \
            "cadmo::TranslateGtnrB0(cadmo::TuningBlock const&, cadmo::GtnrMergeInput const&, cadmo::GtnrMergeOutput&)" \
            "cadmo::TranslateGtnr(cadmo::TuningBlock const&, cadmo::GtnrMvlpfOutput&)" \
            "cadmo::TranslateGtnr(cadmo::TuningBlock const&, cadmo::Tarn60AlignInput const&, cadmo::Tarn60AlignOutput&)" \
            "cadmo::GetDefaultGtnrPro(cadmo::GtnrAlignOutput&, cadmo::GtnrAlignFixedOutput&)" \
            "cadmo::TranslateGtnr(cadmo::TuningBlock const&, cadmo::GtnrGpyrInput const&, cadmo::GtnrGpyrOutput&)" \
            "cadmo::GetDefaultGtnr(cadmo::GtnrGpyrOutput&, cadmo::GtnrGpyrFixedOutput&)" \
            "cadmo::GetTuningProto<kestcam::brindlecove::GtnrTuning>(cadmo::TuningBlock const&)" \
            "cadmo::ValidateMvFilterOptions(cadmo::MvFilterOptions const&)" \
            "cadmo::FilterMotionVectors(cadmo::MvFilterOptions const&, cadmo::GenericSize<int>, void const*, void*)" \
            "cadmo::GetTnrAllocationConfig(cadmo::TuningBlock const&, cadmo::GenericSize<int> const&, cadmo::GenericRect<int> const&)" \
            "cadmo::TranslateGtnr(cadmo::TuningBlock const&, cadmo::GtnrAlignInput const&, cadmo::GtnrAlignOutput&)" \
            "cadmo::GetDefaultGtnr(cadmo::GtnrAlignOutput&, cadmo::GtnrAlignFixedOutput&)" \
            "cadmo::GetDefaultGtnrB0(cadmo::GtnrAlignOutput&, cadmo::GtnrAlignFixedOutput&)" \
            "cadmo::TranslateGtnr(cadmo::TuningBlock const&, cadmo::GtnrMergeInput const&, cadmo::GtnrMergeOutput&)" \
            "cadmo::GetDefaultGtnr(cadmo::GtnrMergeOutput&, cadmo::GtnrMergeFixedOutput&)" \
            "cadmo::TranslateGtnr(cadmo::TuningBlock const&, cadmo::GtnrNmapInput const&, cadmo::GtnrNmapOutput&)" \
            "cadmo::GetDefaultGtnr(cadmo::GtnrNmapOutput&, cadmo::GtnrNmapFixedOutput&)" \
            "cadmo::TranslateGtnrSharpener(cadmo::TuningBlock const&, " \
            "cadmo::GetDefaultGtnrSharpener(cadmo::GtnrSharpenerOutput&, cadmo::GtnrSharpenerFixedOutput&)" \
            "cadmo::GetTuningProto<kestcam::brindlecove::GtnrSharpenerTuning>(cadmo::TuningBlock const&)" \
            "cadmo::GetTuningProto<kestcam::brindlecove::GammaTuning>(cadmo::TuningBlock const&)" \
            "cadmo::GetTuningProto<kestcam::brindlecove::LtmDeltaYTuning>(cadmo::TuningBlock const&)" \
            "kestcam::GetMainIspPixelOrder(kestcam::BayerPattern)" "kestcam::GetHarnetPixelOrder(kestcam::BayerPattern)" \
            "cadmo::GetTuningProto<kestcam::brindlecove::BlcTuning>(cadmo::TuningBlock const&)" \
            "cadmo::GetTuningProto<kestcam::brindlecove::WbTuning>(cadmo::TuningBlock const&)" \
            "cadmo::TranslateStkB0(cadmo::StkInputConfig const&, cadmo::TuningBlock const&, cadmo::StkOutput&)" \
            "cadmo::GetDefaultStkB0(cadmo::StkInputConfig const&, cadmo::StkOutput&, cadmo::StkFixedOutput&)" \
            "cadmo::GetTuningProto<kestcam::brindlecove::StkTuning>(cadmo::TuningBlock const&)" \
            "cadmo::GetTuningProto<kestcam::brindlecove::RgbYuvConversionTuning>(cadmo::TuningBlock const&)" \
            "cadmo::TranslateNsmixB0(cadmo::TuningBlock const&, cadmo::NsmixInput const&, cadmo::NsmixItpOutput&)" \
            "cadmo::GetDefaultNsmixB0(cadmo::NsmixItpOutput&, cadmo::NsmixItpFixedOutput&)" \
            "cadmo::GetTuningProto<kestcam::brindlecove::NsmixTuning>(cadmo::TuningBlock const&)" \
            "cadmo::TranslateDpc(cadmo::TuningBlock const&, cadmo::DpcInput const&, cadmo::DpcIppOutput&)" \
            "cadmo::TranslateDpc(cadmo::TuningBlock const&, cadmo::DpcInput const&, cadmo_registers::bvq::v9aa::DpcConfigValue*)" \
            "cadmo::GetDefaultDpc(cadmo::DpcIppOutput&, cadmo::DpcIppFixedOutput&)" \
            "cadmo::GetDefaultDpc(cadmo_registers::bvq::v9aa::DpcConfigValue*)" \
            "cadmo::TranslateDisparity(cadmo::TuningBlock const&, cadmo::DisparityInput const&, cadmo::DisparityIppOutput&)" \
            "cadmo::TranslateDisparity(cadmo::TuningBlock const&, cadmo::DisparityInput const&, cadmo_registers::bvq::v9aa_generic::GreenImbalanceConfigValue&, cadmo_registers::bvq::v9aa::GreenImbalanceLutValue&)" \
            "cadmo::GetDefaultDisparity(cadmo::DisparityIppOutput&, cadmo::DisparityIppFixedOutput&)" \
            "cadmo::GetDefaultDisparity(cadmo_registers::bvq::v9aa_generic::GreenImbalanceConfigValue&, cadmo_registers::bvq::v9aa::GreenImbalanceLutValue&)" \
            "cadmo::TranslateSensorGammaPro(cadmo::TuningBlock const&, cadmo::SensorGammaIppOutput&, cadmo::TonemapMode)" \
            "cadmo::TranslateSensorGamma(cadmo::TuningBlock const&, kestcam::BayerPattern, cadmo_registers::bvq::v9aa_generic::LinearizationConfigValue&, cadmo_registers::bvq::v9aa::LinearizationLutValue&, cadmo::TonemapMode)" \
            "cadmo::GetDefaultSensorGammaPro(cadmo::SensorGammaIppOutput&, cadmo::SensorGammaIppFixedOutput&)" \
            "cadmo::GetDefaultSensorGamma(cadmo_registers::bvq::v9aa_generic::LinearizationConfigValue&, cadmo_registers::bvq::v9aa::LinearizationLutValue&)" \
            "cadmo::TranslateHqdnsB0(cadmo::TuningBlock const&, cadmo::HqdnsConfig const&, cadmo::HqdnsOutput&)" \
            "cadmo::GetDefaultHqdnsB0(cadmo::GenericSize<int>, std::optional<kestcam::BayerPattern>, cadmo::HqdnsOutput&, cadmo::HqdnsFixedOutput&)" \
            "cadmo::TranslateDmsc(cadmo::TuningBlock const&, cadmo::DmscInput const&, cadmo::DmscOutput&)" \
            "cadmo::GetDefaultDmsc(cadmo::DmscOutput&, cadmo::DmscFixedOutput&)" \
            "cadmo::GetTuningProto<kestcam::brindlecove::DpcTuning>(cadmo::TuningBlock const&)" \
            "cadmo::GetTuningProto<kestcam::brindlecove::DisparityTuning>(cadmo::TuningBlock const&)" \
            "cadmo::GetTuningProto<kestcam::brindlecove::SensorGammaTuning>(cadmo::TuningBlock const&)" \
            "cadmo::GetTuningProto<kestcam::brindlecove::HqdnsTuning>(cadmo::TuningBlock const&)" \
            "cadmo::GetTuningProto<kestcam::brindlecove::DmscTuning>(cadmo::TuningBlock const&)" \
            "cadmo::TranslateSnadd(cadmo::SnaddInput const&, cadmo::TuningBlock const&, cadmo::SnaddItpOutput&, cadmo::EdgeMode)" \
            "cadmo::GetDefaultSnadd(cadmo::SnaddItpOutput&, cadmo::SnaddItpFixedOutput&)" \
            "cadmo::GetTuningProto<kestcam::brindlecove::SnaddTuning>(cadmo::TuningBlock const&)" \
            "cadmo::TranslateSkind(cadmo::TuningBlock const&, cadmo::SkindOutput&)" \
            "cadmo::GetDefaultSkind(cadmo::SkindOutput&, cadmo::SkindFixedOutput&)" \
            "cadmo::GetTuningProto<kestcam::brindlecove::SkindTuning>(cadmo::TuningBlock const&)" \
            "cadmo::TranslateSharpB0(cadmo::TuningBlock const&, kestcam::BayerPattern, cadmo::SharpItpOutput&)" \
            "cadmo::GetDefaultSharpB0(cadmo::SharpItpOutput&, cadmo::SharpItpFixedOutput&)" \
            "cadmo::TranslateNfltr(cadmo::TuningBlock const&, cadmo::NfltrInput const&, cadmo::NfltrItpOutput&)" \
            "cadmo::GetDefaultNfltr(cadmo::NfltrItpOutput&, cadmo::NfltrItpFixedOutput&)" \
            "cadmo::TranslateEdgedet(cadmo::TuningBlock const&, cadmo::EdgedetItpOutput&)" \
            "cadmo::GetDefaultEdgedet(cadmo::EdgedetItpOutput&, cadmo_registers::bvq::itp::EdgedetMagnitudeControlValue*)" \
            "cadmo::GetTuningProto<kestcam::brindlecove::SharpTuning>(cadmo::TuningBlock const&)" \
            "cadmo::GetTuningProto<kestcam::brindlecove::NfltrTuning>(cadmo::TuningBlock const&)" \
            "cadmo::GetTuningProto<kestcam::brindlecove::EdgedetTuning>(cadmo::TuningBlock const&)" \
            "dimlo::Create(dimlo::Version, int, int)" "dimlo::DimloImplBvq::DimloImplBvq(int, int)" \
            "dimlo::DimloImplBvqPro::DimloImplBvqPro(int, int)" "dimlo::TintProfile::GetFromDimloTablesAndCrop(" \
            "dimlo::ResampleBicubic(" "dimlo::IntegrateGradients(" "dimlo::MultiplyAndLog(" \
            "dimlo::BaseTableGenerator::SetBasisTables(" "dimlo::BaseTableGenerator::GenerateTablesForStats("; do
  if ! grep -qF -- "$want" <<<"$syms"; then echo "not exported: $want"; fail=1; fi
done
# The metadata tag names, the vendor tag table, the metadata printout and the offline harness.
for want in "cadmo_vendor_tags::kTagSections" "cadmo_vendor_tags::GetTagMap()" \
            "cadmo_vendor_tags::GetName[abi:cxx11](unsigned int)" "cadmo_vendor_tags::GetType(unsigned int)" \
            "cadmo::MetadataTagToString[abi:cxx11](unsigned int)" "cadmo::MetadataTagToStringSafe[abi:cxx11](unsigned int)" \
            "cadmo::MetadataSectionToString[abi:cxx11](unsigned int)" "cadmo::MetadataSectionToStringSafe[abi:cxx11](unsigned int)" \
            "cadmo::MetadataToString[abi:cxx11](cadmo::CameraMetadata const&, cadmo::MetadataVerbosityLevel, unsigned int)" \
            "cadmo_testing::CreateBvqTuningBlockFromAny(google::protobuf::Any const&)" \
            "cadmo_testing::internal::CreateTuningBlockFromAny(google::protobuf::Any const&," \
            "cadmo_testing::gtnr::ParseOfflineColorCorrectionTransformParams(" "cadmo_testing::gtnr::ParseOfflineWhiteBalanceConfig(" \
            "cadmo_testing::gtnr::ParseOfflineTranslatorInput(" "cadmo_testing::gtnr::ParseOfflineTranslatorSharpenerInput(" \
            "cadmo_testing::gtnr::ParseOfflineBvqGammaTuningBlock(" "cadmo_testing::gtnr::ParseOfflineBvqGtnrTuningBlock(" \
            "cadmo_testing::gtnr::ParseOfflineBvqGtnrSharpenerTuningBlock(" "cadmo_testing::gtnr::ParseOfflineBvqRgbYuvConversionTuningBlock(" \
            "cadmo_testing::gtnr::ParseOfflineLscTables(" "cadmo_testing::gtnr::ParseOfflineCameraFrameConfig(" \
            "cadmo_testing::CreateEmptyBvqTuningBundle()" "cadmo_testing::GetLscDefaults(bool, cadmo_testing::LscGridGains const&)" \
            "cadmo_testing::gtnr::GetGtnrDefaults()" "cadmo_testing::gtnr::SetGtnrMvlpfDefaults(cadmo::TuningBlock*)"; do
  if ! grep -qF -- "$want" <<<"$syms"; then echo "not exported: $want"; fail=1; fi
done
for unwanted in "kestcam::brindlecove::BlcTuning::" "cadmo::translators::" "kestcam::TuningTree::" "dimlo::DebugParameters" \
                "kestcam::simulation::" "kestcam::TuningProviderBase" "cadmo::StatusBuilder" "cadmo_testing::RegisterBvqTuningBlocks" \
                "platform::log::"; do
  if grep -qF -- "$unwanted" <<<"$syms"; then echo "exported but internal: $unwanted"; fail=1; fi
done
[ $fail -eq 0 ] && echo "exports as expected"
exit $fail
