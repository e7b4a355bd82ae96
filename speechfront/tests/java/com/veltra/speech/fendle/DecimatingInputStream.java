package com.veltra.speech.fendle;

import java.io.IOException;
import java.io.InputStream;

/**
 * An input stream of 16-bit little-endian mono PCM at a lower sample rate than its
 * source. The native decimator consumes what it can of {@code inputBuffer}, moves
 * the rest to its front and stores the new fill level in {@code inputBufferWritePos}.
 */
public class DecimatingInputStream extends InputStream {
  static {
    System.loadLibrary("speechfront");
  }

  private final InputStream source;
  private final byte[] inputBuffer;
  private final byte[] outputBuffer;
  private int outputStart;
  private int outputEnd;
  /** Bytes of {@code inputBuffer} in use; the native side updates it. */
  private int inputBufferWritePos;
  /** An odd trailing byte of the source, kept until its partner arrives. */
  private int strayByte = -1;
  private boolean sourceEnded;
  private long nativeDecimator;

  public DecimatingInputStream(
      InputStream source, int inputSampleRate, int outputSampleRate, int idealBufferSize) {
    this.source = source;
    this.nativeDecimator = nativeNew(inputSampleRate, outputSampleRate, idealBufferSize);
    int extra = nativeGetExtraSamplesNeededInInput(nativeDecimator);
    this.inputBuffer = new byte[2 * (idealBufferSize + extra)];
    this.outputBuffer = new byte[2 * idealBufferSize];
  }

  /** Input samples the decimator needs beyond those it consumes. */
  public int extraSamplesNeeded() {
    return nativeGetExtraSamplesNeededInInput(nativeDecimator);
  }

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

  /** Decimates more input; false once the source is exhausted and nothing came out. */
  private boolean refill() throws IOException {
    if (!sourceEnded) {
      int free = inputBuffer.length - inputBufferWritePos;
      if (strayByte >= 0 && free > 0) {
        inputBuffer[inputBufferWritePos++] = (byte) strayByte;
        strayByte = -1;
        free--;
      }
      int n = free > 0 ? source.read(inputBuffer, inputBufferWritePos, free) : 0;
      if (n < 0) {
        sourceEnded = true;
      } else {
        inputBufferWritePos += n;
      }
    }
    int even = inputBufferWritePos & ~1;
    if (even != inputBufferWritePos) {
      strayByte = inputBuffer[even] & 0xFF;
    }
    int written =
        nativeProcess(nativeDecimator, inputBuffer, even, outputBuffer, 0, outputBuffer.length);
    outputStart = 0;
    outputEnd = written;
    return written > 0 || !sourceEnded;
  }

  @Override
  public void close() throws IOException {
    if (nativeDecimator != 0) {
      nativeClose(nativeDecimator);
      nativeDecimator = 0;
    }
    source.close();
  }

  static native long nativeNew(int inputSampleRate, int outputSampleRate, int idealBufferSize);

  native int nativeGetExtraSamplesNeededInInput(long nativeDecimator);

  native void nativeClose(long nativeDecimator);

  native int nativeProcess(
      long nativeDecimator,
      byte[] input,
      int inputLength,
      byte[] output,
      int outputOffset,
      int outputLength);
}
