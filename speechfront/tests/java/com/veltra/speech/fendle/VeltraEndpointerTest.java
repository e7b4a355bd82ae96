package com.veltra.speech.fendle;

import static com.veltra.testing.Checks.check;
import static com.veltra.testing.Checks.expectThrows;

import com.veltra.testing.Checks;
import com.veltra.testing.Fixtures;
import java.io.IOException;

/**
 * Drives VeltraEndpointerData and VeltraEndpointer through the real JNI over the
 * synthetic energy endpointer, with speech from espeak-ng between sox silences.
 * The data files come from the fixture program given as the first argument.
 */
public final class VeltraEndpointerTest {
  private static final String IAE = "Error parsing endpointer data buffer";
  private static String fixture;

  private VeltraEndpointerTest() {}

  static byte[] dataFile(String... options) throws IOException, InterruptedException {
    return Fixtures.fileWrittenBy(fixture, options);
  }

  private static void dataFiles() throws Exception {
    try (VeltraEndpointerData data = new VeltraEndpointerData(dataFile(), 16000)) {
      String id = data.getEndpointerModelId();
      check(id != null && id.startsWith("synthetic-energy-endpointer") && id.length() == 49,
          "the model id ends in its 22 checksum characters: " + id);
      check(data.idealBufferBytes() == 320, "10 ms of audio per frame: " + data.idealBufferBytes());
    }
    try (VeltraEndpointerData data = new VeltraEndpointerData(dataFile("--raw-id", "22"), 16000)) {
      check("xxxxxxxxxxxxxxxxxxxxxx".equals(data.getEndpointerModelId()),
          "a 22-byte model id loads without a checksum and reads back whole");
    }
    try (VeltraEndpointerData data = new VeltraEndpointerData(dataFile("--no-id"), 16000)) {
      check(data.getEndpointerModelId() == null, "no model id reads as null");
    }
    byte[] plain = dataFile("--no-id");
    byte[] badMagic = plain.clone();
    badMagic[1] = 0x24;
    byte[] badVersion = plain.clone();
    badVersion[3] = 1;
    Object[][] refused = {
      {"a 23-byte model id with a wrong tail", dataFile("--raw-id", "23"), 16000},
      {"a magic other than 9509", badMagic, 16000},
      {"a version other than 0", badVersion, 16000},
      {"a file without config", new byte[] {2, 0x25, 0x25, 0, 0}, 16000},
      {"target_class past the outputs", dataFile("--target-class", "2"), 16000},
      {"sample rate 0", plain, 0},
      {"sample rate -16000", plain, -16000},
      {"sample rate too small for a frame step", plain, 99},
      {"an empty array", new byte[0], 16000},
      // Windows and the margin past ten seconds of frames: refused before a
      // stream could size its label ring from them.
      {"an onset window of 4 x 10^8 frames", dataFile("--onset-window", "400000000"), 16000},
      {"an onset window one frame past", dataFile("--onset-window", "1001"), 16000},
      {"a margin one frame past", dataFile("--margin", "1001"), 16000},
    };
    for (Object[] c : refused) {
      expectThrows(IllegalArgumentException.class, IAE, (String) c[0],
          () -> new VeltraEndpointerData((byte[]) c[1], (Integer) c[2]).close());
    }
  }

  private static void exceptions() throws Exception {
    expectThrows(IllegalArgumentException.class, "endpointerDataBytes must not be null",
        "data from null", () -> new VeltraEndpointerData(null, 16000));
    expectThrows(NullPointerException.class, "VeltraEndpointerData is not valid",
        "idealBufferBytes of handle 0", () -> VeltraEndpointerData.nativeIdealBufferBytes(0));
    expectThrows(NullPointerException.class, "VeltraEndpointerData is not valid",
        "model id of handle 0", () -> VeltraEndpointerData.nativeGetEndpointerModelId(0));
    expectThrows(NullPointerException.class, "endpointerData is null.",
        "endpointer over null", () -> new VeltraEndpointer(null));
    VeltraEndpointerData closedData = new VeltraEndpointerData(dataFile(), 16000);
    closedData.close();
    expectThrows(NullPointerException.class,
        "Provided endpointerData appears to have been deleted",
        "endpointer over closed data", () -> new VeltraEndpointer(closedData));
    VeltraEndpointerData.nativeClose(0);
    VeltraEndpointer.nativeClose(0);

    try (VeltraEndpointerData data = new VeltraEndpointerData(dataFile(), 16000);
        VeltraEndpointer ep = new VeltraEndpointer(data)) {
      byte[] audio = new byte[640];
      long h = ep.handle();
      // Each row breaks the rule of its own row and every later one, so the
      // order of the checks shows.
      Object[][] table = {
        {IllegalStateException.class, "VeltraEndpointer has been closed", 0L, null, 1, 1},
        {IllegalArgumentException.class, "audio buffer must not be null", h, null, 1, 1},
        {IllegalArgumentException.class, "startByte is not 2 byte aligned to sample size",
          h, audio, 1, 1},
        {IllegalArgumentException.class, "lengthBytes is not a multiple of 2", h, audio, 640, 1},
        {ArrayIndexOutOfBoundsException.class,
          "startByte + lengthBytes is over the end of the audioBuffer", h, audio, 320, 322},
        {ArrayIndexOutOfBoundsException.class,
          "startByte + lengthBytes is over the end of the audioBuffer", h, audio, -2, 4},
        {ArrayIndexOutOfBoundsException.class,
          "startByte + lengthBytes is over the end of the audioBuffer", h, audio, 0, -2},
        {ArrayIndexOutOfBoundsException.class,
          "startByte + lengthBytes is over the end of the audioBuffer",
          h, audio, 2, Integer.MAX_VALUE - 1},
      };
      for (Object[] row : table) {
        @SuppressWarnings("unchecked")
        Class<? extends Throwable> type = (Class<? extends Throwable>) row[0];
        expectThrows(type, (String) row[1],
            "process(" + ((Long) row[2] == 0L ? "0" : "handle") + ", " + (row[3] == null ? "null" : "audio") + ", " + row[4]
                + ", " + row[5] + ")",
            () -> VeltraEndpointer.nativeProcess(
                (Long) row[2], (byte[]) row[3], (Integer) row[4], (Integer) row[5]));
      }
      expectThrows(IllegalStateException.class, "VeltraEndpointer has been closed",
          "reset of handle 0", () -> VeltraEndpointer.nativeReset(0));
      check(ep.process(audio, 0, 640) != null, "a valid call after the refusals still runs");
    }
  }

