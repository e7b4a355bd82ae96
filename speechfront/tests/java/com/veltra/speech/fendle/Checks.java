package com.veltra.speech.fendle;

import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/** The checks of the Java test programs: each prints one line, and finish() sets the exit code. */
final class Checks {
  private static int failures;

  private Checks() {}

  interface Call {
    void run() throws Exception;
  }

  static void check(boolean ok, String what) {
    if (ok) {
      System.out.println("ok   " + what);
    } else {
      failures++;
      System.out.println("FAIL " + what);
    }
  }

  /** Passes when the call throws exactly `type` with exactly `message`. */
  static void expectThrows(
      Class<? extends Throwable> type, String message, String what, Call call) {
    try {
      call.run();
      check(false, what + ": nothing thrown, expected " + type.getSimpleName());
    } catch (Throwable t) {
      check(
          t.getClass() == type && message.equals(t.getMessage()),
          what + ": " + t.getClass().getSimpleName() + " \"" + t.getMessage() + "\"");
    }
  }

  /** The file a fixture program writes with the given options. */
  static byte[] fixtureFile(String program, String... options)
      throws IOException, InterruptedException {
    File out = File.createTempFile("speechfront_fixture", ".data");
    try {
      List<String> command = new ArrayList<>();
      command.add(program);
      command.add(out.getPath());
      command.addAll(Arrays.asList(options));
      ProcessBuilder builder = new ProcessBuilder(command);
      builder.environment().remove("LD_PRELOAD");
      builder.redirectErrorStream(true);
      Process process = builder.start();
      byte[] log = process.getInputStream().readAllBytes();
      if (process.waitFor() != 0) {
        throw new IOException("fixture failed: " + new String(log));
      }
      return Files.readAllBytes(out.toPath());
    } finally {
      out.delete();
    }
  }

  /** Ends the program: exit code 1 when any check failed. */
  static void finish() {
    if (failures > 0) {
      System.out.println(failures + " check(s) failed");
      System.exit(1);
    }
    System.out.println("all checks passed");
  }
}
