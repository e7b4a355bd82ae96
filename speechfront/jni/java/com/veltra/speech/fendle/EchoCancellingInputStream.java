package com.veltra.speech.fendle;

import java.io.IOException;
import java.io.InputStream;

/**
 * 16-bit little-endian mono PCM of a microphone with the device's own playback
 * removed. The native canceller consumes what it can of the two input buffers,
 * moves the rest to their fronts and stores the new fill levels in
 * {@code mixedInputBufferWritePos} and {@code referenceInputBufferWritePos}.
 */
public class EchoCancellingInputStream extends BufferedOutputInputStream {
  static {
    System.loadLibrary("speechfront");
  }

  private final InputStream mixedSource;
  private final InputStream referenceSource;
  private final byte[] mixedInputBuffer;
  private final byte[] referenceInputBuffer;
  private boolean mixedEnded;
  private boolean referenceEnded;
  /** No input is left to feed: the canceller is being flushed. */
  private boolean ended;
  /** The canceller is flushed: only the mixed bytes it never took remain. */
  private boolean flushed;
  /** Bytes of the input buffers in use; the native side updates them. */
  int mixedInputBufferWritePos;
  int referenceInputBufferWritePos;
  /** Whether the delay between the two signals is known. */
  boolean latched;
  /** Reference stream index minus mixed stream index of matching samples. */
  int alignmentIndex;
  long nativeEchoCanceller;

  /**
   * A canceller of {@code config} (an EchoCancellerConfig blob) at {@code
   * sampleRate} Hz, 8000 to 48000. A configuration it cannot run, such as a rate
   * outside that range or aligner windows of more than 64 signal steps, throws
   * IllegalArgumentException "Invalid echo canceller config: ...".
   */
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

  private static int fill(InputStream source, byte[] buffer, int pos) throws IOException {
    int n = source.read(buffer, pos, (buffer.length - pos) & ~1);
    return n < 0 ? -1 : pos + n;
  }

  /**
   * One step: feeds what the sources give to the canceller; once the mixed
   * source has ended and the canceller takes nothing more, flushes it and then
   * hands out the mixed bytes it never took, unprocessed, so that no captured
   * sample is lost. False at the very end.
   */
  @Override
  protected boolean refill() throws IOException {
    outputStart = 0;
    outputEnd = 0;
    if (flushed) {
      int left = mixedInputBufferWritePos & ~1;
      System.arraycopy(mixedInputBuffer, 0, outputBuffer, 0, left);
      mixedInputBufferWritePos = 0;
      outputEnd = left;
      return left > 0;
    }
    if (ended) {
      int n = nativeFlush(nativeEchoCanceller, outputBuffer, 0, outputBuffer.length);
      outputEnd = n;
      if (n == 0) {
        flushed = true;
      }
      return true;
    }
    int mixed = mixedEnded ? mixedInputBufferWritePos : fill(mixedSource, mixedInputBuffer,
        mixedInputBufferWritePos);
    if (mixed < 0) {
      mixedEnded = true;
      mixed = mixedInputBufferWritePos;
    }
    int reference = referenceEnded ? referenceInputBufferWritePos : fill(referenceSource,
        referenceInputBuffer, referenceInputBufferWritePos);
    if (reference < 0) {
      referenceEnded = true;
      reference = referenceInputBufferWritePos;
    }
    if (referenceEnded && reference < (mixed & ~1)) {
      // Without playback there is no echo: silence stands in for the reference,
      // so that the captured signal goes on through the canceller.
      java.util.Arrays.fill(referenceInputBuffer, reference, mixed & ~1, (byte) 0);
      reference = mixed & ~1;
    }
    int n = nativeProcess(nativeEchoCanceller, mixedInputBuffer, mixed & ~1,
        referenceInputBuffer, reference & ~1, outputBuffer, 0, outputBuffer.length);
    // A source may give an odd number of bytes: the canceller sees whole
    // samples only, and the odd byte stays behind what it left.
    if ((mixed & 1) != 0) {
      mixedInputBuffer[mixedInputBufferWritePos++] = mixedInputBuffer[mixed - 1];
    }
    if ((reference & 1) != 0) {
      referenceInputBuffer[referenceInputBufferWritePos++] = referenceInputBuffer[reference - 1];
    }
    // Nothing changed: without more mixed input there is nothing left to feed.
    if (n < 0 && mixedEnded) {
      ended = true;
    }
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