  private static void frames() throws Exception {
    byte[] tone = SoxAudio.tone(16000, 1000, 2.0, 0.5);
    try (VeltraEndpointerData data = new VeltraEndpointerData(dataFile(), 16000);
        VeltraEndpointer ep = new VeltraEndpointer(data)) {
      // The first frame needs a whole 25 ms window.
      VeltraEndpointer.VeltraEndpointerResult first = ep.process(tone, 0, 800);
      int consumed = first.bytesConsumed;
      check(consumed == 800, "a first frame over 25 ms: bytesConsumed " + consumed);
      // Too little audio for a frame: the result stays as it was.
      VeltraEndpointer.VeltraEndpointerResult same = ep.process(tone, consumed, 100);
      check(same == first, "every call returns the same result object");
      check(same.bytesConsumed == consumed && same.endpointerEvent == 0
              && same.eventTimestampMs == 0,
          "a call that completes no frame leaves the result unchanged");
      ep.reset();
      // One frame per call, whatever the length: speech from creation turns the
      // event to 1 at frame 11, that is on the twelfth call.
      int at = 0;
      int calls = 0;
      int firstSpeechCall = -1;
      while (at < tone.length && calls < 100) {
        int before = ep.process(tone, 0, 0).bytesConsumed;
        VeltraEndpointer.VeltraEndpointerResult r = ep.process(tone, at, tone.length - at);
        calls++;
        at += r.bytesConsumed - before;
        if (r.endpointerEvent == 1 && firstSpeechCall < 0) {
          firstSpeechCall = calls;
          check(r.eventTimestampMs == 0, "speech since frame 0: " + r.eventTimestampMs);
        }
        if (r.bytesConsumed == before) break;
      }
      check(firstSpeechCall == 12, "all-speech audio gives event 1 on call 12: " + firstSpeechCall);
      ep.reset();
      VeltraEndpointer.VeltraEndpointerResult r = ep.process(tone, 0, 0);
      check(r.bytesConsumed == 0 && r.eventTimestampMs == 0 && r.endpointerEvent == 0,
          "after a reset the three fields read 0");
    }
  }

  private static void speech() throws Exception {
    byte[] silence = SoxAudio.synth(16000, "trim 0 1.5");
    byte[] spoken = SoxAudio.speech("hello there, how are you today", 16000);
    byte[] audio = new byte[silence.length * 3 + spoken.length];
    System.arraycopy(silence, 0, audio, 0, silence.length);
    System.arraycopy(spoken, 0, audio, silence.length, spoken.length);
    short[] s = SoxAudio.samples(spoken);
    int onset = 0;
    while (onset < s.length && Math.abs(s[onset]) <= 1000) onset++;
    int offset = s.length;
    while (offset > 0 && Math.abs(s[offset - 1]) <= 1000) offset--;
    double onsetMs = (silence.length / 2 + onset) / 16.0;
    double offsetMs = (silence.length / 2 + offset) / 16.0;
    try (VeltraEndpointerData data = new VeltraEndpointerData(dataFile(), 16000);
        VeltraEndpointer ep = new VeltraEndpointer(data)) {
      long start = -1;
      long end = -1;
      // Calls of one frame step each: the front end always has room for them, so
      // every call takes all it is given.
      int chunk = data.idealBufferBytes();
      int bytes = 0;
      for (int at = 0; at + chunk <= audio.length; at += chunk) {
        VeltraEndpointer.VeltraEndpointerResult r = ep.process(audio, at, chunk);
        bytes = r.bytesConsumed;
        if (r.endpointerEvent == 1 && start < 0) start = r.eventTimestampMs;
        if (r.endpointerEvent == 0 && start >= 0 && end < 0) end = r.eventTimestampMs;
      }
      check(bytes == audio.length / chunk * chunk, "every call consumed its audio: " + bytes);
      check(Math.abs(start - (onsetMs - 200)) <= 120,
          "speech starts near the onset less the margin: " + start + " ms, onset " + onsetMs);
      check(Math.abs(end - (offsetMs + 200)) <= 250,
          "speech ends near the offset plus the margin: " + end + " ms, offset " + offsetMs);
      check(start % 10 == 0 && end % 10 == 0, "time stamps in steps of 10 ms");
    }
  }

  public static void main(String[] args) throws Exception {
    fixture = args[0];
    dataFiles();
    exceptions();
    frames();
    speech();
    Checks.finish();
  }
}
