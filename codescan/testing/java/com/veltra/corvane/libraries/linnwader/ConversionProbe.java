package com.veltra.corvane.libraries.linnwader;

import corvane.graphics.Bitmap;

/**
 * The test-only entry points of the conversion probe library, which is built on
 * the full build's JNI layer: a result with every sub-record filled in, the
 * charset converter and the bitmap luminance.
 */
public final class ConversionProbe {
  static {
    System.loadLibrary("codescan_testing_conversion_probe");
  }

  private ConversionProbe() {}

  static native void fillSample(Barcode barcode, int valueFormat);
  static native byte[] convert(byte[] bytes, int encoding);
  static native byte[] bitmapLuminance(Bitmap bitmap);
}
