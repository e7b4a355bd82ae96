package com.veltra.speech.fendle;

import java.io.File;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/** Test audio made by the sox and espeak-ng command-line tools. */
final class SoxAudio {
  private SoxAudio() {}

  /** Raw 16-bit little-endian mono PCM of a sine tone. */
  static byte[] tone(int sampleRate, double frequency, double seconds, double volume)
      throws IOException, InterruptedException {
    return run(
        "sox", "-n", "-r", Integer.toString(sampleRate), "-b", "16", "-c", "1",
        "-e", "signed-integer", "-L", "-t", "raw", "%OUT%", "synth", Double.toString(seconds),
        "sine", Double.toString(frequency), "vol", Double.toString(volume));
  }

  /** Raw 16-bit little-endian mono PCM that sox synthesizes from effects, without dither and
   * with repeatable noise. */
  static byte[] synth(int sampleRate, String effects) throws IOException, InterruptedException {
    List<String> args = new ArrayList<>(Arrays.asList(
        "sox", "-D", "-R", "-n", "-r", Integer.toString(sampleRate), "-b", "16", "-c", "1",
        "-e", "signed-integer", "-L", "-t", "raw", "%OUT%"));
    args.addAll(Arrays.asList(effects.split(" ")));
    return run(args.toArray(new String[0]));
  }

  /** Raw 16-bit little-endian mono PCM run through sox effects, without dither. */
  static byte[] effects(byte[] pcm, int sampleRate, String effects)
      throws IOException, InterruptedException {
    File in = rawFile(pcm);
    try {
      List<String> args = new ArrayList<>(Arrays.asList("sox", "-D"));
      args.addAll(rawFormat(sampleRate));
      args.add(in.getPath());
      args.addAll(rawFormat(sampleRate));
      args.add("%OUT%");
      args.addAll(Arrays.asList(effects.split(" ")));
      return run(args.toArray(new String[0]));
    } finally {
      in.delete();
    }
  }

  /** The RMS level in dB relative to full scale that sox's stats effect measures. */
  static double rmsLevelDb(byte[] pcm, int sampleRate) throws IOException, InterruptedException {
    File in = rawFile(pcm);
    try {
      List<String> args = new ArrayList<>(List.of("sox"));
      args.addAll(rawFormat(sampleRate));
      args.addAll(List.of(in.getPath(), "-n", "stats"));
      for (String line : output(new ProcessBuilder(args)).split("\n")) {
        if (line.startsWith("RMS lev dB")) {
          String value = line.substring("RMS lev dB".length()).trim();
          return value.equals("-inf") ? Double.NEGATIVE_INFINITY : Double.parseDouble(value);
        }
      }
      throw new IOException("sox stats printed no RMS level");
    } finally {
      in.delete();
    }
  }

  private static List<String> rawFormat(int sampleRate) {
    return List.of("-r", Integer.toString(sampleRate), "-b", "16", "-c", "1", "-e",
        "signed-integer", "-L", "-t", "raw");
  }

  private static File rawFile(byte[] pcm) throws IOException {
    File f = File.createTempFile("speechfront_input", ".raw");
    Files.write(f.toPath(), pcm);
    return f;
  }

  /** Raw 16-bit mono PCM of spoken text, resampled by sox to the given rate. */
  static byte[] speech(String text, int sampleRate) throws IOException, InterruptedException {
    File wav = File.createTempFile("speechfront_speech", ".wav");
    try {
      check(new ProcessBuilder("espeak-ng", "-w", wav.getPath(), text));
      return run(
          "sox", wav.getPath(), "-r", Integer.toString(sampleRate), "-b", "16", "-c", "1",
          "-e", "signed-integer", "-L", "-t", "raw", "%OUT%");
    } finally {
      wav.delete();
    }
  }

  /** Root-mean-square level of 16-bit little-endian PCM, skipping `skip` samples at each end. */
  static double rms(byte[] pcm, int skip) {
    short[] s = samples(pcm);
    double sum = 0;
    int n = 0;
    for (int i = skip; i < s.length - skip; i++) {
      sum += (double) s[i] * s[i];
      n++;
    }
    return n == 0 ? 0 : Math.sqrt(sum / n);
  }

  static short[] samples(byte[] pcm) {
    short[] s = new short[pcm.length / 2];
    ByteBuffer.wrap(pcm).order(ByteOrder.LITTLE_ENDIAN).asShortBuffer().get(s);
    return s;
  }

  static byte[] pcm(short[] samples) {
    ByteBuffer b = ByteBuffer.allocate(samples.length * 2).order(ByteOrder.LITTLE_ENDIAN);
    b.asShortBuffer().put(samples);
    return b.array();
  }

  static double db(double ratio) {
    return 20 * Math.log10(ratio);
  }

  private static byte[] run(String... command) throws IOException, InterruptedException {
    File out = File.createTempFile("speechfront_audio", ".raw");
    try {
      List<String> args = new ArrayList<>(Arrays.asList(command));
      args.replaceAll(a -> a.equals("%OUT%") ? out.getPath() : a);
      check(new ProcessBuilder(args));
      return Files.readAllBytes(out.toPath());
    } finally {
      out.delete();
    }
  }

  private static void check(ProcessBuilder builder) throws IOException, InterruptedException {
    output(builder);
  }

  /** Runs the tool and returns what it printed; throws when it fails. */
  private static String output(ProcessBuilder builder) throws IOException, InterruptedException {
    // The tools run as themselves, without the sanitizer runtimes a test JVM may
    // have preloaded.
    builder.environment().remove("LD_PRELOAD");
    builder.environment().remove("ASAN_OPTIONS");
    builder.redirectErrorStream(true);
    Process process = builder.start();
    byte[] output = process.getInputStream().readAllBytes();
    if (process.waitFor() != 0) {
      throw new IOException(
          String.join(" ", builder.command()) + " failed: " + new String(output));
    }
    return new String(output);
  }
}
