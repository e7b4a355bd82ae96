package com.veltra.speech.fendle;

/**
 * The test-only entry points of the JNI layer's test build, which stands in for
 * the shipped library under its name: the endpointer result's field rows, and
 * the layer's C allocations made to fail one at a time on the calling thread.
 */
public final class JniProbe {
  static {
    System.loadLibrary("speechfront");
  }

  private JniProbe() {}

  /** The fields the JNI layer writes into VeltraEndpointerResult: "name descriptor". */
  static native String[] endpointerResultRows();

  /**
   * Makes the C allocation of the JNI layer that comes after {@code after} others
   * on this thread fail.
   */
  static native void failAllocationAfter(int after);

  /** Whether the allocation asked for last has failed; none fails after this. */
  static native boolean allocationFailed();
}
