package com.veltra.speech.fendle;

/**
 * A loaded hotword data file. Recognizers made from it read its model, so it must
 * stay open until every one of them is closed.
 */
public class VeltraHotwordData implements AutoCloseable {
  static {
    System.loadLibrary("speechfront");
  }

  /** The address of the native record; the recognizer reads it through JNI. */
  private long nativeHotwordData;

  public VeltraHotwordData(
      byte[] hotwordDataBytes, int sampleRate, int numChannels, int channelToUse,
      boolean dropCoarseStage) {
    nativeHotwordData =
        nativeNew(hotwordDataBytes, sampleRate, numChannels, channelToUse, dropCoarseStage);
  }

  public VeltraHotwordData(byte[] hotwordDataBytes, int sampleRate) {
    this(hotwordDataBytes, sampleRate, 1, 0, false);
  }

  long handle() {
    return nativeHotwordData;
  }

  public String getHotwordModelId() {
    return nativeGetHotwordModelId(nativeHotwordData);
  }

  public boolean isSpeakerVerificationEnabled() {
    return nativeIsSpeakerVerificationEnabled(nativeHotwordData);
  }

  public boolean isSpeakerModelCompatible(byte[] speakerModel) {
    return nativeIsSpeakerModelCompatible(nativeHotwordData, speakerModel);
  }

  public int maxNumImpostorAttemptsForVoiceUnlock() {
    return nativeMaxNumImpostorAttemptsForVoiceUnlock(nativeHotwordData);
  }

  public int idealBufferBytes() {
    return nativeIdealBufferBytes(nativeHotwordData);
  }

  @Override
  public void close() {
    nativeClose(nativeHotwordData);
    nativeHotwordData = 0;
  }

  static native long nativeNew(
      byte[] hotwordDataBytes, int sampleRate, int numChannels, int channelToUse,
      boolean dropCoarseStage);

  static native void nativeClose(long handle);

  static native String nativeGetHotwordModelId(long handle);

  static native boolean nativeIsSpeakerVerificationEnabled(long handle);

  static native boolean nativeIsSpeakerModelCompatible(long handle, byte[] speakerModel);

  static native int nativeMaxNumImpostorAttemptsForVoiceUnlock(long handle);

  static native int nativeIdealBufferBytes(long handle);
}
