// ispture/export.h
//
// ISPTURE_EXPORT marks what the shared library exports; everything else of the
// library is compiled with hidden visibility.
#pragma once

#define ISPTURE_EXPORT __attribute__((visibility("default")))
