package com.veltra.speech.fendle;

import static com.veltra.testing.Checks.check;
import static com.veltra.testing.Checks.expectThrows;

import com.veltra.testing.Checks;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;

/** Drives DecimatingInputStream and its native methods through the real JNI. */
public final class DecimatingInputStreamTest {

  private DecimatingInputStreamTest() {}

  private static byte[] decimate(byte[] input, int inRate, int outRate, int ideal)
      throws IOException {
    ByteArrayOutputStream out = new ByteArrayOutputStream();
    try (DecimatingInputStream stream =
        new DecimatingInputStream(new ByteArrayInputStream(input), inRate, outRate, ideal)) {
      byte[] chunk = new byte[333];  // odd on purpose: reads need not be whole samples
      int n;
      while ((n = stream.read(chunk, 0, chunk.length)) >= 0) {
        out.write(chunk, 0, n);
      }
    }
    return out.toByteArray();
  }

  private static void exceptionRows() throws IOException {
    expectThrows(IllegalArgumentException.class, "inputSampleRate must be positive",
        "nativeNew input rate 0", () -> DecimatingInputStream.nativeNew(0, 16000, 100));
    expectThrows(IllegalArgumentException.class, "inputSampleRate must be positive",
        "nativeNew input rate -1", () -> DecimatingInputStream.nativeNew(-1, -2, 100));
    expectThrows(IllegalArgumentException.class, "outputSampleRate must be positive",
        "nativeNew output rate 0", () -> DecimatingInputStream.nativeNew(16000, 0, 100));
    expectThrows(IllegalArgumentException.class,
        "outputSampleRate must be less than inputSampleRate", "nativeNew equal rates",
        () -> DecimatingInputStream.nativeNew(16000, 16000, 100));
    expectThrows(IllegalArgumentException.class, "idealBufferSize must be greater than 0",
        "nativeNew buffer 0", () -> DecimatingInputStream.nativeNew(48000, 16000, 0));

    DecimatingInputStream stream =
        new DecimatingInputStream(new ByteArrayInputStream(new byte[0]), 48000, 16000, 64);
    byte[] in = new byte[32];
    byte[] out = new byte[32];
    expectThrows(IllegalStateException.class, "DecimatingInputStream has been closed",
        "nativeProcess handle 0", () -> stream.nativeProcess(0, in, 2, out, 0, 2));
    expectThrows(IllegalStateException.class, "DecimatingInputStream has been closed",
        "extra samples handle 0", () -> stream.nativeGetExtraSamplesNeededInInput(0));
    stream.nativeClose(0);  // ignored

    long handle = DecimatingInputStream.nativeNew(48000, 16000, 64);
    Object[][] rows = {
      {IllegalArgumentException.class, "input buffer can not be null", null, 2, out, 0, 2},
      {IllegalArgumentException.class, "inputLength is not a multiple of 2", in, 3, out, 0, 2},
      {IllegalArgumentException.class, "inputLength is not a multiple of 2", in, -3, out, 0, 2},
      {ArrayIndexOutOfBoundsException.class, "inputLength is negative", in, -2, out, 0, 2},
      {ArrayIndexOutOfBoundsException.class,
          "inputLength is greater than the length of the input", in, 34, out, 0, 2},
      {IllegalArgumentException.class, "output buffer can not be null", in, 2, null, 0, 2},
      {IllegalArgumentException.class, "outputOffset is not a multiple of 2", in, 2, out, 1, 2},
      {IllegalArgumentException.class, "outputLength is not a multiple of 2", in, 2, out, 0, 3},
      {ArrayIndexOutOfBoundsException.class, "outputOffset is negative", in, 2, out, -2, 2},
      {ArrayIndexOutOfBoundsException.class, "outputLength is negative", in, 2, out, 0, -2},
      {ArrayIndexOutOfBoundsException.class,
          "outputLength + outputOffset is greater than the length of the output",
          in, 2, out, 2, 32},
      {ArrayIndexOutOfBoundsException.class,
          "outputLength + outputOffset is greater than the length of the output",
          in, 2, out, 0x7FFFFFFE, 0x7FFFFFFE},
    };
    for (Object[] row : rows) {
      @SuppressWarnings("unchecked")
      Class<? extends Throwable> type = (Class<? extends Throwable>) row[0];
      byte[] input = (byte[]) row[2];
      byte[] output = (byte[]) row[4];
      int inputLength = (Integer) row[3];
      int offset = (Integer) row[5];
      int length = (Integer) row[6];
      expectThrows(type, (String) row[1],
          "nativeProcess(" + inputLength + ", " + offset + ", " + length + ")",
          () -> stream.nativeProcess(handle, input, inputLength, output, offset, length));
    }
    // A call that is refused touches neither array.
    check(java.util.Arrays.equals(out, new byte[32]), "refused calls leave the output alone");
    stream.nativeClose(handle);
    stream.close();
  }

