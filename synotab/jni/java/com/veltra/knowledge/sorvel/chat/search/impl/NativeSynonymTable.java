package com.veltra.knowledge.sorvel.chat.search.impl;

/** The native synonym table; a handle from nativeCreate lives until nativeDestroy. */
public final class NativeSynonymTable {
  static {
    System.loadLibrary("synotab");
  }

  private NativeSynonymTable() {}

  /** Builds a table from the library's pairs file and returns its handle. */
  public static native long nativeCreate();

  /**
   * The synonyms of word (never null; empty when there are none). Throws
   * IllegalStateException for a handle that is 0 or not open.
   */
  public static native String[] nativeGetSynonyms(long handle, String word);

  /** Frees the table; 0 does nothing, a handle that is not open throws IllegalStateException. */
  public static native void nativeDestroy(long handle);
}
