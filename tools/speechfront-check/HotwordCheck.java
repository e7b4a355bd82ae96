package com.veltra.speech.fendle;

import java.io.File;
import java.nio.file.Files;

/**
 * Streams generated audio that holds the synthetic tone hotword twice through
 * VeltraHotwordRecognizer in 100 ms calls, as a Java host does, and prints each
 * detected utterance with its times. Usage: HotwordCheck <data file> <output folder>.
 */
public final class HotwordCheck {
  private static final String HOTWORD =
      "synth 0.3 sine 1000 vol 0.5 pad 0.5 0 : synth 0.3 sine 2000 vol 0.5 pad 0 0.5";

  private HotwordCheck() {}

  public static void main(String[] args) throws Exception {
    byte[] file = Files.readAllBytes(new File(args[0]).toPath());
    File folder = new File(args[1]);
    folder.mkdirs();
    byte[] audio = SoxAudio.synth(16000, HOTWORD + " : " + HOTWORD.replace("pad 0.5 0 ", "pad 1.0 0 "));
    Files.write(new File(folder, "hotword_twice_16000.raw").toPath(), audio);
    int utterances = 0;
    try (VeltraHotwordData data = new VeltraHotwordData(file, 16000);
        VeltraHotwordRecognizer recognizer = new VeltraHotwordRecognizer(data)) {
      System.out.printf("hotword data: model id %s, %d bytes per network step%n",
          data.getHotwordModelId(), data.idealBufferBytes());
      System.out.printf("audio: %.2f s holding the tone hotword twice%n", audio.length / 32000.0);
      long lastEnd = -1000;
      int at = 0;
      while (at < audio.length) {
        VeltraHotwordRecognizer.VeltraHotwordResult r =
            recognizer.process(audio, at, Math.min(3200, audio.length - at));
        if (r.bytesConsumed <= 0) break;
        at += r.bytesConsumed;
        if (!r.hotwordDetected) continue;
        VeltraHotwordRecognizer.VeltraHotwordResult.HotwordResult h = r.hotwordResults[0];
        // A hotword fires at every step its score stays high: report each
        // utterance once, at its first firing.
        if (h.hotwordEndTime - lastEnd > 200) {
          utterances++;
          System.out.printf(
              "detection %d: \"%s\" from %d ms to %d ms, score %.3f, power %.2e over %.2e%n",
              utterances, h.phrase, h.hotwordStartTime, h.hotwordEndTime, h.hotwordScore,
              h.hotwordPower, h.backgroundPower);
        }
        lastEnd = h.hotwordEndTime;
      }
    }
    System.out.println(utterances + " detections (expected 2)");
    if (utterances != 2) {
      System.exit(1);
    }
  }
}
