// lg for the portable tests: every line goes into one string the test reads back.
#pragma once
#include <string>

extern std::string g_test_log; // lines, each ending in '\n'
