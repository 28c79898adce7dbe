#pragma once
// Writes the current picture as a Windows BMP or the OS/2 variant: the
// picture's own header, colour table and rows, padding columns included.

#include <cstdint>
#include <cstdio>

namespace pv {

struct Picture;

inline constexpr const char* kUnableToWrite = "Unable to write to output file!";

// `hFile2` is an open, empty file; it is closed on return. `os2` 1 writes
// 3-byte colour entries. A failed write is shown to the user and reported
// as false, so a script can tell.
bool save2bmp(const Picture& picture, int hFile2, int16_t os2);

// A 32-bit value as two 16-bit words, low word first, each low byte first.
void putdw(uint32_t dw, FILE* stream);

}  // namespace pv
