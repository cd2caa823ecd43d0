// The close state: what a close message and the close timer do at each stage of a close.
#include "shell/close.h"
#include <gtest/gtest.h>

namespace {

void reset(CloseState &c) {
    c.requested = 0;
    c.restart = 0;
    c.saving = 0;
    c.saving_since = 0;
}

TEST(Close, MessagesAtEachStage) {
    CloseState c;
    reset(c);
    EXPECT_EQ(close_on_message(&c, 0), CLOSE_END_NOW); // no game: nothing to save
    EXPECT_EQ(c.requested.load(), 0);
    EXPECT_EQ(close_on_message(&c, 1), CLOSE_START);
    EXPECT_EQ(c.requested.load(), 1);
    EXPECT_EQ(close_on_message(&c, 1), CLOSE_END_NOW); // the game does not answer: asked twice
    ASSERT_EQ(close_begin_save(&c, 1000), 1);
    EXPECT_EQ(close_on_message(&c, 1), CLOSE_KEEP_WAITING); // never cut a save short
    close_end_save(&c);
    EXPECT_EQ(close_on_message(&c, 1), CLOSE_END_NOW);
}

TEST(Close, TimerWaitsForASaveUpToItsLimit) {
    CloseState c;
    reset(c);
    c.requested = 1;
    EXPECT_EQ(close_on_timer(&c, 2000), CLOSE_TIMER_NO_ANSWER);
    ASSERT_EQ(close_begin_save(&c, 0xFFFFF000u), 1); // the millisecond clock wraps meanwhile
    EXPECT_EQ(close_begin_save(&c, 0xFFFFF001u), 0); // a frame hook inside the save routines
    EXPECT_EQ(close_on_timer(&c, 0xFFFFF000u + 1999), CLOSE_TIMER_WAIT);
    EXPECT_EQ(close_on_timer(&c, 0xFFFFF000u + CLOSE_SAVE_MS - 1), CLOSE_TIMER_WAIT);
    EXPECT_EQ(close_on_timer(&c, 0xFFFFF000u + CLOSE_SAVE_MS), CLOSE_TIMER_SAVE_TOO_LONG);
    close_end_save(&c);
    EXPECT_EQ(close_on_timer(&c, 0xFFFFF000u + CLOSE_SAVE_MS + 5), CLOSE_TIMER_SAVED);
}

} // namespace