  private static void extraSamplesAndInputPosition() throws IOException {
    int[][] pairs = {{16000, 8000, 15}, {24000, 16000, 0}, {44100, 16000, 6},
                     {48000, 16000, 0}, {48000, 8000, 7}};
    for (int[] pair : pairs) {
      try (DecimatingInputStream stream = new DecimatingInputStream(
          new ByteArrayInputStream(new byte[0]), pair[0], pair[1], 128)) {
        check(stream.extraSamplesNeeded() == pair[2],
            pair[0] + " -> " + pair[1] + " needs " + stream.extraSamplesNeeded()
                + " extra samples, expected " + pair[2]);
      }
    }
    // Mode 0 with 14 samples writes nothing and keeps all 28 bytes at the front;
    // with 15 it writes one sample and keeps 13.
    try (DecimatingInputStream stream = new DecimatingInputStream(
        new ByteArrayInputStream(new byte[0]), 32000, 16000, 128)) {
      long handle = DecimatingInputStream.nativeNew(32000, 16000, 128);
      byte[] in = new byte[30];
      for (int i = 0; i < in.length; i++) {
        in[i] = (byte) i;
      }
      byte[] out = new byte[8];
      int written = stream.nativeProcess(handle, in, 28, out, 0, 8);
      check(written == 0 && readPos(stream) == 28, "14 samples: nothing written, 28 bytes kept");
      written = stream.nativeProcess(handle, in, 30, out, 2, 6);
      check(written == 2 && readPos(stream) == 26, "15 samples: one written, 26 bytes kept");
      check(in[0] == 4 && in[25] == 29, "unconsumed input moved to the front");
      stream.nativeClose(handle);
    }
  }

  private static int readPos(DecimatingInputStream stream) {
    try {
      java.lang.reflect.Field field =
          DecimatingInputStream.class.getDeclaredField("inputBufferWritePos");
      field.setAccessible(true);
      return field.getInt(stream);
    } catch (ReflectiveOperationException e) {
      throw new IllegalStateException(e);
    }
  }

  private static void dcGains() throws IOException {
    int[][] cases = {{24000, 16000, 1000, 1054}, {24000, 16000, -1000, -1054},
                     {48000, 16000, 1000, 1130}, {48000, 16000, -1000, -1130},
                     {32000, 16000, 1000, 1000}, {16000, 8000, -777, -777}};
    for (int[] c : cases) {
      short[] constant = new short[4800];
      java.util.Arrays.fill(constant, (short) c[2]);
      short[] out = SoxAudio.samples(decimate(SoxAudio.pcm(constant), c[0], c[1], 256));
      boolean settled = out.length > 100;
      for (int i = 50; i < out.length - 10 && settled; i++) {
        settled = out[i] == c[3];
      }
      check(settled, c[0] + " -> " + c[1] + ": constant " + c[2] + " settles at " + c[3]);
    }
  }

  private static void toneLevels() throws IOException, InterruptedException {
    // input rate, output rate, pass-band tone, stop-band tone (above the new Nyquist)
    int[][] cases = {
      {16000, 8000, 1000, 6000}, {32000, 16000, 1000, 12000}, {24000, 16000, 1000, 11000},
      {44100, 16000, 1000, 12000}, {48000, 16000, 1000, 12000}, {48000, 8000, 1000, 6000},
      {32000, 8000, 1000, 6000}, {22050, 16000, 1000, 10000}, {96000, 16000, 1000, 12000},
    };
    for (int[] c : cases) {
      byte[] pass = SoxAudio.tone(c[0], c[2], 1.0, 0.5);
      byte[] stop = SoxAudio.tone(c[0], c[3], 1.0, 0.5);
      double inLevel = SoxAudio.rms(pass, 200);
      double passGain = SoxAudio.db(SoxAudio.rms(decimate(pass, c[0], c[1], 512), 100) / inLevel);
      double stopGain = SoxAudio.db(
          SoxAudio.rms(decimate(stop, c[0], c[1], 512), 100) / SoxAudio.rms(stop, 200));
      int expectedLength = (int) ((long) pass.length / 2 * c[1] / c[0]);
      int length = decimate(pass, c[0], c[1], 97).length / 2;
      check(Math.abs(passGain) <= 1.5,
          String.format("%d -> %d: %d Hz keeps its level (%.2f dB)", c[0], c[1], c[2], passGain));
      check(stopGain <= -20,
          String.format("%d -> %d: %d Hz is attenuated (%.2f dB)", c[0], c[1], c[3], stopGain));
      check(Math.abs(length - expectedLength) <= 16,
          String.format("%d -> %d: %d samples out, about %d expected", c[0], c[1], length,
              expectedLength));
    }
  }

  private static void speechLevels() throws IOException, InterruptedException {
    String text = "Turn on the kitchen lights and set a timer for ten minutes.";
    byte[] reference = SoxAudio.speech(text, 16000);
    for (int rate : new int[] {48000, 44100, 24000, 32000}) {
      byte[] input = SoxAudio.speech(text, rate);
      byte[] out = decimate(input, rate, 16000, 1024);
      double gain = SoxAudio.db(SoxAudio.rms(out, 100) / SoxAudio.rms(reference, 100));
      check(Math.abs(gain) <= 1.5 && Math.abs(out.length - reference.length) <= 64,
          String.format("speech %d -> 16000: level %.2f dB from the 16 kHz rendering, %d vs %d bytes",
              rate, gain, out.length, reference.length));
    }
  }

  public static void main(String[] args) throws Exception {
    exceptionRows();
    extraSamplesAndInputPosition();
    dcGains();
    toneLevels();
    speechLevels();
    Checks.finish();
  }
}
