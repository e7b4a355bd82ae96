package com.veltra.speech.fendle;

/**
 * Streaming hotword detection over 16-bit little-endian PCM. Every call of
 * {@link #process} returns the same result object with its fields updated.
 */
public class VeltraHotwordRecognizer implements AutoCloseable {
  static {
    System.loadLibrary("speechfront");
  }

  /** The outcome of one {@link #process} call. */
  public static class VeltraHotwordResult {
    public int bytesConsumed;
    public boolean speechDetected;
    public boolean hotwordDetected;
    public HotwordResult[] hotwordResults;
    public SpeakerResult speakerResult;

    /** One hotword of the model's main stage. */
    public static class HotwordResult {
      public boolean hotwordFired;
      public boolean hotwordLowConfidence;
      public float hotwordScore;
      public long hotwordStartTime;
      public long hotwordEndTime;
      public boolean hotwordEndHint;
      public float hotwordPower;
      public float backgroundPower;
      public String phrase;
    }

    /** Speaker verification of a detection. */
    public static class SpeakerResult {
      public int bestSpeaker;
      public boolean speakerDetected;
      public boolean shouldAdapt;
      public boolean authenticated;
      public float[] speakerScores;
      public ConfidenceInterval[] confidenceIntervals;
      public float threshold;
      public float adaptationThreshold;
      public float authenticationThreshold;
    }

    /** Whether the best speaker score lies in [left, right). */
    public static class ConfidenceInterval {
      public int label;
      public boolean fired;
      public float left;
      public float right;
    }
  }

  /** An enrolled speaker model after adaptation. */
  public static class AdaptSpeakerModelResult {
    public byte[] speakerModel;
    public float modelScore;
  }

  private long nativeRecognizer;

  public VeltraHotwordRecognizer(VeltraHotwordData hotwordData) {
    nativeRecognizer = nativeNew(hotwordData);
  }

  public VeltraHotwordRecognizer(VeltraHotwordData hotwordData, byte[][] speakerModelBytes) {
    nativeRecognizer = nativeNew(hotwordData, speakerModelBytes);
  }

  public VeltraHotwordResult process(byte[] audio, int startByte, int lengthBytes) {
    return nativeProcess(nativeRecognizer, audio, startByte, lengthBytes);
  }

  public void setEnrollmentMode(boolean enabled) {
    nativeSetEnrollmentMode(nativeRecognizer, enabled);
  }

  public AdaptSpeakerModelResult adaptSpeakerModel(int speakerIndex) {
    return nativeAdaptSpeakerModel(nativeRecognizer, speakerIndex);
  }

  public byte[] newSpeakerFromProcessedAudio() {
    return nativeNewSpeakerFromProcessedAudio(nativeRecognizer);
  }

  public void reset() {
    nativeReset(nativeRecognizer);
  }

  @Override
  public void close() {
    nativeClose(nativeRecognizer);
    nativeRecognizer = 0;
  }

  static native long nativeNew(VeltraHotwordData hotwordData);

  static native long nativeNew(VeltraHotwordData hotwordData, byte[][] speakerModelBytes);

  static native void nativeClose(long handle);

  static native void nativeSetEnrollmentMode(long handle, boolean enabled);

  static native VeltraHotwordResult nativeProcess(
      long handle, byte[] audioBuffer, int startByte, int lengthBytes);

  static native AdaptSpeakerModelResult nativeAdaptSpeakerModel(long handle, int speakerIndex);

  static native byte[] nativeNewSpeakerFromProcessedAudio(long handle);

  static native void nativeReset(long handle);
}
