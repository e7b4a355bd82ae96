package com.veltra.speech.fendle;

import java.io.IOException;
import java.io.InputStream;

/**
 * An input stream of 16-bit little-endian mono PCM at a lower sample rate than its
 * source. The native decimator consumes what it can of {@code inputBuffer}, moves
 * the rest to its front and stores the new fill level in {@code inputBufferWritePos}.
 */
public class DecimatingInputStream extends BufferedOutputInputStream {
  static {
    System.loadLibrary("speechfront");
  }

  private final InputStream source;
  private final byte[] inputBuffer;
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

  /** Decimates more input; false once the source is exhausted and nothing came out. */
  @Override
  protected boolean refill() throws IOException {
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
