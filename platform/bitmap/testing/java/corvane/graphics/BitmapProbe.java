package corvane.graphics;

/**
 * Calls the bitmap stand-in's functions through real JNI, as a library would
 * (libplatform_bitmap_testing_probe.so, bitmap_probe.cc).
 */
final class BitmapProbe {
  private BitmapProbe() {}

  static void load() {
    System.loadLibrary("platform_bitmap_testing_probe");
  }

  /** The result of the description call, then width, height, stride and format. */
  static native int[] info(Bitmap bitmap);

  static native int lock(Bitmap bitmap);

  static native int unlock(Bitmap bitmap);

  /** Locks, reads the byte at offset through the locked address, unlocks. */
  static native int readLocked(Bitmap bitmap, int offset);
}
