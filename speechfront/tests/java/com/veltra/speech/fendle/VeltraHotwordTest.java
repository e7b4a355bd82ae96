package com.veltra.speech.fendle;

import static com.veltra.testing.Checks.check;
import static com.veltra.testing.Checks.expectThrows;

import com.veltra.testing.Checks;
import com.veltra.testing.Fixtures;
import java.io.IOException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Drives VeltraHotwordData and VeltraHotwordRecognizer through the real JNI over
 * the synthetic tone hotword (a 1 kHz tone, then a 2 kHz tone) made by sox. The
 * data files come from the fixture program given as the first argument.
 */
public final class VeltraHotwordTest {
  private static final String HOTWORD =
      "synth 0.3 sine 1000 vol 0.5 pad 0.5 0 : synth 0.3 sine 2000 vol 0.5 pad 0 0.5";
  private static String fixture;

  private VeltraHotwordTest() {}

  /** A synthetic data file made with the fixture program's options. */
  static byte[] dataFile(String... options) throws IOException, InterruptedException {
    return Fixtures.fileWrittenBy(fixture, options);
  }

  /** Detections of one pass over the audio, resuming after each as a caller does. */
  static final class Pass {
    final List<Long> endTimes = new ArrayList<>();
    final List<Boolean> lowConfidence = new ArrayList<>();
    int firstStop = -1;
    long consumed;
    String phrase;

    /** Utterances: firings less than 200 ms apart count as one. */
    int utterances() {
      int n = 0;
      long last = -1000;
      for (long t : endTimes) {
        if (t - last > 200) n++;
        last = t;
      }
      return n;
    }
  }

  static Pass feed(VeltraHotwordRecognizer recognizer, byte[] audio, int chunkBytes) {
    Pass pass = new Pass();
    int at = 0;
    while (at < audio.length) {
      int n = Math.min(chunkBytes, audio.length - at);
      VeltraHotwordRecognizer.VeltraHotwordResult r = recognizer.process(audio, at, n);
      if (r.bytesConsumed <= 0) break;
      at += r.bytesConsumed;
      pass.consumed += r.bytesConsumed;
      if (r.hotwordDetected) {
        if (pass.firstStop < 0) pass.firstStop = at;
        pass.endTimes.add(r.hotwordResults[0].hotwordEndTime);
        pass.lowConfidence.add(r.hotwordResults[0].hotwordLowConfidence);
        pass.phrase = r.hotwordResults[0].phrase;
      }
    }
    return pass;
  }

  static byte[] interleave(byte[] channel0, byte[] channel1) {
    short[] a = SoxAudio.samples(channel0);
    short[] b = SoxAudio.samples(channel1);
    short[] out = new short[2 * Math.max(a.length, b.length)];
    for (int i = 0; i < out.length / 2; i++) {
      out[2 * i] = i < a.length ? a[i] : 0;
      out[2 * i + 1] = i < b.length ? b[i] : 0;
    }
    return SoxAudio.pcm(out);
  }

