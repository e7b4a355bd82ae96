package corvane.graphics;

import static com.veltra.testing.Checks.check;

import com.veltra.testing.Checks;
import java.nio.ByteBuffer;

/** Drives the bitmap stand-in through real JNI. */
public final class BitmapTest {
  public static void main(String[] args) {
    BitmapProbe.load();

    Bitmap bitmap = new Bitmap(3, 2, 16, Bitmap.FORMAT_RGBA_8888);
    int[] description = BitmapProbe.info(bitmap);
    check(description[0] == 0 && description[1] == 3 && description[2] == 2
        && description[3] == 16 && description[4] == 1, "description of a 3x2 RGBA bitmap");

    Bitmap rgb = new Bitmap(4, 4, 8, Bitmap.FORMAT_RGB_565);
    check(BitmapProbe.info(rgb)[4] == Bitmap.FORMAT_RGB_565, "the format is reported as set");

    bitmap.failInfo = true;
    check(BitmapProbe.info(bitmap)[0] < 0, "failInfo makes the description fail");
    bitmap.failInfo = false;

    bitmap.setPixel(2, 1, 10, 20, 30, 40);
    check(BitmapProbe.readLocked(bitmap, 16 + 8 + 1) == 20, "the locked address reads the buffer");
    check(bitmap.lockCount == 0, "a lock and an unlock balance");

    check(BitmapProbe.lock(bitmap) == 0 && bitmap.lockCount == 1, "a lock raises the count");
    check(BitmapProbe.unlock(bitmap) == 0 && bitmap.lockCount == 0, "an unlock lowers it");
    check(BitmapProbe.unlock(bitmap) < 0 && bitmap.lockCount == 0,
        "an unlock without a lock fails");

    bitmap.failLock = true;
    check(BitmapProbe.lock(bitmap) < 0 && bitmap.lockCount == 0, "failLock makes the lock fail");
    bitmap.failLock = false;

    bitmap.poisonOnUnlock = true;
    check(BitmapProbe.readLocked(bitmap, 16 + 8 + 1) == 20, "the pixels are intact while locked");
    check(bitmap.pixels.get(16 + 8 + 1) == 0, "poisonOnUnlock blanks the pixels");
    bitmap.poisonOnUnlock = false;

    bitmap.pixels = ByteBuffer.allocateDirect(16);
    check(BitmapProbe.lock(bitmap) < 0, "a buffer shorter than height x stride cannot be locked");
    bitmap.pixels = ByteBuffer.allocate(32);
    check(BitmapProbe.lock(bitmap) < 0, "a buffer that is not direct cannot be locked");
    bitmap.pixels = null;
    check(BitmapProbe.lock(bitmap) < 0, "a bitmap without pixels cannot be locked");

    Checks.finish();
  }
}
