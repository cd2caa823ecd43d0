// The audio tests' log: every line lg wrote, and how often a text appears in it.
#pragma once
#include <string>

extern std::string g_test_log;
int log_count(const std::string &needle);
