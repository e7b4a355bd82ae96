package com.veltra.speech.fendle;

import java.io.File;
import java.nio.file.Files;

/**
 * Streams two espeak-ng utterances between stretches of sox silence through
 * VeltraEndpointer one network step at a time, as a Java host does, and prints
 * each event with its time stamp next to where the speech really starts and
 * ends. Usage: EndpointerCheck <data file> <output folder>.
 */
public final class EndpointerCheck {
  private EndpointerCheck() {}

  public static void main(String[] args) throws Exception {
    byte[] file = Files.readAllBytes(new File(args[0]).toPath());
    File folder = new File(args[1]);
    folder.mkdirs();
    byte[] silence = SoxAudio.synth(16000, "trim 0 1.5");
    byte[][] utterances = {
      SoxAudio.speech("What is the weather like tomorrow", 16000),
      SoxAudio.speech("Set a timer for ten minutes", 16000),
    };
    java.io.ByteArrayOutputStream audio = new java.io.ByteArrayOutputStream();
    audio.write(silence);
    for (byte[] u : utterances) {
      short[] s = SoxAudio.samples(u);
      int onset = 0;
      while (onset < s.length && Math.abs(s[onset]) <= 1000) onset++;
      int offset = s.length;
      while (offset > 0 && Math.abs(s[offset - 1]) <= 1000) offset--;
      int at = audio.size() / 2;
      System.out.printf("speech from %d ms to %d ms%n", (at + onset) / 16, (at + offset) / 16);
      audio.write(u);
      audio.write(silence);
    }
    byte[] pcm = audio.toByteArray();
    Files.write(new File(folder, "endpointer_speech_16000.raw").toPath(), pcm);
    int starts = 0;
    int ends = 0;
    try (VeltraEndpointerData data = new VeltraEndpointerData(file, 16000);
        VeltraEndpointer endpointer = new VeltraEndpointer(data)) {
      System.out.printf("endpointer data: model id %s, %d bytes per network step%n",
          data.getEndpointerModelId(), data.idealBufferBytes());
      int chunk = data.idealBufferBytes();
      int event = VeltraEndpointer.EVENT_NO_SPEECH;
      for (int at = 0; at + chunk <= pcm.length; at += chunk) {
        VeltraEndpointer.VeltraEndpointerResult r = endpointer.process(pcm, at, chunk);
        if (r.endpointerEvent == event) continue;
        event = r.endpointerEvent;
        if (event == VeltraEndpointer.EVENT_SPEECH) {
          starts++;
        } else {
          ends++;
        }
        System.out.printf("at %d ms: %s since %d ms%n", (at + chunk) / 32,
            event == VeltraEndpointer.EVENT_SPEECH ? "speech" : "no speech", r.eventTimestampMs);
      }
    }
    System.out.println(starts + " speech starts and " + ends + " ends (expected 2 and 2)");
    if (starts != 2 || ends != 2) {
      System.exit(1);
    }
  }
}
