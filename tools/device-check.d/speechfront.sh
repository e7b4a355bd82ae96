#!/usr/bin/env bash
# speechfront, loaded by a Java program as its Java host loads it: generated tones
# (sox) and speech (espeak-ng) are decimated through DecimatingInputStream, and
# the levels before and after are printed. The 16 kHz speech output is converted
# to a WAV file for listening. Then a synthetic hotword data file (a 1 kHz tone
# followed by a 2 kHz tone) is written and a recognizer streams audio holding
# that hotword twice, printing the detection times. A synthetic energy
# endpointer streams two espeak-ng utterances between silences, printing its
# speech events, and the echo canceller reads a generated echo with near-end
# speech to its end, printing the delay it found and the echo's reduction in dB.
set -euo pipefail
classes="$BUILD_DIR/tools/speechfront-check/classes"
out="$OUT_DIR/speechfront"
fixture="$BUILD_DIR/speechfront/hotword/speechfront_hotword_fixture"
endpointer_fixture="$BUILD_DIR/speechfront/endpointer/speechfront_endpointer_fixture"
for need in "$classes/com/veltra/speech/fendle/SpeechfrontCheck.class" \
            "$classes/com/veltra/speech/fendle/HotwordCheck.class" \
            "$classes/com/veltra/speech/fendle/EndpointerCheck.class" \
            "$classes/com/veltra/speech/fendle/EchoCancellerCheck.class" \
            "$BUILD_DIR/speechfront/libspeechfront.so" "$fixture" "$endpointer_fixture"; do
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

"$endpointer_fixture" "$out/energy_endpointer.data"
java -Xcheck:jni -Djava.library.path="$BUILD_DIR/speechfront" -cp "$classes" \
  com.veltra.speech.fendle.EndpointerCheck "$out/energy_endpointer.data" "$out" 2>&1 \
  | tee "$out/endpointer.log"
java -Xcheck:jni -Djava.library.path="$BUILD_DIR/speechfront" -cp "$classes" \
  com.veltra.speech.fendle.EchoCancellerCheck "$out" 2>&1 | tee "$out/echo_canceller.log"
for log in endpointer echo_canceller; do
  if grep -q "WARNING" "$out/$log.log"; then
    echo "the JVM reported a JNI warning ($log)"
    exit 1
  fi
done
sox -r 16000 -b 16 -c 1 -e signed-integer -L -t raw "$out/echo_cleaned_16000.raw" \
  "$out/echo_cleaned_16000.wav"
echo "echo cancelled: $out/echo_cleaned_16000.wav"
