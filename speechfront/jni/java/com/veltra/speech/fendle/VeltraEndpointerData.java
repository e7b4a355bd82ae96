package com.veltra.speech.fendle;

/**
 * A loaded endpointer data file. Endpointers made from it read its model, so it
 * must stay open until every one of them is closed.
 */
public class VeltraEndpointerData implements AutoCloseable {
  static {
    System.loadLibrary("speechfront");
  }

  /** The address of the native record; the endpointer reads it through JNI. */
  private long nativeEndpointerData;

  public VeltraEndpointerData(byte[] endpointerDataBytes, int sampleRate) {
    nativeEndpointerData = nativeNew(endpointerDataBytes, sampleRate);
  }

  long handle() {
    return nativeEndpointerData;
  }

  /** Audio bytes per endpointer frame. */
  public int idealBufferBytes() {
    return nativeIdealBufferBytes(nativeEndpointerData);
  }

  public String getEndpointerModelId() {
    return nativeGetEndpointerModelId(nativeEndpointerData);
  }

  @Override
  public void close() {
    nativeClose(nativeEndpointerData);
    nativeEndpointerData = 0;
  }

  static native long nativeNew(byte[] endpointerDataBytes, int sampleRate);

  static native void nativeClose(long handle);

  static native int nativeIdealBufferBytes(long handle);

  static native String nativeGetEndpointerModelId(long handle);
}
