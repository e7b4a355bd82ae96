package com.veltra.speech.fendle;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.nio.file.Files;

/**
 * Decimates generated audio through DecimatingInputStream and prints the levels
 * before and after. Usage: SpeechfrontCheck <output folder>. Writes each input and
 * output as raw 16-bit PCM (name_rate.raw) for sox to play or convert.
 */
public final class SpeechfrontCheck {
  private SpeechfrontCheck() {}

  private static double dbfs(byte[] pcm) {
    double rms = SoxAudio.rms(pcm, 0);
    return rms == 0 ? Double.NEGATIVE_INFINITY : SoxAudio.db(rms / 32768.0);
  }

  private static byte[] decimate(byte[] input, int inRate, int outRate) throws IOException {
    ByteArrayOutputStream out = new ByteArrayOutputStream();
    try (DecimatingInputStream stream =
        new DecimatingInputStream(new ByteArrayInputStream(input), inRate, outRate, 1024)) {
      byte[] chunk = new byte[4096];
      int n;
      while ((n = stream.read(chunk, 0, chunk.length)) >= 0) {
        out.write(chunk, 0, n);
      }
    }
    return out.toByteArray();
  }

  private static boolean report(
      File folder, String name, byte[] input, int inRate, int outRate, double minGain,
      double maxGain) throws IOException {
    byte[] output = decimate(input, inRate, outRate);
    Files.write(new File(folder, name + "_" + inRate + ".raw").toPath(), input);
    Files.write(new File(folder, name + "_" + inRate + "_to_" + outRate + ".raw").toPath(), output);
    double gain = dbfs(output) - dbfs(input);
    boolean ok = gain >= minGain && gain <= maxGain;
    System.out.printf(
        "%-14s %6d -> %5d Hz: %7d -> %6d samples, %7.2f dBFS -> %7.2f dBFS (%+6.2f dB)%s%n",
        name, inRate, outRate, input.length / 2, output.length / 2, dbfs(input), dbfs(output),
        gain, ok ? "" : "  UNEXPECTED");
    return ok;
  }

  public static void main(String[] args) throws Exception {
    File folder = new File(args.length > 0 ? args[0] : ".");
    folder.mkdirs();
    boolean ok = true;
    String text = "Hey there. Please turn on the lights in the living room.";
    int[][] pairs = {{48000, 16000}, {44100, 16000}, {24000, 16000}, {32000, 16000},
                     {16000, 8000}, {22050, 16000}, {48000, 8000}};
    for (int[] pair : pairs) {
      int in = pair[0];
      int out = pair[1];
      // A tone well inside the new band keeps its level; one above the new
      // Nyquist frequency is removed.
      ok &= report(folder, "tone_1000Hz", SoxAudio.tone(in, 1000, 1.0, 0.5), in, out, -1.5, 1.5);
      double high = Math.min(0.75 * out, 0.45 * in);
      ok &= report(folder, "tone_" + (int) high + "Hz", SoxAudio.tone(in, high, 1.0, 0.5), in, out,
          -200, -20);
      ok &= report(folder, "speech", SoxAudio.speech(text, in), in, out, -3, 1.5);
    }
    System.out.println("raw outputs (16-bit little-endian mono) in " + folder.getPath());
    if (!ok) {
      System.exit(1);
    }
  }
}
