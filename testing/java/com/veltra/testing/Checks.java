package com.veltra.testing;

import java.util.stream.Collectors;

/**
 * The checks of the Java test programs. A check that fails prints
 * "FAILED: <what> (<where>)" with the place of the check; finish() prints
 * how many checks passed and failed and ends the program, with exit status 1
 * when any failed and 0 otherwise. The counts are shared by every thread.
 */
public final class Checks {
  private static int passed;
  private static int failed;

  private Checks() {}

  /** A call whose exception expectThrows inspects. */
  public interface Call {
    void run() throws Exception;
  }

  /** Passes when `ok`; `what` says what was checked, with the values seen. */
  public static void check(boolean ok, String what) {
    synchronized (Checks.class) {
      if (ok) {
        passed++;
        return;
      }
      failed++;
    }
    System.out.println("FAILED: " + what + " (" + caller() + ")");
  }

  /** Passes when the call throws exactly `type` with exactly `message`. */
  public static void expectThrows(
      Class<? extends Throwable> type, String message, String what, Call call) {
    try {
      call.run();
      check(false, what + ": nothing thrown, expected " + type.getSimpleName());
    } catch (Throwable t) {
      check(
          t.getClass() == type && message.equals(t.getMessage()),
          what + ": " + t.getClass().getSimpleName() + " \"" + t.getMessage() + "\", expected "
              + type.getSimpleName() + " \"" + message + "\"");
    }
  }

  /** Ends the program: exit status 1 when any check failed. */
  public static void finish() {
    int failures;
    synchronized (Checks.class) {
      failures = failed;
      System.out.println(passed + " passed, " + failed + " failed");
    }
    System.exit(failures == 0 ? 0 : 1);
  }

  /**
   * Where the check was made: the innermost frames of the test program's own
   * code, up to three ("Test.helper(Test.java:40) < Test.main(Test.java:12)"),
   * so that a check made in a helper names the helper's caller too.
   */
  private static String caller() {
    return StackWalker.getInstance()
        .walk(frames -> frames
            .filter(f -> !f.getClassName().equals(Checks.class.getName())
                && !f.getClassName().startsWith("java.") && !f.getClassName().startsWith("jdk."))
            .limit(3)
            .map(f -> f.getClassName().substring(f.getClassName().lastIndexOf('.') + 1) + "."
                + f.getMethodName() + "(" + f.getFileName() + ":" + f.getLineNumber() + ")")
            .collect(Collectors.joining(" < ")));
  }
}
