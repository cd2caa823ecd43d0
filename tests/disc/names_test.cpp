// File names a descriptor gives: network, namespace and device names refused before anything is
// opened, with a message naming the descriptor line; only regular files opened; names that no
// longer exist where the descriptor says found beside it.
#include <string.h>

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "desc_writers.h"
#include "support.h"
#include "tests/common/logstub.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

static DiscImage g_img;

#ifndef _WIN32
// Every open of a file in the folder while it lives, by name.
struct OpenWatch {
    int fd;
    OpenWatch(const std::string &dir) {
        fd = inotify_init1(IN_NONBLOCK);
        inotify_add_watch(fd, dir.c_str(), IN_OPEN);
    }
    std::vector<std::string> opened() {
        std::vector<std::string> names;
        alignas(inotify_event) char buf[8192];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) {
            for (char *p = buf; p < buf + n;) {
                inotify_event *e = (inotify_event *)p;
                if (e->len) names.push_back(e->name);
                p += sizeof(inotify_event) + e->len;
            }
        }
        return names;
    }
    ~OpenWatch() { close(fd); }
};
#endif

TEST(Names, HostileCueNamesRefusedBeforeAnythingIsOpened) {
    const char *names[] = {
        "\\\\server\\share\\x.bin",
        "//server/share/x.bin",
        "\\\\?\\C:\\x.bin",
        "\\\\.\\pipe\\x",
        "//./PhysicalDrive0",
        "\\??\\C:\\x.bin",
        "CON",
        "com1.bin",
        "sub\\NUL.txt",
        "aux .bin",
        "LPT9",
        "C:CONOUT$",
    };
    for (const char *name : names) {
        SCOPED_TRACE(name);
        std::string d = scratch("names_hostile");
#ifndef _WIN32
        // On the host these names are plain files: they must not be opened either.
        for (const char *f : {"CON", "com1.bin", "aux .bin", "LPT9"}) put(d + f, raw_sectors(1, 2));
#endif
        put(d + "g.cue", std::string("REM written elsewhere\r\nFILE \"") + name +
                             "\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n");
        LogCapture log;
#ifndef _WIN32
        OpenWatch watch(d);
#endif
        EXPECT_EQ(0, disc_open((d + "g.cue").c_str(), &g_img));
        EXPECT_EQ(std::string("cannot open ") + name + " (g.cue, line 2)", g_img.error);
        EXPECT_EQ(0, g_img.count);
        EXPECT_NE(std::string::npos,
                  log.text().find(std::string("disc: g.cue, line 2: ") + name + " refused ("))
            << log.text();
#ifndef _WIN32
        for (const std::string &o : watch.opened()) EXPECT_EQ("g.cue", o);
#endif
    }
}

TEST(Names, HostileAlcoholNameRefused) {
    std::string d = scratch("names_mds");
    put(d + "g.mdf", raw_sectors(1, 4));
    put(d + "g.mds", make_mds({{0xAA, 1, 2352, 0, 0, -1}, {0xA9, 2, 2352, 2, 4704, 0}}, 4,
                              {{"\\\\server\\share\\g.mdf", true}}));
    LogCapture log;
    EXPECT_EQ(0, disc_open((d + "g.mds").c_str(), &g_img));
    EXPECT_EQ("cannot open \\\\server\\share\\g.mdf (g.mds, track 2)", std::string(g_img.error));
    put(d + "g.mds", make_mds({{0xAA, 1, 2352, 0, 0, 0}}, 4, {{"PRN.mdf", false}}));
    EXPECT_EQ(0, disc_open((d + "g.mds").c_str(), &g_img));
    EXPECT_EQ("cannot open PRN.mdf (g.mds, track 1)", std::string(g_img.error));
}

