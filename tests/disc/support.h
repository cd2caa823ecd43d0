// Helpers of the disc tests: the fixture folder made by make_fixtures.py, fresh scratch folders
// for hand-made descriptors, and small file writers. Paths use the separator of the build
// (under Wine the fixture folder is reached through drive Z:).
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "disc/disc.h"

#ifdef _WIN32
#define SEP "\\"
#else
#define SEP "/"
#endif

// A path inside the fixture folder; rel uses "/", turned into the build's separator.
std::string fx(const std::string &rel);
// A new empty folder for one test case; ends in a separator.
std::string scratch(const std::string &name);
void put(const std::string &path, const std::string &bytes);
void put(const std::string &path, const std::vector<uint8_t> &bytes);
// A sparse file of that size (nothing written).
void put_sparse(const std::string &path, uint64_t size);
std::vector<uint8_t> slurp(const std::string &path);
// A raw 2,352-byte sector: sync pattern (unless !sync), header with the mode byte, user data
// filled with `fill` from data_at on (16 for Mode 1, 24 for Mode 2), the rest zero.
std::vector<uint8_t> raw_sector(int mode, uint8_t fill, bool sync = true);
// n raw sectors of the mode, sector i filled with first_fill + i.
std::vector<uint8_t> raw_sectors(int mode, int n, uint8_t first_fill = 0);
// The table as one line per track, for readable comparisons:
// "number audio kind offset sector_size data_offset length big_endian name", name after the folder.
std::string table(const DiscImage &img);
std::string base_name(const std::string &path);
