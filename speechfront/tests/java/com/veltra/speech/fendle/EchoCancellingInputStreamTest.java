package com.veltra.speech.fendle;

import static com.veltra.testing.Checks.check;
import static com.veltra.testing.Checks.expectThrows;

import com.veltra.testing.Checks;
import java.io.ByteArrayInputStream;

/** Drives EchoCancellingInputStream through the real JNI over sox audio. */
public final class EchoCancellingInputStreamTest {
  private static final byte[] DEFAULTS = {0};

  private EchoCancellingInputStreamTest() {}

  static EchoCancellingInputStream stream(byte[] config) {
    return new EchoCancellingInputStream(
        new ByteArrayInputStream(new byte[0]), new ByteArrayInputStream(new byte[0]), config,
        16000);
  }

  /** A config blob with only precomputed_alignment. */
  static byte[] precomputed(int p) {
    return new byte[] {1, 4, (byte) p, (byte) (p >> 8), (byte) (p >> 16), (byte) (p >> 24)};
  }

  /** Feeds both signals in calls of `chunk` samples; returns the output samples. */
  static short[] run(EchoCancellingInputStream s, short[] mixed, short[] reference, int chunk) {
    byte[] m = new byte[4 * chunk];
    byte[] r = new byte[4 * chunk];
    byte[] out = new byte[4 * chunk];
    short[] result = new short[mixed.length + 2];
    int produced = 0;
    int mi = 0;
    int ri = 0;
    s.mixedInputBufferWritePos = 0;
    s.referenceInputBufferWritePos = 0;
    while (mi < mixed.length || s.mixedInputBufferWritePos > 0) {
      int mp = s.mixedInputBufferWritePos;
      while (mp + 2 <= m.length && mi < mixed.length && mp < 2 * chunk) {
        m[mp++] = (byte) mixed[mi];
        m[mp++] = (byte) (mixed[mi++] >> 8);
      }
      int rp = s.referenceInputBufferWritePos;
      while (rp + 2 <= r.length && ri < reference.length && rp < 2 * chunk) {
        r[rp++] = (byte) reference[ri];
        r[rp++] = (byte) (reference[ri++] >> 8);
      }
      int n = s.nativeProcess(s.nativeEchoCanceller, m, mp, r, rp, out, 0, out.length);
      if (n < 0) break;
      for (int i = 0; i < n / 2 && produced < result.length; i++) {
        result[produced++] = (short) ((out[2 * i] & 0xFF) | (out[2 * i + 1] << 8));
      }
    }
    return java.util.Arrays.copyOf(result, produced);
  }

  private static void defaults() throws Exception {
    try (EchoCancellingInputStream s = stream(DEFAULTS)) {
      check(s.nativeGetIdealOutputSize(s.nativeEchoCanceller) == 2048, "ideal output 2048 bytes");
      byte[] b = new byte[64];
      check(s.nativeProcess(s.nativeEchoCanceller, b, 0, b, 0, b, 0, 64) == -1,
          "a call with no input returns -1");
    }
  }

  private static void beforeLatch() throws Exception {
    short[] mixed = new short[30000];
    short[] reference = new short[30000];
    java.util.Random random = new java.util.Random(7);
    for (int i = 0; i < mixed.length; i++) {
      mixed[i] = (short) (i % 3000 * 7);
      reference[i] = (short) random.nextInt();
    }
    try (EchoCancellingInputStream s = stream(DEFAULTS)) {
      short[] out = run(s, mixed, reference, 1024);
      boolean same = true;
      for (int i = 0; i < out.length; i++) same &= out[i] == mixed[i];
      check(!s.latched, "random reference does not latch");
      check(out.length == mixed.length - 20224,
          "nothing comes out before 20224 mixed samples: " + out.length);
      check(same, "before the latch the output is the mixed signal 20224 samples late");
    }
  }

