package com.veltra.knowledge.sorvel.chat.search.impl;

import static com.veltra.testing.Checks.check;

import com.veltra.testing.Checks;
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
  public static void main(String[] args) throws Exception {
    // Loading runs JNI_OnLoad; a failure there fails the load.
    long handle = NativeSynonymTable.nativeCreate();
    check(handle != 0, "create returns a non-zero handle");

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

    Checks.finish();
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
    check(forNull != null && forNull.length == 0, "a null word gives an empty array");
    expect(handle, "");
    expect(handle, "unknown word");
  }

  private static void tablesAreIndependent(long handle) {
    long other = NativeSynonymTable.nativeCreate();
    check(other != 0 && other != handle, "a second create gives another handle");
    NativeSynonymTable.nativeDestroy(other);
    String[] still = NativeSynonymTable.nativeGetSynonyms(handle, "nothing");
    check(still.length == 0, "destroying one table leaves the other open");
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
    check(mismatches.get() == 0, "look-ups on several threads agree");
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
    check(wrong.get() == 0, "look-ups racing a destroy never see a wrong answer");
    check(closed.get() == 4, "every look-up after the destroy throws");
  }

  private static void closedAndZeroHandles(long handle, String word) {
    String[] before = NativeSynonymTable.nativeGetSynonyms(handle, word);
    boolean threw = false;
    try {
      NativeSynonymTable.nativeDestroy(0);
    } catch (RuntimeException e) {
      threw = true;
    }
    check(!threw, "destroy(0) throws nothing");
    String[] after = NativeSynonymTable.nativeGetSynonyms(handle, word);
    check(before.length > 0 && Arrays.equals(before, after),
        "destroy(0) leaves a live table answering as before (" + Arrays.toString(after) + ")");
    throwsIllegalState("get with handle 0", () -> NativeSynonymTable.nativeGetSynonyms(0, "car"));
    throwsIllegalState("get with a handle never made",
        () -> NativeSynonymTable.nativeGetSynonyms(handle + 8, "car"));
    NativeSynonymTable.nativeDestroy(handle);
    throwsIllegalState("get after destroy", () -> NativeSynonymTable.nativeGetSynonyms(handle, "car"));
    throwsIllegalState("destroy twice", () -> NativeSynonymTable.nativeDestroy(handle));
  }

  private static void expect(long handle, String word, String... synonyms) {
    String[] actual = NativeSynonymTable.nativeGetSynonyms(handle, word);
    check(actual != null && Arrays.equals(actual, synonyms),
        "synonyms of \"" + word + "\" are " + Arrays.toString(synonyms)
            + " (got " + Arrays.toString(actual) + ")");
  }

  private static void throwsIllegalState(String name, Runnable call) {
    try {
      call.run();
      check(false, name + " throws IllegalStateException");
    } catch (IllegalStateException e) {
      check(e.getMessage() != null && e.getMessage().contains("not open"),
          name + " throws IllegalStateException with a message");
    }
  }
}