  private static void dataFiles() throws Exception {
    byte[] good = dataFile();
    try (VeltraHotwordData data = new VeltraHotwordData(good, 16000)) {
      String id = data.getHotwordModelId();
      check(id != null && id.startsWith("synthetic-tone-hotword") && id.length() == 44,
          "model id with its checksum: " + id);
      check(!data.isSpeakerVerificationEnabled(), "no speaker verification without its network");
      check(data.idealBufferBytes() == 320, "one step of one channel is 320 bytes");
      expectThrows(UnsupportedOperationException.class,
          "VeltraHotwordData does not contain speaker verification", "compatibility without it",
          () -> data.isSpeakerModelCompatible(new byte[28]));
      expectThrows(UnsupportedOperationException.class,
          "VeltraHotwordData does not contain speaker verification", "impostor attempts without it",
          data::maxNumImpostorAttemptsForVoiceUnlock);
    }
    try (VeltraHotwordData data = new VeltraHotwordData(dataFile("--no-id"), 16000)) {
      check(data.getHotwordModelId() == null, "no model id: loads, and the id is null");
    }
    try (VeltraHotwordData data =
        new VeltraHotwordData(dataFile("--stacker-step", "3"), 16000, 2, 1, false)) {
      check(data.idealBufferBytes() == 1920, "2 channels x 160 samples x stacker step 3 = 1920");
    }
    byte[] shortId = dataFile("--raw-id", "22");
    expectThrows(IllegalArgumentException.class, "Error parsing hotword data buffer",
        "22-byte model id", () -> new VeltraHotwordData(shortId, 16000));
    for (int at : new int[] {good.length / 2, good.length - 30, good.length - 24}) {
      byte[] bad = good.clone();
      bad[at] ^= 1;
      expectThrows(IllegalArgumentException.class, "Error parsing hotword data buffer",
          "byte " + at + " changed before the checksum", () -> new VeltraHotwordData(bad, 16000));
    }
    // A window or score history past ten seconds of network steps is refused at
    // once, before a recognizer could size its state from it.
    for (String[] past : new String[][] {{"--sliding-window", "100000000"},
        {"--score-history", "2147483647"}, {"--sliding-window", "1001"}}) {
      byte[] file = dataFile(past);
      expectThrows(IllegalArgumentException.class, "Error parsing hotword data buffer",
          past[0] + " " + past[1], () -> new VeltraHotwordData(file, 16000));
    }
    try (VeltraHotwordData data =
        new VeltraHotwordData(dataFile("--sliding-window", "1000", "--score-history", "1000"), 16000);
        VeltraHotwordRecognizer recognizer = new VeltraHotwordRecognizer(data)) {
      check(recognizer != null, "a window and score history of ten seconds load and make a recognizer");
    }
    byte[] version5 = good.clone();
    version5[3] = 5;
    expectThrows(IllegalArgumentException.class, "Error parsing hotword data buffer",
        "version 5", () -> new VeltraHotwordData(version5, 16000));

    expectThrows(IllegalArgumentException.class, "hotwordDataBytes must not be null",
        "null bytes", () -> VeltraHotwordData.nativeNew(null, 16000, 1, 0, false));
    expectThrows(IllegalArgumentException.class, "numChannels must be positive",
        "numChannels 0", () -> VeltraHotwordData.nativeNew(good, 16000, 0, 0, false));
    expectThrows(IllegalArgumentException.class, "channelToUse must be less than numChannels",
        "channelToUse = numChannels", () -> VeltraHotwordData.nativeNew(good, 16000, 2, 2, false));
    expectThrows(IllegalArgumentException.class, "channelToUse must not be negative",
        "channelToUse -1", () -> VeltraHotwordData.nativeNew(good, 16000, 2, -1, false));
    String invalid = "VeltraHotwordData is not valid";
    expectThrows(NullPointerException.class, invalid, "model id of handle 0",
        () -> VeltraHotwordData.nativeGetHotwordModelId(0));
    expectThrows(NullPointerException.class, invalid, "verification of handle 0",
        () -> VeltraHotwordData.nativeIsSpeakerVerificationEnabled(0));
    expectThrows(NullPointerException.class, invalid, "compatibility of handle 0",
        () -> VeltraHotwordData.nativeIsSpeakerModelCompatible(0, new byte[1]));
    expectThrows(NullPointerException.class, invalid, "impostor attempts of handle 0",
        () -> VeltraHotwordData.nativeMaxNumImpostorAttemptsForVoiceUnlock(0));
    expectThrows(NullPointerException.class, invalid, "ideal bytes of handle 0",
        () -> VeltraHotwordData.nativeIdealBufferBytes(0));
    VeltraHotwordData.nativeClose(0);
    check(true, "closing handle 0 does nothing");
  }

