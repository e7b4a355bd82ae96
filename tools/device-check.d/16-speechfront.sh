#!/usr/bin/env bash
# speechfront, loaded by a Java program as its Java host loads it: generated tones
# (sox) and speech (espeak-ng) are decimated through DecimatingInputStream, and
# the levels before and after are printed. The 16 kHz speech output is converted
# to a WAV file for listening.
set -euo pipefail
classes="$BUILD_DIR/tools/speechfront-check/classes"
out="$OUT_DIR/speechfront"
for need in "$classes/com/veltra/speech/fendle/SpeechfrontCheck.class" \
            "$BUILD_DIR/speechfront/libspeechfront.so"; do
  [ -e "$need" ] || { echo "missing $need (build targets speechfront_check_driver, speechfront)"; exit 1; }
done
for tool in sox espeak-ng; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/bootstrap installs it)"; exit 1; }
done
mkdir -p "$out"

java -Xcheck:jni -Djava.library.path="$BUILD_DIR/speechfront" -cp "$classes" \
  com.veltra.speech.fendle.SpeechfrontCheck "$out" 2>&1

sox -r 16000 -b 16 -c 1 -e signed-integer -L -t raw "$out/speech_48000_to_16000.raw" \
  "$out/speech_48000_to_16000.wav"
echo "speech decimated from 48 kHz: $out/speech_48000_to_16000.wav ($(soxi -D "$out/speech_48000_to_16000.wav") s)"