  private static void precomputedAlignment() throws Exception {
    short[] mixed = new short[5000];
    for (int i = 0; i < mixed.length; i++) mixed[i] = (short) (i * 3);
    try (EchoCancellingInputStream s = stream(precomputed(1000))) {
      byte[] m = SoxAudio.pcm(mixed);
      byte[] r = new byte[m.length];
      byte[] out = new byte[m.length];
      int n = s.nativeProcess(s.nativeEchoCanceller, m, m.length, r, r.length, out, 0, out.length);
      short[] o = SoxAudio.samples(java.util.Arrays.copyOf(out, n));
      boolean same = o.length == 1000;
      for (int i = 0; same && i < 1000; i++) same = o[i] == mixed[i];
      check(same, "precomputed alignment 1000 passes exactly 1000 samples: " + n / 2);
      check(s.referenceInputBufferWritePos == r.length, "no reference taken while passing through");
      check(s.latched && s.alignmentIndex == -1000, "then latched at -1000: " + s.alignmentIndex);
    }
  }

  static byte[] slice(short[] s, int from, int to) {
    return SoxAudio.pcm(java.util.Arrays.copyOfRange(s, from, to));
  }

  static short[] minus(short[] a, short[] b, int from, int to) {
    short[] r = new short[to - from];
    for (int i = from; i < to; i++) r[i - from] = (short) Math.max(-32768, Math.min(32767, a[i] - b[i]));
    return r;
  }

  /**
   * A sox copy of pink-noise playback delayed by d samples (whole or at half
   * level), with and without near-end speech from espeak-ng from 4 s on, through
   * both eraser types: the canceller latches at -d, lowers the echo by at least
   * 6 dB (sox stats over the last two seconds of echo alone), and leaves the
   * speech standing out of the residual.
   */
  private static void echo() throws Exception {
    short[] reference = SoxAudio.samples(SoxAudio.synth(16000, "synth 10 pinknoise vol 0.3"));
    short[] talk = SoxAudio.samples(SoxAudio.speech("Turn the music down please", 16000));
    int talkFrom = 4 * 16000;
    int talkTo = talkFrom + talk.length;
    short[] speech = new short[reference.length];
    for (int i = 0; i < talk.length; i++) speech[talkFrom + i] = talk[i];
    // eraser_config { eraser_data_type 1 }
    byte[] fixed = {1, 2, 1, 5, 1};
    Object[][] rows = {
      {3000, "", DEFAULTS},
      {1000, "", DEFAULTS},
      {2400, " vol 0.5", DEFAULTS},
      {1000, "", fixed},
      {2400, " vol 0.5", fixed},
    };
    for (Object[] row : rows) {
      int d = (Integer) row[0];
      String volume = (String) row[1];
      byte[] config = (byte[]) row[2];
      short[] echo = SoxAudio.samples(SoxAudio.effects(SoxAudio.pcm(reference), 16000,
          volume.trim() + (volume.isEmpty() ? "" : " ") + "delay " + d + "s trim 0 "
              + reference.length + "s"));
      boolean exact = volume.isEmpty() && config == DEFAULTS;
      if (volume.isEmpty()) {
        check(echo.length == reference.length && echo[d] == reference[0] && echo[d - 1] == 0,
            "sox delays the reference by " + d + " samples");
      }
      for (boolean talking : new boolean[] {false, true}) {
        String name = "delay " + d + volume + (config == fixed ? ", 16-bit eraser" : "")
            + (talking ? ", near-end speech" : "");
        short[] mixed = new short[reference.length];
        for (int i = 0; i < mixed.length; i++) {
          mixed[i] = (short) Math.max(-32768, Math.min(32767, echo[i] + (talking ? speech[i] : 0)));
        }
        try (EchoCancellingInputStream s = stream(DEFAULTS)) {
          short[] out = run(s, mixed, reference, 1024);
          check(s.latched && s.alignmentIndex == -d,
              name + ": latched at " + s.alignmentIndex + ", expected -" + d);
          // Output sample i is the cleaned mixed sample i.
          int end = out.length;
          int from = end - 2 * 16000;
          double before = SoxAudio.rmsLevelDb(slice(mixed, from, end), 16000);
          double after = SoxAudio.rmsLevelDb(slice(out, from, end), 16000);
          check(before - after >= 6,
              name + ": echo return loss enhancement at least 6 dB: " + (before - after));
          if (talking) {
            // The speech stretch comes out near the speech's own level, and what
            // differs from the speech is well below it.
            double talkLevel = SoxAudio.rmsLevelDb(slice(speech, talkFrom, talkTo), 16000);
            double kept = SoxAudio.rmsLevelDb(slice(out, talkFrom, talkTo), 16000);
            double residual = SoxAudio.rmsLevelDb(
                SoxAudio.pcm(minus(out, speech, talkFrom, talkTo)), 16000);
            check(kept >= talkLevel - 6 && residual <= talkLevel - 3,
                String.format("%s: the speech stays (speech %.1f dB, output %.1f dB, output less"
                    + " speech %.1f dB)", name, talkLevel, kept, residual));
          } else if (exact) {
            flushAfterLatch(s, mixed, out);
          }
        }
      }
    }
  }

