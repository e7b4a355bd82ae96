package com.veltra.speech.fendle;

import java.io.IOException;
import java.io.InputStream;

/**
 * An input stream that hands out bytes a subclass produces in batches: reads are
 * served from {@code outputBuffer[outputStart, outputEnd)} and {@link #refill} is
 * called whenever that range is empty.
 */
abstract class BufferedOutputInputStream extends InputStream {
  protected byte[] outputBuffer;
  protected int outputStart;
  protected int outputEnd;

  /** Produces more output into the range; false once nothing more will come. */
  protected abstract boolean refill() throws IOException;

  @Override
  public int read() throws IOException {
    byte[] one = new byte[1];
    int n = read(one, 0, 1);
    return n < 0 ? -1 : (one[0] & 0xFF);
  }

  @Override
  public int read(byte[] b, int off, int len) throws IOException {
    if (len == 0) {
      return 0;
    }
    while (outputStart == outputEnd) {
      if (!refill()) {
        return -1;
      }
    }
    int n = Math.min(len, outputEnd - outputStart);
    System.arraycopy(outputBuffer, outputStart, b, off, n);
    outputStart += n;
    return n;
  }
}
