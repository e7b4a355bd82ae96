#!/usr/bin/env bash
# speechfront, loaded by a Java program as its Java host loads it: generated tones
# (sox) and speech (espeak-ng) are decimated through DecimatingInputStream, and
# the levels before and after are printed. The 16 kHz speech output is converted
# to a WAV file for listening. Then a synthetic hotword data file (a 1 kHz tone
# followed by a 2 kHz tone) is written and a recognizer streams audio holding
# that hotword twice, printing the detection times.
set -euo pipefail
classes="$BUILD_DIR/tools/speechfront-check/classes"
out="$OUT_DIR/speechfront"
fixture="$BUILD_DIR/speechfront/speechfront_hotword_fixture"
for need in "$classes/com/veltra/speech/fendle/SpeechfrontCheck.class" \
            "$classes/com/veltra/speech/fendle/HotwordCheck.class" \
            "$BUILD_DIR/speechfront/libspeechfront.so" "$fixture"; do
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

"$fixture" "$out/tone_hotword.data"
java -Xcheck:jni -Djava.library.path="$BUILD_DIR/speechfront" -cp "$classes" \
  com.veltra.speech.fendle.HotwordCheck "$out/tone_hotword.data" "$out" 2>&1 | tee "$out/hotword.log"
if grep -q "WARNING" "$out/hotword.log"; then
  echo "the JVM reported a JNI warning"
  exit 1
fi