  /**
   * Flush after the latch on a pure echo, whose erased frames are silence: the
   * overlap held comes out as the raw mixed signal under the rising half window,
   * then the mixed samples still held come out unchanged, up to the last input
   * sample; a second flush writes nothing.
   */
  static void flushAfterLatch(EchoCancellingInputStream s, short[] mixed, short[] out) {
    byte[] buffer = new byte[40000];
    short[] flushed = new short[0];
    int n;
    while ((n = s.nativeFlush(s.nativeEchoCanceller, buffer, 2, 4096)) > 0) {
      short[] got = SoxAudio.samples(java.util.Arrays.copyOfRange(buffer, 2, 2 + n));
      short[] joined = java.util.Arrays.copyOf(flushed, flushed.length + got.length);
      System.arraycopy(got, 0, joined, flushed.length, got.length);
      flushed = joined;
    }
    check(n == 0, "flush ends with 0 bytes");
    check(out.length + flushed.length == mixed.length,
        "output and flush give every mixed sample once: " + out.length + " + " + flushed.length);
    int hop = 1024;
    int worst = 0;
    for (int i = 0; i < Math.min(hop, flushed.length); i++) {
      int w = (int) Math.floor(4096 * (0.5 - 0.5 * Math.cos(2 * Math.PI * (i + 0.5) / 2048)) + 0.5);
      worst = Math.max(worst, Math.abs(flushed[i] - ((mixed[out.length + i] * w) >> 12)));
    }
    check(flushed.length > hop && worst <= 2,
        "the overlap is completed with the raw signal under the rising half window: off by " + worst);
    boolean raw = true;
    for (int i = hop; i < flushed.length; i++) raw &= flushed[i] == mixed[out.length + i];
    check(raw, "then the held mixed samples come out unprocessed");
    check(s.nativeFlush(s.nativeEchoCanceller, buffer, 0, 4096) == 0, "a second flush writes nothing");
  }

  /** A source that gives at most `most` bytes per read, as a capture device may. */
  static java.io.InputStream trickle(short[] samples, int most) {
    return new ByteArrayInputStream(SoxAudio.pcm(samples)) {
      @Override
      public synchronized int read(byte[] b, int off, int len) {
        return super.read(b, off, Math.min(len, most));
      }
    };
  }

  /** Everything the stream gives, read `chunk` bytes at a time. */
  static short[] readAll(EchoCancellingInputStream s, int chunk) throws java.io.IOException {
    java.io.ByteArrayOutputStream all = new java.io.ByteArrayOutputStream();
    byte[] b = new byte[chunk];
    int n;
    while ((n = s.read(b, 0, b.length)) >= 0) all.write(b, 0, n);
    return SoxAudio.samples(all.toByteArray());
  }

