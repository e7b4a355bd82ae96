package com.veltra.speech.fendle;

import java.io.IOException;
import java.io.InputStream;

/**
 * 16-bit little-endian mono PCM of a microphone with the device's own playback
 * removed. The native canceller consumes what it can of the two input buffers,
 * moves the rest to their fronts and stores the new fill levels in
 * {@code mixedInputBufferWritePos} and {@code referenceInputBufferWritePos}.
 */
public class EchoCancellingInputStream extends InputStream {
  static {
    System.loadLibrary("speechfront");
  }

  private final InputStream mixedSource;
  private final InputStream referenceSource;
  private final byte[] mixedInputBuffer;
  private final byte[] referenceInputBuffer;
  private final byte[] outputBuffer;
  private int outputStart;
  private int outputEnd;
  private boolean ended;
  /** Bytes of the input buffers in use; the native side updates them. */
  int mixedInputBufferWritePos;
  int referenceInputBufferWritePos;
  /** Whether the delay between the two signals is known. */
  boolean latched;
  /** Reference stream index minus mixed stream index of matching samples. */
  int alignmentIndex;
  long nativeEchoCanceller;

  public EchoCancellingInputStream(
      InputStream mixedSource, InputStream referenceSource, byte[] config, int sampleRate) {
    this.mixedSource = mixedSource;
    this.referenceSource = referenceSource;
    this.nativeEchoCanceller = nativeNew(config, sampleRate);
    int ideal = nativeGetIdealOutputSize(nativeEchoCanceller);
    this.mixedInputBuffer = new byte[4 * ideal];
    this.referenceInputBuffer = new byte[4 * ideal];
    this.outputBuffer = new byte[4 * ideal];
  }

  public boolean isLatched() {
    return latched;
  }

  public int alignmentIndex() {
    return alignmentIndex;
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

  private static int fill(InputStream source, byte[] buffer, int pos) throws IOException {
    int n = source.read(buffer, pos, (buffer.length - pos) & ~1);
    return n < 0 ? -1 : pos + n;
  }

  private boolean refill() throws IOException {
    outputStart = 0;
    outputEnd = 0;
    if (ended) {
      int n = nativeFlush(nativeEchoCanceller, outputBuffer, 0, outputBuffer.length);
      outputEnd = n;
      return n > 0;
    }
    int mixed = fill(mixedSource, mixedInputBuffer, mixedInputBufferWritePos);
    int reference = fill(referenceSource, referenceInputBuffer, referenceInputBufferWritePos);
    if (mixed < 0) {
      ended = true;
      return true;
    }
    int n = nativeProcess(nativeEchoCanceller, mixedInputBuffer, mixed & ~1,
        referenceInputBuffer, Math.max(reference, referenceInputBufferWritePos) & ~1,
        outputBuffer, 0, outputBuffer.length);
    outputEnd = Math.max(n, 0);
    return true;
  }

  @Override
  public void close() throws IOException {
    if (nativeEchoCanceller != 0) {
      nativeClose(nativeEchoCanceller);
      nativeEchoCanceller = 0;
    }
    mixedSource.close();
    referenceSource.close();
  }

  static native long nativeNew(byte[] echoCancellerConfig, int sampleRate);

  native void nativeClose(long handle);

  native int nativeProcess(
      long handle,
      byte[] mixedInput,
      int mixedBytesRead,
      byte[] referenceInput,
      int referenceBytesRead,
      byte[] output,
      int outputByteOffset,
      int outputSizeBytes);

  native int nativeFlush(long handle, byte[] output, int outputByteOffset, int outputSizeBytes);

  native int nativeGetIdealOutputSize(long handle);
}
