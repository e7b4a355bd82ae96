// The speechfront shared library: its JNI exports come from the speechfront_jni
// component, linked in whole.
