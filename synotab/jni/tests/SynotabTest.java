package com.veltra.knowledge.sorvel.chat.search.impl;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * Calls every export of synotab through real JNI. Argument "shipped" checks the
 * library built with the repository's pairs file; "fixture" checks a build of the
 * same code with the test pairs file beside this source.
 */
public final class SynotabTest {
  private static int passed;
  private static int failed;

  public static void main(String[] args) throws Exception {
    // Loading runs JNI_OnLoad; a failure there fails the load.
    long handle = NativeSynonymTable.nativeCreate();
    check("create returns a non-zero handle", handle != 0);

    if (args[0].equals("shipped")) {
      shippedPairs(handle);
    } else {
      fixturePairs(handle);
    }
    badWords(handle);
    tablesAreIndependent(handle);
    concurrentLookups(handle);
    destroyDuringLookups();
    closedAndZeroHandles(handle, args[0].equals("shipped") ? "movie" : "car");

    System.out.println(passed + " passed, " + failed + " failed");
    System.exit(failed == 0 ? 0 : 1);
  }

  private static void shippedPairs(long handle) {
    expect(handle, "movie", "film");
    expect(handle, "film", "movie");
    expect(handle, "MOVIE", "film");
    expect(handle, "Film", "movie");
    expect(handle, "cinema");
  }

  private static void fixturePairs(long handle) {
    String[][] cases = {
      // word, then its synonyms in order
      {"car", "automobile", "auto"},
      {"CaR", "automobile", "auto"},
      {"automobile", "car"},
      {"coffee shop", "café"},
      {"Café", "coffee shop"},       // ASCII capital folded
      {"CAFÉ"},                      // É is not folded, so "cafÉ" is no key
      {"Big"},                       // folded to "big"; the file's key is "Big"
      {"large", "Big"},
      {"fast", "quick", "quick"},    // a pair written twice
      {"quick", "fast", "fast"},
      {"same", "same", "same"},      // a word paired with itself
      {"Élan", "flair"},             // the same non-ASCII capital finds the key
      {"ÉLAN", "flair"},             // only ASCII letters folded: "Élan"
      {"élan"},
      {"flair", "Élan"},
      {"abcdefghijklmnopqrstuvwxyz01234", "long31"},
      {"long32"},                    // its line had a 32-byte word
      {"edge", "border"},            // a score exactly at the threshold
      {"low"},                       // the first score below it ends the build
      {"after"},
      {"this line is broken"},
    };
    for (String[] c : cases) {
      expect(handle, c[0], Arrays.copyOfRange(c, 1, c.length));
    }
  }

  private static void badWords(long handle) {
    String[] forNull = NativeSynonymTable.nativeGetSynonyms(handle, null);
    check("a null word gives an empty array", forNull != null && forNull.length == 0);
    expect(handle, "");
    expect(handle, "unknown word");
  }

  private static void tablesAreIndependent(long handle) {
    long other = NativeSynonymTable.nativeCreate();
    check("a second create gives another handle", other != 0 && other != handle);
    NativeSynonymTable.nativeDestroy(other);
    String[] still = NativeSynonymTable.nativeGetSynonyms(handle, "nothing");
    check("destroying one table leaves the other open", still.length == 0);
  }

  private static void concurrentLookups(long handle) throws InterruptedException {
    String word = NativeSynonymTable.nativeGetSynonyms(handle, "car").length > 0 ? "car" : "movie";
    String[] expected = NativeSynonymTable.nativeGetSynonyms(handle, word);
    AtomicInteger mismatches = new AtomicInteger();
    List<Thread> threads = new ArrayList<>();
    for (int t = 0; t < 4; t++) {
      Thread thread = new Thread(() -> {
        for (int i = 0; i < 2000; i++) {
          if (!Arrays.equals(NativeSynonymTable.nativeGetSynonyms(handle, word), expected)) {
            mismatches.incrementAndGet();
          }
        }
      });
      threads.add(thread);
      thread.start();
    }
    for (Thread thread : threads) thread.join();
    check("look-ups on several threads agree", mismatches.get() == 0);
  }

  /** Look-ups racing a destroy either answer in full or throw; none sees a freed table. */
  private static void destroyDuringLookups() throws InterruptedException {
    long other = NativeSynonymTable.nativeCreate();
    String word = NativeSynonymTable.nativeGetSynonyms(other, "car").length > 0 ? "car" : "movie";
    String[] expected = NativeSynonymTable.nativeGetSynonyms(other, word);
    AtomicInteger wrong = new AtomicInteger();
    AtomicInteger closed = new AtomicInteger();
    AtomicInteger answered = new AtomicInteger();
    List<Thread> threads = new ArrayList<>();
    for (int t = 0; t < 4; t++) {
      Thread thread = new Thread(() -> {
        while (true) {
          try {
            if (!Arrays.equals(NativeSynonymTable.nativeGetSynonyms(other, word), expected)) {
              wrong.incrementAndGet();
            }
            answered.incrementAndGet();
          } catch (IllegalStateException e) {
            closed.incrementAndGet();
            return;
          }
        }
      });
      threads.add(thread);
      thread.start();
    }
    while (answered.get() < 1000) Thread.onSpinWait();
    NativeSynonymTable.nativeDestroy(other);
    for (Thread thread : threads) thread.join();
    check("look-ups racing a destroy never see a wrong answer", wrong.get() == 0);
    check("every look-up after the destroy throws", closed.get() == 4);
  }

  private static void closedAndZeroHandles(long handle, String word) {
    String[] before = NativeSynonymTable.nativeGetSynonyms(handle, word);
    boolean threw = false;
    try {
      NativeSynonymTable.nativeDestroy(0);
    } catch (RuntimeException e) {
      threw = true;
    }
    check("destroy(0) throws nothing", !threw);
    String[] after = NativeSynonymTable.nativeGetSynonyms(handle, word);
    check("destroy(0) leaves a live table answering as before (" + Arrays.toString(after) + ")",
        before.length > 0 && Arrays.equals(before, after));
    throwsIllegalState("get with handle 0", () -> NativeSynonymTable.nativeGetSynonyms(0, "car"));
    throwsIllegalState("get with a handle never made",
        () -> NativeSynonymTable.nativeGetSynonyms(handle + 8, "car"));
    NativeSynonymTable.nativeDestroy(handle);
    throwsIllegalState("get after destroy", () -> NativeSynonymTable.nativeGetSynonyms(handle, "car"));
    throwsIllegalState("destroy twice", () -> NativeSynonymTable.nativeDestroy(handle));
  }

  private static void expect(long handle, String word, String... synonyms) {
    String[] actual = NativeSynonymTable.nativeGetSynonyms(handle, word);
    check("synonyms of \"" + word + "\" are " + Arrays.toString(synonyms)
            + " (got " + Arrays.toString(actual) + ")",
        actual != null && Arrays.equals(actual, synonyms));
  }

  private static void throwsIllegalState(String name, Runnable call) {
    try {
      call.run();
      check(name + " throws IllegalStateException", false);
    } catch (IllegalStateException e) {
      check(name + " throws IllegalStateException with a message",
          e.getMessage() != null && e.getMessage().contains("not open"));
    }
  }

  private static void check(String name, boolean ok) {
    if (ok) {
      passed++;
    } else {
      failed++;
      System.out.println("FAILED: " + name);
    }
  }
}
