// Reading a TrueType (sfnt) file far enough to trust it: the table directory within the file,
// the whole-file checksum that head.checkSumAdjustment sets, and the Windows family name.
// Portable; used on the program's embedded fonts before they are registered.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct SfntInfo {
    char family[128]; // name id 1 of the Windows platform, as UTF-8
    char why[96];     // on failure: what is wrong
};

// 1 when data (n bytes) is a whole TrueType file: sfnt version 1.0 or 'true', every table
// within the file, a head table whose magic is right, the file's 32-bit big-endian word sum
// (zero-padded) equal to 0xB1B0AFBA, and a Windows Unicode family name (US English preferred)
// in out->family. 0 otherwise, with out->why saying why.
int parse_sfnt(const uint8_t *data, size_t n, SfntInfo *out);
