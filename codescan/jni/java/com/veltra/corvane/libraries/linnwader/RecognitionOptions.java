package com.veltra.corvane.libraries.linnwader;

/** The options object the native side reads field by field. */
public class RecognitionOptions {
  public int barcodeFormats;
  public boolean outputUnrecognizedBarcodes;
  public boolean useQrMobilenetV3;
  public boolean enableQrAlignmentGrid;
  public boolean enableUseKeypointAsFinderPattern;
  public int binarizerOptions = 3;
  public OnedRecognitionOptions onedRecognitionOptions = new OnedRecognitionOptions();

  public RecognitionOptions() {}

  public RecognitionOptions(int barcodeFormats) {
    this.barcodeFormats = barcodeFormats;
  }
}
