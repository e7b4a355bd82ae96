package com.veltra.speech.fendle;

/**
 * Speech start and end over a stream of 16-bit little-endian PCM. Every call of
 * {@link #process} returns the same result object; its fields change only when
 * the call completed an endpointer frame.
 */
public class VeltraEndpointer implements AutoCloseable {
  static {
    System.loadLibrary("speechfront");
  }

  /** No speech since {@link VeltraEndpointerResult#eventTimestampMs}. */
  public static final int EVENT_NO_SPEECH = 0;
  /** Speech since {@link VeltraEndpointerResult#eventTimestampMs}. */
  public static final int EVENT_SPEECH = 1;

  /** The state after the last endpointer frame. */
  public static class VeltraEndpointerResult {
    /** Audio bytes consumed since creation or the last reset. */
    public int bytesConsumed;
    /** Start of the current speech or non-speech stretch. */
    public long eventTimestampMs;
    public int endpointerEvent;
  }

  private long nativeEndpointer;

  public VeltraEndpointer(VeltraEndpointerData endpointerData) {
    nativeEndpointer = nativeNew(endpointerData);
  }

  long handle() {
    return nativeEndpointer;
  }

  /** Consumes what it can of the audio; at most one endpointer frame per call. */
  public VeltraEndpointerResult process(byte[] audio, int startByte, int lengthBytes) {
    return nativeProcess(nativeEndpointer, audio, startByte, lengthBytes);
  }

  public void reset() {
    nativeReset(nativeEndpointer);
  }

  @Override
  public void close() {
    nativeClose(nativeEndpointer);
    nativeEndpointer = 0;
  }

  static native long nativeNew(VeltraEndpointerData endpointerData);

  static native void nativeClose(long handle);

  static native VeltraEndpointerResult nativeProcess(
      long handle, byte[] audio, int startByte, int lengthBytes);

  static native void nativeReset(long handle);
}