  /**
   * Read as a host does, through sources that give odd byte counts, the stream
   * gives every captured sample once, through the end of the sources: the
   * unlatched stream the mixed signal itself, the latched one as many samples
   * as were captured, and one whose playback ends early goes on with silence
   * for the reference instead of stalling.
   */
  private static void streamGivesEverySample() throws Exception {
    java.util.Random random = new java.util.Random(3);
    short[] noise = new short[40000];
    for (int i = 0; i < noise.length; i++) noise[i] = (short) (random.nextInt() >> 18);
    short[] unrelated = new short[30000];
    for (int i = 0; i < unrelated.length; i++) unrelated[i] = (short) (i % 1000 * 11);
    short[] echo = new short[noise.length];
    System.arraycopy(noise, 0, echo, 700, noise.length - 700);
    Object[][] cases = {
      {"unlatched", DEFAULTS, unrelated, java.util.Arrays.copyOf(noise, 30000), false},
      {"latched", DEFAULTS, echo, noise, true},
      {"reference ends early", precomputed(100), unrelated, new short[4000], true},
    };
    for (Object[] c : cases) {
      short[] mixed = (short[]) c[2];
      try (EchoCancellingInputStream s = new EchoCancellingInputStream(
          trickle(mixed, 333), trickle((short[]) c[3], 501), (byte[]) c[1], 16000)) {
        short[] out = readAll(s, 777);
        check(s.isLatched() == (Boolean) c[4] && out.length == mixed.length,
            c[0] + ": " + out.length + " of " + mixed.length + " samples, latched " + s.isLatched());
        if (!(Boolean) c[4]) {
          check(java.util.Arrays.equals(out, mixed), c[0] + ": the output is the mixed signal");
        }
        if (c[0].equals("reference ends early")) {
          // Silence stands in for the missing playback: the overlapped frames
          // give the mixed signal back, but for rounding.
          int worst = 0;
          for (int i = 0; i < out.length; i++) worst = Math.max(worst, Math.abs(out[i] - mixed[i]));
          check(worst <= 16, c[0] + ": the output is the mixed signal within " + worst);
        }
      }
    }
  }

  /**
   * With min_reference_signal_ms 1300 above max_reference_signal_ms 1200 the
   * sign ring never holds enough reference: every attempt logs so and none
   * latches, one attempt per signal step after the first. Run in a child JVM,
   * whose standard error holds the native log.
   */
  private static void tooLittleReference() throws Exception {
    java.util.List<String> command = new java.util.ArrayList<>();
    command.add(System.getProperty("java.home") + "/bin/java");
    command.addAll(java.lang.management.ManagementFactory.getRuntimeMXBean().getInputArguments());
    command.addAll(java.util.List.of("-cp", System.getProperty("java.class.path"),
        "-Djava.library.path=" + System.getProperty("java.library.path"),
        EchoCancellingInputStreamTest.class.getName(), "too-little-reference"));
    ProcessBuilder builder = new ProcessBuilder(command);
    builder.redirectOutput(ProcessBuilder.Redirect.DISCARD);
    Process child = builder.start();
    String log = new String(child.getErrorStream().readAllBytes());
    int status = child.waitFor();
    String line = "Not enough reference (have 19200, need 20800) or mixed (have 14400, need 14400)"
        + " samples available.";
    int attempts = log.split(java.util.regex.Pattern.quote(line), -1).length - 1;
    // 30000 mixed samples: attempts at 14400, 16000, ..., 28800.
    check(status == 3 && attempts == 10,
        "too little reference: " + attempts + " attempts logged, child status " + status
            + " (3: unlatched)");
  }