// Names that only look like device names stay.
TEST(Names, OrdinaryNamesThatLookClose) {
    for (const char *name :
         {"CONSOLE.bin", "com10.bin", "LPT.bin", "nul_disc.bin", "COM0.bin", "x\\CONx.bin"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(DISC_NAME_OK, disc_name_refusal(name));
    }
    EXPECT_EQ(DISC_NAME_DEVICE, disc_name_refusal("C:\\games\\con.cue"));
    EXPECT_EQ(DISC_NAME_NETWORK, disc_name_refusal("\\\\srv"));
}

#ifdef _WIN32
// A pipe named by a sheet: the server sees no client, so nothing was opened.
TEST(Names, PipeNameNeverConnects) {
    char pipe[64];
    snprintf(pipe, sizeof pipe, "\\\\.\\pipe\\zndrx-disc-test-%lu", GetCurrentProcessId());
    HANDLE h = CreateNamedPipeA(pipe, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1, 4096,
                                4096, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    OVERLAPPED ov = {};
    ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    BOOL now = ConnectNamedPipe(h, &ov);
    ASSERT_TRUE(!now && GetLastError() == ERROR_IO_PENDING);
    std::string d = scratch("names_pipe");
    put(d + "g.cue", std::string("FILE \"") + pipe + "\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n");
    EXPECT_EQ(0, disc_open((d + "g.cue").c_str(), &g_img));
    EXPECT_EQ(std::string("cannot open ") + pipe + " (g.cue, line 1)", g_img.error);
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(ov.hEvent, 200)) << "a client connected to the pipe";
    CancelIo(h);
    CloseHandle(ov.hEvent);
    CloseHandle(h);
}
#else
// A FIFO beside the sheet, in the place of its image file, of a sibling descriptor or of a plain
// image: refused at once (or read as nothing), never waited on.
TEST(Names, FifoRefusedAtOnce) {
    std::string d = scratch("names_fifo");
    ASSERT_EQ(0, mkfifo((d + "track.bin").c_str(), 0600));
    ASSERT_EQ(0, mkfifo((d + "side.cue").c_str(), 0600));
    ASSERT_EQ(0, mkfifo((d + "pipe.iso").c_str(), 0600));
    put(d + "g.cue", "FILE track.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n");
    put(d + "side.bin", raw_sectors(1, 2));
    auto run = [&](const std::string &path) {
        auto f = std::async(std::launch::async, [&] { return disc_open(path.c_str(), &g_img); });
        if (f.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << path << ": disc_open waited on a FIFO";
            // Writers let every open that waits go on, until the call returns.
            while (f.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
                for (const char *n : {"track.bin", "side.cue", "pipe.iso"}) {
                    int w = open((d + n).c_str(), O_WRONLY | O_NONBLOCK);
                    if (w >= 0) close(w);
                }
        }
        return f.get();
    };
    EXPECT_EQ(0, run(d + "g.cue"));
    EXPECT_EQ("cannot open " + d + "track.bin (g.cue, line 1)", std::string(g_img.error));
    EXPECT_EQ(0, run(d + "side.bin"));
    EXPECT_EQ("cannot open " + d + "side.cue", std::string(g_img.error));
    EXPECT_EQ(1, run(d + "pipe.iso"));
    EXPECT_EQ(0u, g_img.tracks[0].length);
    std::vector<uint8_t> buf(2048);
    EXPECT_EQ(0, disc_read_data(&g_img.tracks[0], 0, 1, buf.data()));
}
#endif

// A sheet moved away from where it was written: its absolute and relative names no longer exist,
// its files lie beside it.
TEST(Names, MovedSheetFindsItsFilesBesideIt) {
    std::string d = scratch("names_moved");
    put(d + "game.bin", raw_sectors(1, 3));
    put(d + "track02.bin", std::vector<uint8_t>(2 * 2352));
#ifdef _WIN32
    const char *abs = "C:\\zndrx-nowhere\\old\\game.bin";
#else
    const char *abs = "/zndrx-nowhere/old/game.bin";
#endif
    put(d + "g.cue", std::string("FILE \"") + abs + "\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n" +
                         "FILE \"old rips\\track02.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n");
    LogCapture log;
    ASSERT_TRUE(disc_open((d + "g.cue").c_str(), &g_img)) << g_img.error;
    EXPECT_EQ("1 data 0 0 2352 16 3 0 game.bin\n2 audio 0 0 2352 16 2 0 track02.bin\n", table(g_img));
    EXPECT_EQ(d + "game.bin", g_img.tracks[0].path);
    EXPECT_EQ(std::string("disc: g.cue, line 1: ") + abs + " not found, using " + d +
                  "game.bin beside the descriptor\n"
                  "disc: g.cue, line 4: old rips\\track02.bin not found, using " +
                  d + "track02.bin beside the descriptor\n",
              log.text());
}
