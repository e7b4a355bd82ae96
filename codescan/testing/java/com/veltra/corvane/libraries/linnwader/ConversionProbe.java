package com.veltra.corvane.libraries.linnwader;

import corvane.graphics.Bitmap;

/**
 * The test-only entry points of the conversion probe library, which is built on
 * the full build's JNI layer: a result with every sub-record filled in, the
 * field rows of the records that cross into Java, the options as read, the
 * charset converter and the bitmap luminance.
 */
public final class ConversionProbe {
  static {
    System.loadLibrary("codescan_testing_conversion_probe");
  }

  private ConversionProbe() {}

  static native void fillSample(Barcode barcode, int valueFormat);
  /**
   * "class field type valueFormat" for every row, class and type as JNI writes them, the value
   * format the one that selects a sub-record (0 for other rows).
   */
  static native String[] javaFields();
  /** The options the JNI layer reads from the object, every field in order, flags as 0 or 1. */
  static native int[] readOptions(Object options);
  static native byte[] convert(byte[] bytes, int encoding);
  static native byte[] bitmapLuminance(Bitmap bitmap);
}
