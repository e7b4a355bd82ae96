package com.veltra.speech.fendle;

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

  /** Ends the program: exit code 1 when any check failed. */
  static void finish() {
    if (failures > 0) {
      System.out.println(failures + " check(s) failed");
      System.exit(1);
    }
    System.out.println("all checks passed");
  }
}
