// Helpers of the patch tests: the log (tests/common/logstub.h), fixture files, and scratch
// loader folders laid out from fixtures (std::filesystem, so the same test runs natively and
// under Wine).
#pragma once
#include <stdint.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/logstub.h"

namespace fs = std::filesystem;

// The fixture folder made by make_fixtures.py, and a file in it.
fs::path fixture(const std::string &rel);
std::string slurp(const fs::path &p);
void spill(const fs::path &p, const std::string &data);
// Copies every file below from into to (folders created as needed).
void copy_tree(const fs::path &from, const fs::path &to);
// A fresh empty folder for one test.
fs::path scratch(const std::string &tag);
// The folder as the code under test spells paths (8-bit text).
std::string native(const fs::path &p);
// Lays out a loader folder whose patches\ holds fixture files (fixture, name below patches),
// scans it as the start-up does and returns the display names of the patches loaded, in table
// order.
std::vector<std::string> scan_layout(const std::string &tag,
                                     const std::vector<std::pair<std::string, std::string>> &files);
// Every file below a folder with its bytes, relative names with "/".
std::vector<std::pair<std::string, std::string>> tree(const fs::path &root);
