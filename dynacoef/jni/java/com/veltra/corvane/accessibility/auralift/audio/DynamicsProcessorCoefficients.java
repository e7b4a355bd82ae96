package com.veltra.corvane.accessibility.auralift.audio;

/** Native coefficients of the dynamics processor; each call returns serialized messages. */
public final class DynamicsProcessorCoefficients {
  static {
    System.loadLibrary("dynacoef");
  }

  private DynamicsProcessorCoefficients() {}

  /** Number of compressor bands: always 11. */
  public static native int nativeGetChannelCount();

  /** A serialized auralift.DynamicsProcessorChannelInfo with the eleven computed bands. */
  public static native byte[] nativeGetCoefficients(boolean fullRange, float a, float b);

  /** A serialized auralift.LimiterInfo with the fixed limiter values. */
  public static native byte[] nativeGetLimiterInfo();
}
