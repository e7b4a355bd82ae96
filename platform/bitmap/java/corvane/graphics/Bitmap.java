package corvane.graphics;

import java.nio.ByteBuffer;

/**
 * The platform bitmap as native code sees it on this machine: a size, a row
 * stride in bytes, a pixel format and the pixels in a direct buffer. The
 * switches make the native description or lock fail, or blank the pixels when
 * they are unlocked, so that tests can see what native code does with them.
 */
public final class Bitmap {
  public static final int FORMAT_RGBA_8888 = 1;
  public static final int FORMAT_RGB_565 = 4;

  public int width;
  public int height;
  public int stride;
  public int format;
  public ByteBuffer pixels;

  public boolean failInfo;
  public boolean failLock;
  public boolean poisonOnUnlock;
  /** Raised by each native lock and lowered by each unlock. */
  public int lockCount;

  public Bitmap(int width, int height, int stride, int format) {
    this.width = width;
    this.height = height;
    this.stride = stride;
    this.format = format;
    this.pixels = ByteBuffer.allocateDirect(Math.max(0, stride * height));
  }

  /** An RGBA bitmap of packed rows (stride = 4 * width + padding bytes). */
  public static Bitmap fromRgba(int width, int height, int padding, byte[] rgba) {
    Bitmap bitmap = new Bitmap(width, height, 4 * width + padding, FORMAT_RGBA_8888);
    for (int y = 0; y < height; y++) {
      bitmap.pixels.position(y * bitmap.stride);
      bitmap.pixels.put(rgba, y * 4 * width, 4 * width);
    }
    bitmap.pixels.position(0);
    return bitmap;
  }

  public void setPixel(int x, int y, int r, int g, int b, int a) {
    int at = y * stride + 4 * x;
    pixels.put(at, (byte) r);
    pixels.put(at + 1, (byte) g);
    pixels.put(at + 2, (byte) b);
    pixels.put(at + 3, (byte) a);
  }
}
