// Built only to produce the tests' shared precompiled header.
int main() { return 0; }
