// The shared library's own translation unit. Its code comes from the component
// archives linked into it whole (the JNI layer, the table, the pairs, the sleep
// hook, the payload message); see CMakeLists.txt.
