// Replays on Windows: the switches (--record, --replay, ZDRX_DETERMINISTIC, ZDRX_REPLAYSPEED),
// the recording kept in memory frame by frame and written whole when the game ends, and the
// playing: the recorded events handed to deterministic mode frame by frame, each frame compared
// with the recording at its frame hook, the first difference told and the game left to run on
// live from there.
#include "replay/replay_win32.h"
#include "base/crc32.h"
#include "base/log_win32.h"
#include "base/switches.h"
#include "base/version.h"
#include "fsys/fsys.h"
#include "machine/machine_win32.h"
#include "replay/replay.h"
#include "video/frame_hooks_win32.h"
#include <atomic>
#include <mutex>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <vector>

namespace {
enum class Speed { normal, fast, step };

// The switches, set by the start-up before any other thread runs.
char s_record_path[MAX_PATH], s_replay_path[MAX_PATH];

// The recording: the game's thread appends a frame at each frame hook, replay_end (any thread)
// writes it out, both under s_lock.
std::mutex s_lock;
std::vector<uint8_t> s_rec;
uint32_t s_rec_frames;
int s_recording, s_written;

// The replay being played: its file, where the next frame begins, the frame now being played.
// The game's thread alone, but for s_playing, which replay_end looks at.
std::vector<uint8_t> s_file;
size_t s_at;
ReplayFrame s_cur;
uint32_t s_played, s_total;
const uint8_t *s_tail; // the events after the last whole frame, in s_file
size_t s_tail_n;
std::atomic<int> s_playing{0};
Speed s_speed = Speed::normal;
HANDLE s_step_evt;

const char *base_name(const char *path) {
    const char *s = strrchr(path, '\\');
    return s ? s + 1 : path;
}

// What differs between the frame the game showed and the recorded one, as words for the log;
// empty when nothing does.
void differences(const DetFrame *f, uint32_t pic, uint32_t pal, char *out, size_t size) {
    int k = 0;
    out[0] = 0;
    auto add = [&](const char *fmt, auto... v) {
        if (k < (int)size) k += snprintf(out + k, size - k, "%s", k ? ", " : "");
        if (k < (int)size) k += snprintf(out + k, size - k, fmt, v...);
    };
    if (pic != s_cur.picture_crc) add("the picture (CRC32 %08x, recorded %08x)", pic, s_cur.picture_crc);
    if (pal != s_cur.palette_crc) add("the palette (CRC32 %08x, recorded %08x)", pal, s_cur.palette_crc);
    if (f->points != s_cur.points) add("the game's course (%u points, recorded %u)", f->points, s_cur.points);
    if (f->missed) add("%u recorded events not reached", f->missed);
}

void stop_playing(void) {
    s_playing.store(0);
    frame_set_unpaced(0);
}

// The frame hook of a replay: the frame compared, then the next one handed to the machine.
void play_frame(const DetFrame *f, uint32_t pic, uint32_t pal) {
    s_played++;
    char why[400];
    differences(f, pic, pal, why, sizeof why);
    if (why[0]) {
        lg("replay: frame %u differs from the recording: %s", s_played, why);
        stop_playing();
        det_go_live(); // the keyboard and the timer reach the game again
        return;
    }
    if (s_played == s_total) {
        lg("replay: %s played to its end, %u frames, each as recorded", base_name(s_replay_path), s_played);
        stop_playing();
        det_replay_events(s_tail, s_tail_n, 1); // then live, once the game has had the rest
        return;
    }
    replay_next(s_file.data(), s_file.size(), &s_at, &s_cur); // there: the file was checked whole
    det_replay_events(s_cur.events, s_cur.n, 0);
    if (s_speed == Speed::step) WaitForSingleObject(s_step_evt, INFINITE);
}

void record_frame(const DetFrame *f, uint32_t pic, uint32_t pal) {
    ReplayFrame fr = {f->points, f->events, f->n, pic, pal};
    std::lock_guard<std::mutex> hold(s_lock);
    if (s_written) return;
    replay_add_frame(&s_rec, &fr);
    s_rec_frames++;
}

void on_frame(const DetFrame *f) {
    uint32_t pic = crc32_buf(g_vga, sizeof g_vga), pal = crc32_buf(machine_pal(), 768);
    if (s_recording)
        record_frame(f, pic, pal);
    else if (s_playing.load())
        play_frame(f, pic, pal);
}

const char *why_refused(ReplayError e) {
    switch (e) {
    case ReplayError::ok:
        return "";
    case ReplayError::short_file:
        return "the file is cut short";
    case ReplayError::not_a_replay:
        return "not a replay file";
    case ReplayError::format:
        return "another format version";
    case ReplayError::build:
        return "recorded with another build of the game";
    case ReplayError::damaged:
        return "the file is damaged";
    }
    return "";
}

Speed speed_switch(void) {
    const char *s = switch_text(Sw::REPLAYSPEED);
    if (!s || !*s || strcmp(s, "normal") == 0) return Speed::normal;
    if (strcmp(s, "fast") == 0) return Speed::fast;
    if (strcmp(s, "step") == 0) return Speed::step;
    lg("ZDRX_REPLAYSPEED: \"%s\" is not normal, fast or step", s);
    return Speed::normal;
}

// Reads and checks the replay; 1 with its start in *start and its words in game_args.
int open_replay(uint32_t build_crc, DetStart *start, char *game_args, size_t size) {
    size_t n = 0;
    uint8_t *f = fs_exists(s_replay_path) ? fs_read_all(s_replay_path, (size_t)1 << 30, &n) : NULL;
    if (!f) {
        lg("replay: %s cannot be read", s_replay_path);
        return 0;
    }
    s_file.assign(f, f + n);
    free(f);
    ReplayInfo info;
    ReplayError e = replay_open(s_file.data(), s_file.size(), build_crc, &info, &s_at);
    if (e != ReplayError::ok) {
        lg("replay: %s refused: %s", s_replay_path, why_refused(e));
        return 0;
    }
    if (!info.frames || !replay_next(s_file.data(), s_file.size(), &s_at, &s_cur)) {
        lg("replay: %s holds no frames", s_replay_path);
        return 0;
    }
    *start = {info.clock_ms, info.clock_ft, info.clock_qpc, info.clock_qpf};
    s_total = info.frames;
    s_tail = info.tail, s_tail_n = info.tail_n;
    snprintf(game_args, size, "%s", info.args);
    lg("replay: playing %s (%u frames, recorded by loader %s; the game's words \"%s\")", s_replay_path,
       info.frames, info.loader, info.args);
    return 1;
}

void start_replay(uint32_t build_crc, char *game_args, size_t size) {
    DetStart start;
    if (!open_replay(build_crc, &start, game_args, size)) return;
    s_speed = speed_switch();
    s_step_evt = CreateEventA(NULL, FALSE, FALSE, NULL);
    if (s_speed == Speed::fast) frame_set_unpaced(1);
    det_set_frame_fn(on_frame);
    det_start(DetMode::replay, &start);
    det_replay_events(s_cur.events, s_cur.n, 0);
    s_playing.store(1);
}

void start_recording(uint32_t build_crc, const char *game_args) {
    ReplayInfo info = {};
    DetStart start;
    det_set_frame_fn(on_frame);
    det_start(DetMode::record, &start);
    info.format = REPLAY_FORMAT;
    snprintf(info.loader, sizeof info.loader, "%s", zndrx_version());
    info.build_crc = build_crc;
    info.start = ReplayStart::power_on;
    info.clock_ms = start.ms;
    info.clock_ft = start.filetime;
    info.clock_qpc = start.qpc;
    info.clock_qpf = start.qpf;
    info.time = (int64_t)time(NULL);
    snprintf(info.args, sizeof info.args, "%s", game_args);
    replay_begin(&s_rec, &info);
    s_recording = 1;
    lg("replay: recording into %s from power-on (deterministic mode)", s_record_path);
}
} // namespace

