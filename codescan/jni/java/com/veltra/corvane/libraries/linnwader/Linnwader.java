package com.veltra.corvane.libraries.linnwader;

import java.nio.ByteBuffer;

/**
 * The native entry points of the barcode reader (libcodescan or libcodescanqr).
 *
 * <p>The recognize methods throw IllegalArgumentException for a negative size, a stride below
 * the width, a luminance buffer or array too short for its size, and a picture of more than
 * 268435456 pixels (16384 x 16384) or more than 65536 pixels a side; parseRawValue throws it for
 * a raw value of more than 1048576 characters.
 */
public final class Linnwader {
  private Linnwader() {}

  /** Loads the named build of the library: "codescan" or "codescanqr". */
  public static void load(String library) {
    System.loadLibrary(library);
  }

  public static native Barcode[] recognizeBitmapNative(Object bitmap, Object options);

  public static native Barcode[] recognizeBufferNative(
      int width, int height, ByteBuffer luminance, Object options);

  public static native Barcode[] recognizeStridedBufferNative(
      int width, int height, int stride, ByteBuffer luminance, Object options);

  public static native Barcode[] recognizeNative(
      int width, int height, byte[] luminance, Object options);

  public static native Barcode[] recognizeStridedNative(
      int width, int height, int stride, byte[] luminance, Object options);

  public static native Barcode parseRawValue(String rawValue, int format);
}
