package com.veltra.speech.fendle;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.nio.file.Files;
import java.util.Arrays;

/**
 * Reads EchoCancellingInputStream to its end as a Java host does, over a
 * generated echo: pink-noise playback (sox) and a capture that holds that
 * playback delayed and at half level (sox) plus near-end speech (espeak-ng).
 * Prints the delay found and the echo's reduction in dB, and writes the three
 * signals as raw PCM. Usage: EchoCancellerCheck <output folder>.
 */
public final class EchoCancellerCheck {
  private static final int RATE = 16000;
  private static final int DELAY = 2400;

  private EchoCancellerCheck() {}

  private static double level(short[] s, int from, int to) throws Exception {
    return SoxAudio.rmsLevelDb(SoxAudio.pcm(Arrays.copyOfRange(s, from, to)), RATE);
  }

  public static void main(String[] args) throws Exception {
    File folder = new File(args[0]);
    folder.mkdirs();
    byte[] playback = SoxAudio.synth(RATE, "synth 10 pinknoise vol 0.3");
    short[] echo = SoxAudio.samples(SoxAudio.effects(playback, RATE,
        "vol 0.5 delay " + DELAY + "s trim 0 " + playback.length / 2 + "s"));
    short[] talk = SoxAudio.samples(SoxAudio.speech("Can you hear me over the music", RATE));
    int talkFrom = 4 * RATE;
    short[] mixed = Arrays.copyOf(echo, echo.length);
    for (int i = 0; i < talk.length && talkFrom + i < mixed.length; i++) {
      mixed[talkFrom + i] = (short) Math.max(-32768, Math.min(32767, mixed[talkFrom + i] + talk[i]));
    }
    byte[] capture = SoxAudio.pcm(mixed);
    ByteArrayOutputStream cleaned = new ByteArrayOutputStream();
    boolean latched;
    int index;
    try (EchoCancellingInputStream stream = new EchoCancellingInputStream(
        new ByteArrayInputStream(capture), new ByteArrayInputStream(playback), new byte[] {0},
        RATE)) {
      byte[] chunk = new byte[3200];
      int n;
      while ((n = stream.read(chunk, 0, chunk.length)) >= 0) {
        cleaned.write(chunk, 0, n);
      }
      latched = stream.isLatched();
      index = stream.alignmentIndex();
    }
    short[] out = SoxAudio.samples(cleaned.toByteArray());
    Files.write(new File(folder, "echo_playback_16000.raw").toPath(), playback);
    Files.write(new File(folder, "echo_capture_16000.raw").toPath(), capture);
    Files.write(new File(folder, "echo_cleaned_16000.raw").toPath(), cleaned.toByteArray());
    System.out.printf("playback %.2f s, capture %d samples, cleaned %d samples%n",
        playback.length / 2.0 / RATE, mixed.length, out.length);
    System.out.printf("latched %b, delay found %d samples (%.1f ms), generated %d samples%n",
        latched, -index, -index * 1000.0 / RATE, DELAY);
    // The echo alone: the last two seconds, after the speech.
    int from = mixed.length - 2 * RATE;
    double reduction = level(mixed, from, mixed.length) - level(out, from, out.length);
    System.out.printf("echo %.2f dBFS before, reduced by %.1f dB%n", level(mixed, from, mixed.length),
        reduction);
    int talkTo = talkFrom + talk.length;
    System.out.printf("near-end speech %.2f dBFS alone, %.2f dBFS in the capture, %.2f dBFS cleaned%n",
        level(talk, 0, talk.length), level(mixed, talkFrom, talkTo), level(out, talkFrom, talkTo));
    boolean ok = latched && -index == DELAY && reduction >= 6 && out.length == mixed.length;
    System.out.println(ok ? "echo canceller ok" : "echo canceller UNEXPECTED");
    if (!ok) {
      System.exit(1);
    }
  }
}