  private static void detection(byte[] hotword) throws Exception {
    try (VeltraHotwordData data = new VeltraHotwordData(dataFile(), 16000);
        VeltraHotwordRecognizer recognizer = new VeltraHotwordRecognizer(data)) {
      VeltraHotwordRecognizer.VeltraHotwordResult empty = recognizer.process(hotword, 0, 0);
      check(empty.bytesConsumed == 0 && empty.speechDetected && !empty.hotwordDetected,
          "lengthBytes 0 consumes nothing, speech detected, no hotword");
      check(empty.speakerResult == null && empty.hotwordResults.length == 1,
          "one hotword result, no speaker result");
      check(recognizer.process(hotword, 0, 0) == empty, "the same result object every call");

      Pass pass = feed(recognizer, hotword, 3200);
      check(pass.utterances() == 1, "one utterance: " + pass.endTimes);
      check(pass.consumed == hotword.length, "all bytes consumed over the calls");
      check(pass.firstStop > 0 && pass.firstStop < 2 * 16000 * 9 / 10,
          "the detecting call stopped early, at byte " + pass.firstStop);
      check(!pass.endTimes.isEmpty() && pass.endTimes.get(0) >= 800 && pass.endTimes.get(0) <= 900,
          "detected as the 2 kHz tone begins: " + pass.endTimes);
      check("tone hotword".equals(pass.phrase), "phrase " + pass.phrase);
      check(!pass.lowConfidence.contains(true), "full confidence");
    }
    // The rest continues from the next sample: one call with everything detects at
    // the same place as small calls.
    try (VeltraHotwordData data = new VeltraHotwordData(dataFile(), 16000);
        VeltraHotwordRecognizer recognizer = new VeltraHotwordRecognizer(data)) {
      VeltraHotwordRecognizer.VeltraHotwordResult r = recognizer.process(hotword, 0, hotword.length);
      check(r.hotwordDetected && r.bytesConsumed < hotword.length,
          "one big call returns early after the detection: " + r.bytesConsumed);
      VeltraHotwordRecognizer.VeltraHotwordResult.HotwordResult h = r.hotwordResults[0];
      check(h.hotwordFired && h.hotwordScore >= 0.5f && h.hotwordStartTime < h.hotwordEndTime,
          "fired, score " + h.hotwordScore + ", " + h.hotwordStartTime + " to " + h.hotwordEndTime);
      int rest = r.bytesConsumed;
      VeltraHotwordRecognizer.VeltraHotwordResult next =
          recognizer.process(hotword, rest, hotword.length - rest);
      check(next.bytesConsumed > 0, "the next call continues from byte " + rest);
    }
  }

  private static void channels(byte[] hotword) throws Exception {
    byte[] silence = new byte[hotword.length];
    byte[] odd = interleave(silence, hotword);
    byte[] even = interleave(hotword, silence);
    byte[] file = dataFile();
    try (VeltraHotwordData data = new VeltraHotwordData(file, 16000, 2, 1, false);
        VeltraHotwordRecognizer recognizer = new VeltraHotwordRecognizer(data)) {
      VeltraHotwordRecognizer.VeltraHotwordResult r = recognizer.process(odd, 0, 6400);
      check(r.bytesConsumed == 6400, "bytesConsumed counts both channels: " + r.bytesConsumed);
      recognizer.reset();
      check(feed(recognizer, odd, 6400).utterances() == 1, "channel 1 holds the hotword");
      recognizer.reset();
      check(feed(recognizer, even, 6400).utterances() == 0, "channel 0 is not read");
      expectThrows(IllegalArgumentException.class,
          "Audio does not contain the correct number of samples given the number of channels",
          "an odd sample count over two channels", () -> recognizer.process(odd, 0, 6));
    }
  }

  private static void lowConfidenceAndEnrollment(byte[] hotword) throws Exception {
    byte[] file = dataFile("--threshold", "1.0", "--lower", "0.3", "--enrollment", "0.3");
    try (VeltraHotwordData data = new VeltraHotwordData(file, 16000);
        VeltraHotwordRecognizer recognizer = new VeltraHotwordRecognizer(data)) {
      check(feed(recognizer, hotword, 3200).utterances() == 0,
          "a low-confidence firing alone is not reported");
      recognizer.reset();
      recognizer.setEnrollmentMode(true);
      Pass pass = feed(recognizer, hotword, 3200);
      check(pass.utterances() == 1 && pass.lowConfidence.get(0),
          "in enrollment mode it is, with low confidence");
      recognizer.reset();
      check(feed(recognizer, hotword, 3200).utterances() == 0,
          "reset turns enrollment mode off");
    }
  }

  private static void coarseGating(byte[] hotword) throws Exception {
    for (int pad : new int[] {0, 60}) {
      try (VeltraHotwordData data =
              new VeltraHotwordData(dataFile("--coarse", Integer.toString(pad)), 16000);
          VeltraHotwordRecognizer recognizer = new VeltraHotwordRecognizer(data)) {
        int found = feed(recognizer, hotword, 3200).utterances();
        check(found == (pad == 0 ? 0 : 1),
            "coarse pad " + pad + ": the main stage " + (pad == 0 ? "stops with" : "outlasts")
                + " the 1 kHz tone (" + found + ")");
      }
    }
    try (VeltraHotwordData data = new VeltraHotwordData(dataFile("--coarse", "0"), 16000, 1, 0, true);
        VeltraHotwordRecognizer recognizer = new VeltraHotwordRecognizer(data)) {
      check(feed(recognizer, hotword, 3200).utterances() == 1, "a dropped coarse stage gates nothing");
    }
  }

