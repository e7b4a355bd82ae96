// The shared library's own translation unit. Its code comes from the component
// archives linked into it whole (the JNI layer, the coefficients, the schema);
// see CMakeLists.txt.