  /** The child of tooLittleReference(): exit status 3 when it ends unlatched. */
  private static void tooLittleReferenceChild() throws Exception {
    // aligner_config { min_reference_signal_ms 1300 }
    byte[] config = {1, 1, 1, 1, 0x14, 0x05, 0, 0};
    short[] mixed = new short[30000];
    short[] reference = new short[30000];
    java.util.Random random = new java.util.Random(11);
    for (int i = 0; i < mixed.length; i++) {
      reference[i] = (short) random.nextInt();
      mixed[i] = i >= 100 ? reference[i - 100] : 0;
    }
    try (EchoCancellingInputStream s = stream(config)) {
      run(s, mixed, reference, 1024);
      System.exit(!s.latched ? 3 : 1);
    }
  }

  /**
   * A call with little output room leaves mixed samples the aligner took
   * pending; a later call that passes fewer mixed bytes than are pending takes
   * those it has, writes as many, and returns. The call runs on a thread of its
   * own, waited for with a generous deadline that only detects a call that never
   * returns (a native call cannot be stopped: then the test ends at once).
   */
  private static void fewerMixedBytesThanPending() throws Exception {
    short[] mixed = new short[30000];
    short[] reference = new short[30000];
    java.util.Random random = new java.util.Random(5);
    for (int i = 0; i < mixed.length; i++) {
      mixed[i] = (short) i;
      reference[i] = (short) random.nextInt();
    }
    try (EchoCancellingInputStream s = stream(DEFAULTS)) {
      byte[] m = SoxAudio.pcm(mixed);
      byte[] r = SoxAudio.pcm(reference);
      byte[] small = new byte[32];
      int first = s.nativeProcess(s.nativeEchoCanceller, m, m.length, r, r.length, small, 0, small.length);
      int left = s.mixedInputBufferWritePos;
      check(first == 32 && left > 200, "a call with 32 bytes of room writes them and leaves " + left
          + " mixed bytes, some of them pending");
      byte[] out = new byte[8192];
      int[] written = {-2};
      Thread call = new Thread(() -> written[0] =
          s.nativeProcess(s.nativeEchoCanceller, m, 200, r, 0, out, 0, out.length));
      call.start();
      call.join(120_000);
      if (call.isAlive()) {
        check(false, "a call with fewer mixed bytes than pending returns");
        System.out.flush();
        Runtime.getRuntime().halt(1);
      }
      short[] got = SoxAudio.samples(java.util.Arrays.copyOf(out, Math.max(written[0], 0)));
      boolean inOrder = got.length == 100;
      for (int i = 0; inOrder && i < got.length; i++) inOrder = got[i] == mixed[16 + i];
      check(written[0] == 200 && s.mixedInputBufferWritePos == 0 && inOrder,
          "a call with 100 of the pending mixed samples takes them all and writes the next 100 delayed"
              + " samples: " + written[0] + " bytes, " + s.mixedInputBufferWritePos + " bytes left");
    }
  }

