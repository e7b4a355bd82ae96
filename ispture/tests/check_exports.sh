#!/usr/bin/env bash
# The shared library exports the controller factory, the generated classes of the common camera types and
# the lens-shading tables, and keeps the other schema classes internal.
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
            "cadmo::CreateTuningController("; do
  if ! grep -qF -- "$want" <<<"$syms"; then echo "not exported: $want"; fail=1; fi
done
for unwanted in "kestcam::brindlecove::BlcTuning" "kestcam::TuningTree::" "dimlo::DebugParameters" \
                "kestcam::simulation::" "kestcam::TuningProviderBase" "cadmo::StatusBuilder" \
                "platform::log::"; do
  if grep -qF -- "$unwanted" <<<"$syms"; then echo "exported but internal: $unwanted"; fail=1; fi
done
[ $fail -eq 0 ] && echo "exports as expected"
exit $fail
