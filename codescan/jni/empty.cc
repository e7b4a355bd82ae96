// The shared libraries are made of the core archives; this file only names a source.
