package com.veltra.testing;

import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/** Files that the tests' fixture programs write. */
public final class Fixtures {
  private Fixtures() {}

  /**
   * The file that `program` writes to the path given as its first argument, with
   * `options` after it. The program does not inherit LD_PRELOAD, which a
   * sanitizer build sets for the test's JVM alone; a non-zero exit throws, with
   * what the program printed.
   */
  public static byte[] fileWrittenBy(String program, String... options)
      throws IOException, InterruptedException {
    File out = File.createTempFile("fixture", ".data");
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
}