  private static void speakers(byte[] hotword) throws Exception {
    byte[] file = dataFile("--speaker");
    byte[] other = dataFile("--speaker", "--verifier-id", "7");
    try (VeltraHotwordData data = new VeltraHotwordData(file, 16000);
        VeltraHotwordData otherData = new VeltraHotwordData(other, 16000)) {
      check(data.isSpeakerVerificationEnabled(), "speaker verification enabled");
      check(data.maxNumImpostorAttemptsForVoiceUnlock() == 3, "impostor attempts 3");
      byte[] model;
      try (VeltraHotwordRecognizer recognizer = new VeltraHotwordRecognizer(data)) {
        int at = 0;
        VeltraHotwordRecognizer.VeltraHotwordResult r = null;
        while (at < hotword.length) {
          r = recognizer.process(hotword, at, Math.min(3200, hotword.length - at));
          at += r.bytesConsumed;
          if (r.hotwordDetected) break;
        }
        check(r != null && r.hotwordDetected && r.speakerResult == null,
            "a detection without speaker models carries no speaker result");
        model = recognizer.newSpeakerFromProcessedAudio();
        check(model.length == 42, "a speaker model of 8 activations is 42 bytes");
        check(data.isSpeakerModelCompatible(model), "the new model is compatible");
        check(!otherData.isSpeakerModelCompatible(model), "not with another verifier id");
        check(!data.isSpeakerModelCompatible(new byte[] {1, 2, 3}), "bytes that are no model");
        expectThrows(IllegalArgumentException.class, "speakerModel must not be null",
            "compatibility of null", () -> data.isSpeakerModelCompatible(null));
        VeltraHotwordRecognizer.AdaptSpeakerModelResult first = recognizer.adaptSpeakerModel(0);
        VeltraHotwordRecognizer.AdaptSpeakerModelResult second = recognizer.adaptSpeakerModel(0);
        check(first.modelScore == 0.5f && Math.abs(second.modelScore - 2 / 3f) < 1e-4,
            "adaptation scores " + first.modelScore + ", " + second.modelScore);
        check(Arrays.equals(first.speakerModel, model),
            "the first adaptation of the untouched slot equals the new model");
        expectThrows(ArrayIndexOutOfBoundsException.class, "Invalid speaker model index",
            "adapting slot 1 of 1", () -> recognizer.adaptSpeakerModel(1));
      }
      try (VeltraHotwordRecognizer recognizer =
          new VeltraHotwordRecognizer(data, new byte[][] {model, null})) {
        VeltraHotwordRecognizer.VeltraHotwordResult r = null;
        int at = 0;
        while (at < hotword.length) {
          r = recognizer.process(hotword, at, Math.min(3200, hotword.length - at));
          at += r.bytesConsumed;
          if (r.hotwordDetected) break;
        }
        check(r != null && r.speakerResult != null && r.speakerResult.bestSpeaker == 0
                && r.speakerResult.speakerDetected && r.speakerResult.speakerScores.length == 2
                && r.speakerResult.speakerScores[0] > 0.9f,
            "the enrolled speaker is found again: "
                + (r == null || r.speakerResult == null ? "none"
                    : Arrays.toString(r.speakerResult.speakerScores)));
        if (r != null && r.speakerResult != null) {
          VeltraHotwordRecognizer.VeltraHotwordResult.SpeakerResult s = r.speakerResult;
          check(s.confidenceIntervals.length == 2 && s.confidenceIntervals[0].label == 1
                  && s.confidenceIntervals[0].left == 0.5f && s.threshold == 0.5f,
              "intervals and thresholds as configured");
        }
      }
      expectThrows(IllegalArgumentException.class, "Invalid speaker model provided",
          "a model of another verifier id",
          () -> new VeltraHotwordRecognizer(otherData, new byte[][] {model}).close());
      expectThrows(IllegalArgumentException.class, "Invalid speaker model provided",
          "bytes that are no model", () -> new VeltraHotwordRecognizer(data, new byte[][] {{9}}).close());
      expectThrows(NullPointerException.class, "speakerModelBytes must not be null",
          "a null model array", () -> VeltraHotwordRecognizer.nativeNew(data, (byte[][]) null));
    }
    try (VeltraHotwordData plain = new VeltraHotwordData(dataFile(), 16000)) {
      expectThrows(UnsupportedOperationException.class,
          "Provided hotwordData does not support speaker verification", "models without a verifier",
          () -> new VeltraHotwordRecognizer(plain, new byte[][] {}).close());
      try (VeltraHotwordRecognizer recognizer = new VeltraHotwordRecognizer(plain)) {
        expectThrows(UnsupportedOperationException.class,
            "Speaker verification is not supported with the given data", "new speaker without one",
            recognizer::newSpeakerFromProcessedAudio);
      }
    }
  }

