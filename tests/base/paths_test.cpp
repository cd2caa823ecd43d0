// The loader's folders from the executable's path: its folder and the three folders in it, a
// path without a backslash, and a path too long for the buffers.
#include "base/paths.h"
#include <gtest/gtest.h>
#include <string.h>
#include <string>

TEST(Paths, FoldersFromTheExecutablesPath) {
    paths_set("C:\\Games\\ZNDRX\\zndrx.exe");
    EXPECT_STREQ(g_base_dir, "C:\\Games\\ZNDRX");
    EXPECT_STREQ(g_game_dir, "C:\\Games\\ZNDRX\\game");
    EXPECT_STREQ(g_cd_dir, "C:\\Games\\ZNDRX\\cd");
    EXPECT_STREQ(g_audio_dir, "C:\\Games\\ZNDRX\\audio");
    paths_set("zndrx.exe"); // no folder part: the path stays whole
    EXPECT_STREQ(g_base_dir, "zndrx.exe");
    EXPECT_STREQ(g_game_dir, "zndrx.exe\\game");
}

TEST(Paths, LongPathsAreCutToTheBuffers) {
    std::string exe = "C:\\" + std::string(255, 'x') + "\\zndrx.exe";
    paths_set(exe.c_str());
    // Cut to 259 characters and the 0, then at the last backslash left in it.
    EXPECT_EQ(std::string(g_base_dir), "C:\\" + std::string(255, 'x'));
    EXPECT_EQ(std::string(g_game_dir), std::string(g_base_dir) + "\\"); // "\\game" did not fit
}
