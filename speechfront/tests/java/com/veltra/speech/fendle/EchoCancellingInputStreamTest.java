package com.veltra.speech.fendle;

import static com.veltra.speech.fendle.Checks.check;
import static com.veltra.speech.fendle.Checks.expectThrows;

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

  private static void echo() throws Exception {
    int d = 3000;
    short[] reference = SoxAudio.samples(SoxAudio.synth(16000, "synth 8 pinknoise vol 0.3"));
    // The echo: the reference d samples late.
    short[] mixed = new short[reference.length];
    System.arraycopy(reference, 0, mixed, d, reference.length - d);
    try (EchoCancellingInputStream s = stream(DEFAULTS)) {
      short[] out = run(s, mixed, reference, 1024);
      check(s.latched, "a delayed copy of the reference latches");
      check(s.alignmentIndex == -d, "alignmentIndex -" + d + ": " + s.alignmentIndex);
      // Echo energy of the last two seconds, before and after.
      int tail = 32000;
      double before = rms(mixed, mixed.length - tail - 20224, mixed.length - 20224);
      double after = rms(out, out.length - tail, out.length);
      double erle = SoxAudio.db(before / Math.max(after, 1e-9));
      check(erle >= 6, "echo return loss enhancement at least 6 dB: " + erle);
    }
  }

  static double rms(short[] s, int from, int to) {
    double sum = 0;
    for (int i = Math.max(from, 0); i < to; i++) sum += (double) s[i] * s[i];
    return Math.sqrt(sum / Math.max(1, to - from));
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
    defaults();
    beforeLatch();
    precomputedAlignment();
    exceptions();
    echo();
    Checks.finish();
  }
}