  private static void argumentErrors() throws Exception {
    String closed = "VeltraHotwordRecognizer has been closed";
    byte[] audio = new byte[64];
    expectThrows(IllegalStateException.class, closed, "process on 0",
        () -> VeltraHotwordRecognizer.nativeProcess(0, audio, 0, 2));
    expectThrows(IllegalStateException.class, closed, "enrollment on 0",
        () -> VeltraHotwordRecognizer.nativeSetEnrollmentMode(0, true));
    expectThrows(IllegalStateException.class, closed, "adapt on 0",
        () -> VeltraHotwordRecognizer.nativeAdaptSpeakerModel(0, 0));
    expectThrows(IllegalStateException.class, closed, "reset on 0",
        () -> VeltraHotwordRecognizer.nativeReset(0));
    expectThrows(IllegalStateException.class, "VeltraHotwordDataState has been closed",
        "new speaker on 0", () -> VeltraHotwordRecognizer.nativeNewSpeakerFromProcessedAudio(0));
    VeltraHotwordRecognizer.nativeClose(0);
    expectThrows(NullPointerException.class, "hotwordData is null.", "null data",
        () -> VeltraHotwordRecognizer.nativeNew((VeltraHotwordData) null));
    VeltraHotwordData closedData = new VeltraHotwordData(dataFile(), 16000);
    closedData.close();
    expectThrows(NullPointerException.class, "Provided hotwordData appears to have been deleted",
        "closed data", () -> VeltraHotwordRecognizer.nativeNew(closedData));

    try (VeltraHotwordData data = new VeltraHotwordData(dataFile(), 16000);
        VeltraHotwordRecognizer recognizer = new VeltraHotwordRecognizer(data)) {
      String over = "startByte + lengthBytes is over the end of the audioBuffer";
      Object[][] rows = {
          {"null audio", null, 0, 2, IllegalArgumentException.class, "audio buffer must not be null"},
          {"odd start", audio, 1, 2, IllegalArgumentException.class,
              "startByte is not 2 byte aligned to sample size"},
          {"odd length", audio, 0, 3, IllegalArgumentException.class,
              "lengthBytes is not a multiple of 2"},
          {"past the end", audio, 32, 34, ArrayIndexOutOfBoundsException.class, over},
          {"negative start", audio, -2, 4, ArrayIndexOutOfBoundsException.class, over},
          {"negative length", audio, 4, -2, ArrayIndexOutOfBoundsException.class, over},
          {"a sum past the int range", audio, Integer.MAX_VALUE - 1, 4,
              ArrayIndexOutOfBoundsException.class, over},
      };
      for (Object[] row : rows) {
        @SuppressWarnings("unchecked")
        Class<? extends Throwable> type = (Class<? extends Throwable>) row[4];
        expectThrows(type, (String) row[5], (String) row[0],
            () -> recognizer.process((byte[]) row[1], (Integer) row[2], (Integer) row[3]));
      }
      check(recognizer.process(audio, 62, 2).bytesConsumed == 2, "the last sample fits");
    }
  }

  private static void allocationFailures() throws Exception {
    // Audio of Integer.MAX_VALUE interleaved channels is split up one network step
    // (256 frames of 160 samples) per channel at a time: a buffer of some 160 TiB,
    // more than any address space holds.
    try (VeltraHotwordData data = new VeltraHotwordData(
        dataFile("--stacker-step", "256"), 16000, Integer.MAX_VALUE, 0, false)) {
      expectThrows(OutOfMemoryError.class, "Failed to allocate multi-channel buffer",
          "a multi-channel buffer that cannot be allocated",
          () -> new VeltraHotwordRecognizer(data).close());
    }
  }

  public static void main(String[] args) throws Exception {
    fixture = args[0];
    byte[] hotword = SoxAudio.synth(16000, HOTWORD);
    check(hotword.length == 51200, "1.6 s of generated hotword audio");
    dataFiles();
    detection(hotword);
    channels(hotword);
    lowConfidenceAndEnrollment(hotword);
    coarseGating(hotword);
    speakers(hotword);
    argumentErrors();
    allocationFailures();
    Checks.finish();
  }
}