  /**
   * The rate sizes every ring and transform, and the windows over the step set
   * the aligner's work per second of audio: a rate outside 8000 to 48000 Hz
   * (where a 1 ms step may hold no sample), or windows of more than 64 steps,
   * are refused at creation with the configuration error; both ends of the
   * range, and windows of 64 steps, are made.
   */
  private static void rangesOfRateAndStep() throws Exception {
    // aligner_config { max_reference_signal_ms, max_mixed_signal_ms 10000,
    // signal_step_ms 313 } eraser_config { support_ms 10000 }
    // sample_buffer_history_ms 10000
    byte[] longest = {3, 1, 3, 2, 0x10, 0x27, 0, 0, 4, 0x10, 0x27, 0, 0, 6, 0x39, 0x01, 0, 0,
        2, 1, 1, 0x10, 0x27, 0, 0, 3, 0x10, 0x27, 0, 0};
    // aligner_config { signal_step_ms 1 }
    byte[] oneMsStep = {1, 1, 1, 6, 1, 0, 0, 0};
    // aligner_config { min_reference_signal_ms, max_reference_signal_ms 10000, signal_step_ms S }
    java.util.function.IntFunction<byte[]> referenceWindowAndStep = step -> new byte[] {1, 1, 3,
        1, 0x10, 0x27, 0, 0, 2, 0x10, 0x27, 0, 0, 6, (byte) step, (byte) (step >> 8), 0, 0};
    String rate = "Invalid echo canceller config: Invalid sample_rate";
    String step = "Invalid echo canceller config: Invalid signal_step_ms";
    Object[][] refused = {
      {"214748 Hz, the longest spans", longest, 214748, rate},
      {"48001 Hz, the longest spans", longest, 48001, rate},
      {"7999 Hz", DEFAULTS, 7999, rate},
      {"999 Hz, a 1 ms step", oneMsStep, 999, rate},
      {"a 1 ms step", oneMsStep, 16000, step},
      {"a 10 s reference window, 1 ms step", referenceWindowAndStep.apply(1), 16000, step},
      {"a 10 s reference window, 170 ms step", referenceWindowAndStep.apply(170), 16000, step},
    };
    for (Object[] row : refused) {
      expectThrows(IllegalArgumentException.class, (String) row[3], (String) row[0],
          () -> EchoCancellingInputStream.nativeNew((byte[]) row[1], (Integer) row[2]));
    }
    Object[][] made = {
      {"8000 Hz, the longest spans", longest, 8000},
      {"48000 Hz, the longest spans", longest, 48000},
      {"a 10 s reference window, 171 ms step", referenceWindowAndStep.apply(171), 16000},
    };
    for (Object[] row : made) {
      try (EchoCancellingInputStream s = new EchoCancellingInputStream(
          new ByteArrayInputStream(new byte[0]), new ByteArrayInputStream(new byte[0]),
          (byte[]) row[1], (Integer) row[2])) {
        check(s.nativeEchoCanceller != 0, row[0] + ": made");
      }
    }
  }

