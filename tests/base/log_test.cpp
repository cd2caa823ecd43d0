// lg and its sink: a line reaches the sink in force whole and without its newline, however long;
// a sink put in place takes every later line; nullptr gives the lines back to stderr.
#include "base/log.h"
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include <mutex>

namespace {

std::mutex s_lock;
std::vector<std::string> s_got;

void keep(const char *line) {
    std::lock_guard<std::mutex> hold(s_lock);
    s_got.push_back(line);
}

struct Sink {
    Sink() {
        s_got.clear();
        log_set_sink(keep);
    }
    ~Sink() { log_set_sink(nullptr); }
};

} // namespace

TEST(Log, LinesReachTheSinkFormattedWhole) {
    Sink sink;
    lg("game version: %s (%u bytes, CRC-32 %08X)", "1.6", 1234567u, 0xDEADBEEFu);
    lg("%s", "");
    std::string big(5000, 'x');
    lg("long %s end", big.c_str()); // past the short-line buffer
    ASSERT_EQ(s_got.size(), 3u);
    EXPECT_EQ(s_got[0], "game version: 1.6 (1234567 bytes, CRC-32 DEADBEEF)");
    EXPECT_EQ(s_got[1], "");
    EXPECT_EQ(s_got[2], "long " + big + " end");
}

TEST(Log, LinesFromManyThreadsArriveEachWhole) {
    Sink sink;
    std::vector<std::thread> t;
    for (int k = 0; k < 4; k++)
        t.emplace_back([k] {
            for (int i = 0; i < 500; i++) lg("thread %d line %d", k, i);
        });
    for (auto &th : t) th.join();
    ASSERT_EQ(s_got.size(), 2000u);
    int per[4] = {};
    for (const std::string &l : s_got) {
        int k = -1, i = -1;
        ASSERT_EQ(sscanf(l.c_str(), "thread %d line %d", &k, &i), 2) << l;
        ASSERT_TRUE(k >= 0 && k < 4);
        EXPECT_EQ(i, per[k]++) << "thread " << k << " out of order";
    }
}

TEST(Log, NullSinkGivesTheLinesBackToStderr) {
    {
        Sink sink;
        lg("kept");
    }
    testing::internal::CaptureStderr();
    lg("to stderr %d", 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr 7\n");
    EXPECT_EQ(s_got, std::vector<std::string>{"kept"});
}