int replay_arg(const char *opt, const char *file) {
    char *out = _stricmp(opt, "--record") == 0   ? s_record_path
                : _stricmp(opt, "--replay") == 0 ? s_replay_path
                                                 : NULL;
    if (!out) return 0;
    if (!file || !GetFullPathNameA(file, MAX_PATH, out, NULL)) out[0] = 0;
    if (!out[0]) lg("%s: no file named", opt);
    return 1;
}

void replay_init(uint32_t build_crc, char *game_args, size_t size) {
    if (s_replay_path[0] && s_record_path[0]) lg("replay: --record and --replay together: only the replay");
    if (s_replay_path[0]) {
        start_replay(build_crc, game_args, size);
    } else if (s_record_path[0]) {
        start_recording(build_crc, game_args);
    } else if (const char *d = switch_text(Sw::DETERMINISTIC); d && strcmp(d, "1") == 0) {
        DetStart start;
        det_start(DetMode::live, &start);
        lg("deterministic mode (ZDRX_DETERMINISTIC)");
    }
}

void replay_end(void) {
    if (s_playing.load()) lg("replay: the game ended at frame %u of %u", s_played, s_total);
    std::lock_guard<std::mutex> hold(s_lock);
    if (!s_recording || s_written) return;
    s_written = 1;
    const uint8_t *tail;
    size_t tail_n = det_frame_so_far(&tail); // the game ending itself, on its own thread
    std::vector<uint8_t> file = replay_file(s_rec, s_rec_frames, tail, tail_n);
    const FsWriteOpts how = {".part", 1, 1};
    if (fs_write_file(s_record_path, file.data(), file.size(), &how))
        lg("replay: %u frames recorded into %s (%u bytes)", s_rec_frames, s_record_path,
           (unsigned)file.size());
    else
        lg("replay: %s could not be written", s_record_path);
}

void replay_step(void) {
    if (s_step_evt) SetEvent(s_step_evt);
}