  private static void exceptions() throws Exception {
    expectThrows(IllegalArgumentException.class, "echoCancellerConfig cannot be null",
        "null config", () -> EchoCancellingInputStream.nativeNew(null, 16000));
    expectThrows(IllegalArgumentException.class, "Failed to parse echo canceller config",
        "additional_config before eraser_type",
        () -> EchoCancellingInputStream.nativeNew(new byte[] {1, 2, 2, 4, 0, 3, 0}, 16000));
    expectThrows(IllegalArgumentException.class, "Failed to parse echo canceller config",
        "eraser_type 2", () -> EchoCancellingInputStream.nativeNew(new byte[] {1, 2, 1, 3, 2}, 16000));
    expectThrows(IllegalArgumentException.class,
        "Invalid echo canceller config: LPC eraser is not supported in echo_canceller_legacy",
        "LPC eraser", () -> EchoCancellingInputStream.nativeNew(new byte[] {1, 2, 1, 3, 1}, 16000));
    expectThrows(IllegalArgumentException.class,
        "Invalid echo canceller config: params->sample_rate > 0", "sample rate 0",
        () -> EchoCancellingInputStream.nativeNew(DEFAULTS, 0));
    expectThrows(IllegalArgumentException.class,
        "Invalid echo canceller config: config->signal_step_ms > 0", "signal step 0",
        () -> EchoCancellingInputStream.nativeNew(new byte[] {1, 1, 1, 6, 0, 0, 0, 0}, 16000));
    rangesOfRateAndStep();
    // eraser_config { frequency_smoothing_iterations 2^31 - 1 }, then 1025: more
    // passes than the default frame's 1024 bins.
    expectThrows(IllegalArgumentException.class,
        "Invalid echo canceller config: Invalid frequency_smoothing_iterations", "2^31 - 1 passes",
        () -> EchoCancellingInputStream.nativeNew(
            new byte[] {1, 2, 1, 2, (byte) 0xFF, (byte) 0xFF, (byte) 0xFF, 0x7F}, 16000));
    expectThrows(IllegalArgumentException.class,
        "Invalid echo canceller config: Invalid frequency_smoothing_iterations", "1025 passes",
        () -> EchoCancellingInputStream.nativeNew(new byte[] {1, 2, 1, 2, 0x01, 0x04, 0, 0}, 16000));
    try (EchoCancellingInputStream s = stream(DEFAULTS)) {
      long h = s.nativeEchoCanceller;
      byte[] a = new byte[64];
      Object[][] table = {
        {IllegalStateException.class, "EchoCancellingInputStream has been closed", 0L, null, 1, null, 1, null, 1, 1},
        {IllegalArgumentException.class, "mixedInput can not be null", h, null, 1, null, 1, null, 1, 1},
        {IllegalArgumentException.class, "referenceInput cannot be null", h, a, 1, null, 1, null, 1, 1},
        {IllegalArgumentException.class, "mixedBytesRead is not a multiple of 2", h, a, 1, a, 1, null, 1, 1},
        {IllegalArgumentException.class, "referenceBytesRead is not a multiple of 2", h, a, 2, a, 1, null, 1, 1},
        {IllegalArgumentException.class, "output cannot be null", h, a, 2, a, 2, null, 1, 1},
        {IllegalArgumentException.class, "outputByteOffset is not a multiple of 2", h, a, 2, a, 2, a, 1, 1},
        {IllegalArgumentException.class, "outputSizeBytes is not a multiple of 2", h, a, 66, a, 2, a, 2, 1},
        {ArrayIndexOutOfBoundsException.class, "mixedBytesRead is outside the mixedInput", h, a, 66, a, 66, a, 2, 2},
        {ArrayIndexOutOfBoundsException.class, "mixedBytesRead is outside the mixedInput", h, a, -2, a, 2, a, 2, 2},
        {ArrayIndexOutOfBoundsException.class, "referenceBytesRead is outside the referenceInput", h, a, 2, a, 66, a, 2, 2},
        {ArrayIndexOutOfBoundsException.class, "outputByteOffset + outputSizeBytes is outside the output", h, a, 2, a, 2, a, 62, 4},
        {ArrayIndexOutOfBoundsException.class, "outputByteOffset + outputSizeBytes is outside the output", h, a, 2, a, 2, a, -2, 4},
        {ArrayIndexOutOfBoundsException.class, "outputByteOffset + outputSizeBytes is outside the output", h, a, 2, a, 2, a, 2, Integer.MAX_VALUE - 1},
      };
      int row = 0;
      for (Object[] t : table) {
        @SuppressWarnings("unchecked")
        Class<? extends Throwable> type = (Class<? extends Throwable>) t[0];
        expectThrows(type, (String) t[1], "process row " + row++,
            () -> s.nativeProcess((Long) t[2], (byte[]) t[3], (Integer) t[4], (byte[]) t[5],
                (Integer) t[6], (byte[]) t[7], (Integer) t[8], (Integer) t[9]));
      }
      expectThrows(IllegalStateException.class, "EchoCancellingInputStream has been closed",
          "flush of handle 0", () -> s.nativeFlush(0, a, 0, 2));
      expectThrows(IllegalArgumentException.class, "output cannot be null", "flush into null",
          () -> s.nativeFlush(h, null, 0, 2));
      expectThrows(ArrayIndexOutOfBoundsException.class,
          "outputByteOffset + outputSizeBytes is outside the output", "flush past the end",
          () -> s.nativeFlush(h, a, 60, 8));
      expectThrows(IllegalStateException.class, "EchoCancellingInputStream has been closed",
          "ideal size of handle 0", () -> s.nativeGetIdealOutputSize(0));
    }
  }

  public static void main(String[] args) throws Exception {
    if (args.length > 0 && args[0].equals("too-little-reference")) {
      tooLittleReferenceChild();
      return;
    }
    defaults();
    beforeLatch();
    precomputedAlignment();
    exceptions();
    fewerMixedBytesThanPending();
    echo();
    streamGivesEverySample();
    tooLittleReference();
    Checks.finish();
  }
}
