// Replays on Windows: the switches and settings (--record, --replay, ZDRX_DETERMINISTIC,
// ZDRX_REPLAYSPEED, "deterministico", "velocita_replay"), the recording kept in memory frame by
// frame and written whole when it stops or the game ends, from power-on or from a moment (a state
// taken at a frame hook, packed and written on a thread of its own when the recording stops), and
// the playing: a replay from a state loads it at a frame hook, then the recorded events are handed
// to deterministic mode frame by frame, each frame compared with the recording at its frame hook,
// the first difference told and the game left to run on live from there.
#include "replay/replay_win32.h"
#include "base/crc32.h"
#include "base/config.h"
#include "base/log_win32.h"
#include "base/paths.h"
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
// writes it out, both under s_lock. A recording from a moment keeps its header and start state
// apart (s_rec holds its frames alone) and its file's name in s_moment_path.
std::mutex s_lock;
std::vector<uint8_t> s_rec;
uint32_t s_rec_frames;
int s_written;
std::atomic<int> s_recording{0}; // the game's thread sets it, any thread reads it
ReplayInfo s_moment;             // start state: s_moment_raw, packed when written
std::vector<uint8_t> s_moment_raw;
uint32_t s_moment_frame;
char s_moment_path[MAX_PATH];
int s_from_moment;
HANDLE s_writer; // the thread writing the last recording from a moment, or none
char s_game_args[REPLAY_ARGS_MAX + 1];
uint32_t s_build;

// Requests from any thread, taken at the next frame point.
std::atomic<int> s_want_record{0}, s_want_play{0};
// A recording ends before the frame in which the game was held (the options menu open): a held
// frame's course depends on when the hold came, so it and the frames after it are left out; the
// recording stops when asked to, or at the first frame point with the game let go. Game thread.
uint32_t s_holds_seen;
int s_held_frame;
std::mutex s_req_lock;
char s_req_path[MAX_PATH];
ReplayStateFns s_states;
int s_start_pending; // --replay of a replay from a state: its start loaded at the first frame point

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
    if (s_recording && (s_held_frame || machine_holds() != s_holds_seen))
        s_held_frame = 1; // held in this frame or before: not recorded, the recording ends
    else if (s_recording)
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

// ZDRX_REPLAYSPEED, or else "velocita_replay" of zndrx.ini (0 normal, 1 fast, 2 frame by frame).
Speed speed_chosen(void) {
    const char *s = switch_text(Sw::REPLAYSPEED);
    if (!s || !*s) return (Speed)cfg_read_key("velocita_replay");
    if (strcmp(s, "normal") == 0) return Speed::normal;
    if (strcmp(s, "fast") == 0) return Speed::fast;
    if (strcmp(s, "step") == 0) return Speed::step;
    lg("ZDRX_REPLAYSPEED: \"%s\" is not normal, fast or step", s);
    return Speed::normal;
}

// Reads and checks the replay at path against this build into s_file; 1 with *info, the first
// frame in s_cur and s_at past it, the refusal told otherwise.
int read_replay(const char *path, uint32_t build_crc, ReplayInfo *info) {
    size_t n = 0;
    uint8_t *f = fs_exists(path) ? fs_read_all(path, (size_t)1 << 30, &n) : NULL;
    if (!f) {
        lg("replay: %s cannot be read", path);
        return 0;
    }
    s_file.assign(f, f + n);
    free(f);
    ReplayError e = replay_open(s_file.data(), s_file.size(), build_crc, info, &s_at);
    if (e != ReplayError::ok) {
        lg("replay: %s refused: %s", path, why_refused(e));
        return 0;
    }
    if (!info->frames || !replay_next(s_file.data(), s_file.size(), &s_at, &s_cur)) {
        lg("replay: %s holds no frames", path);
        return 0;
    }
    if (path != s_replay_path) snprintf(s_replay_path, sizeof s_replay_path, "%s", path);
    s_total = info->frames;
    s_tail = info->tail, s_tail_n = info->tail_n;
    s_played = 0;
    return 1;
}

// The replay read into s_file is played from here on: its events handed to deterministic mode.
void play_from_here(DetMode mode, DetStart *start) {
    s_speed = speed_chosen();
    frame_set_unpaced(s_speed == Speed::fast);
    det_set_frame_fn(on_frame);
    det_start(mode, start);
    det_replay_events(s_cur.events, s_cur.n, 0);
    s_playing.store(1);
}

// A replay from a state, once its start state fits this run: the mode set before the state's
// memory goes in (the state's deterministic section then sets the clocks).
void going_in(void) {
    DetStart start = {};
    play_from_here(DetMode::replay, &start);
    lg("replay: playing %s from a state (%u frames)", s_replay_path, s_total);
}

// Loads the start state of the replay in s_file at this frame point; returns only when it is
// refused (told), the game running on as it was.
void load_start(void) {
    ReplayInfo info;
    size_t at;
    replay_open(s_file.data(), s_file.size(), s_build, &info, &at); // checked when read
    if (!s_states.load) return;
    s_states.load(info.state, info.state_n, going_in);
    lg("replay: %s not played: its start state cannot be loaded into this run", s_replay_path);
}

void start_replay(uint32_t build_crc, char *game_args, size_t size) {
    ReplayInfo info;
    if (!read_replay(s_replay_path, build_crc, &info)) return;
    snprintf(game_args, size, "%s", info.args);
    if (info.start == ReplayStart::state) {
        lg("replay: %s starts from a state: loaded at the game's first frame (%u frames, recorded by "
           "loader %s; the game's words \"%s\")",
           s_replay_path, info.frames, info.loader, info.args);
        s_start_pending = 1;
        return;
    }
    lg("replay: playing %s (%u frames, recorded by loader %s; the game's words \"%s\")", s_replay_path,
       info.frames, info.loader, info.args);
    DetStart start = {info.clock_ms, info.clock_ft, info.clock_qpc, info.clock_qpf};
    play_from_here(DetMode::replay, &start);
}

ReplayInfo info_now(ReplayStart start) {
    ReplayInfo info = {};
    info.format = REPLAY_FORMAT;
    snprintf(info.loader, sizeof info.loader, "%s", zndrx_version());
    info.build_crc = s_build;
    info.start = start;
    info.time = (int64_t)time(NULL);
    snprintf(info.args, sizeof info.args, "%s", s_game_args);
    return info;
}

void start_recording(void) {
    ReplayInfo info = info_now(ReplayStart::power_on);
    DetStart start;
    det_set_frame_fn(on_frame);
    det_start(DetMode::record, &start);
    info.clock_ms = start.ms;
    info.clock_ft = start.filetime;
    info.clock_qpc = start.qpc;
    info.clock_qpf = start.qpf;
    replay_begin(&s_rec, &info);
    s_holds_seen = machine_holds();
    s_recording.store(1);
    lg("replay: recording into %s from power-on (deterministic mode)", s_record_path);
}

// ---------------------------------------------------------------- from a moment

// replays\<local date and time>.zrp under the loader's folder, a name valid on Windows (no
// colons); " 2", " 3", ... when a file of that second is there already.
void moment_path(char *out, size_t size) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char stem[MAX_PATH];
    snprintf(stem, sizeof stem, "%s\\replays\\%04u-%02u-%02u %02u.%02u.%02u", g_base_dir, t.wYear, t.wMonth,
             t.wDay, t.wHour, t.wMinute, t.wSecond);
    snprintf(out, size, "%s.zrp", stem);
    for (int k = 2; fs_exists(out) && k < 100; k++) snprintf(out, size, "%s %d.zrp", stem, k);
}

// The file of a recording from a moment: the header with the packed start state, the frames.
int moment_file(const std::vector<uint8_t> &raw, uint32_t frame, ReplayInfo info,
                const std::vector<uint8_t> &frames, uint32_t nframes, const uint8_t *tail, size_t tail_n,
                std::vector<uint8_t> *file) {
    std::vector<uint8_t> state, head;
    if (!s_states.pack || !s_states.pack(raw, frame, &state)) return 0;
    info.state = state.data(), info.state_n = state.size();
    replay_begin(&head, &info);
    head.insert(head.end(), frames.begin(), frames.end());
    *file = replay_file(head, nframes, tail, tail_n);
    return 1;
}

void write_out(const char *path, uint32_t frames, const std::vector<uint8_t> &file, int made) {
    const FsWriteOpts how = {".part", 1, 1};
    if (made && fs_write_file(path, file.data(), file.size(), &how))
        lg("replay: %u frames recorded into %s (%u bytes)", frames, path, (unsigned)file.size());
    else
        lg("replay: %s could not be written", path);
}

// A stopped recording from a moment, written on a thread of its own.
struct MomentJob {
    std::vector<uint8_t> raw, frames;
    uint32_t frame, nframes;
    ReplayInfo info;
    char path[MAX_PATH];
};

DWORD WINAPI moment_writer(LPVOID p) {
    MomentJob *j = (MomentJob *)p;
    std::vector<uint8_t> file;
    int made = moment_file(j->raw, j->frame, j->info, j->frames, j->nframes, nullptr, 0, &file);
    write_out(j->path, j->nframes, file, made);
    delete j;
    return 0;
}

void wait_writer(void) {
    if (!s_writer) return;
    WaitForSingleObject(s_writer, 30000);
    CloseHandle(s_writer);
    s_writer = NULL;
}

void record_from_here(void) {
    if (s_playing.load()) {
        lg("replay: no recording while a replay plays");
        return;
    }
    wait_writer(); // one recording's file at a time
    det_record_here();
    uint32_t frame;
    if (!s_states.take || !s_states.take(&s_moment_raw, &frame)) {
        det_record_end();
        lg("replay: recording not started: its start state could not be taken");
        return;
    }
    det_set_frame_fn(on_frame);
    std::lock_guard<std::mutex> hold(s_lock);
    s_moment = info_now(ReplayStart::state);
    s_moment_frame = frame;
    moment_path(s_moment_path, sizeof s_moment_path);
    s_rec.clear();
    s_rec_frames = 0;
    s_written = 0;
    s_from_moment = 1;
    s_holds_seen = machine_holds();
    s_recording.store(1);
    lg("replay: recording into %s from frame %u (deterministic mode)", s_moment_path, frame);
}

// Shift+F9 again: a recording from a moment written on its own thread, one from power-on here.
void stop_recording(void) {
    if (s_held_frame)
        lg("replay: recording ends after frame %u, before the game was held (the options menu): a replay "
           "cannot "
           "repeat a hold",
           s_rec_frames);
    s_held_frame = 0;
    det_record_end();
    std::unique_lock<std::mutex> hold(s_lock);
    s_recording.store(0);
    s_written = 1;
    if (!s_from_moment) {
        std::vector<uint8_t> file = replay_file(s_rec, s_rec_frames, nullptr, 0);
        hold.unlock();
        write_out(s_record_path, s_rec_frames, file, 1);
        return;
    }
    MomentJob *j = new MomentJob;
    j->raw.swap(s_moment_raw);
    j->frames.swap(s_rec);
    j->frame = s_moment_frame;
    j->nframes = s_rec_frames;
    j->info = s_moment;
    snprintf(j->path, sizeof j->path, "%s", s_moment_path);
    s_from_moment = 0;
    s_writer = CreateThread(NULL, 0, moment_writer, j, 0, NULL);
    if (!s_writer) moment_writer(j);
}

void play_here(const char *path) {
    if (s_recording.load()) {
        lg("replay: %s not played: a recording is running (Shift+F9 stops it)", path);
        return;
    }
    if (s_playing.load()) { // the new one takes its place; until it goes in, the game runs live
        stop_playing();
        det_go_live();
    }
    ReplayInfo info;
    if (!read_replay(path, s_build, &info)) return;
    if (info.start == ReplayStart::power_on) {
        lg("replay: %s starts from power-on: it plays only from the start (zndrx.exe --replay FILE)", path);
        return;
    }
    load_start();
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
    s_build = build_crc;
    s_step_evt = CreateEventA(NULL, FALSE, FALSE, NULL);
    if (s_replay_path[0] && s_record_path[0]) lg("replay: --record and --replay together: only the replay");
    const char *d = switch_text(Sw::DETERMINISTIC);
    if (s_replay_path[0]) {
        start_replay(build_crc, game_args, size);
    } else if (s_record_path[0]) {
        snprintf(s_game_args, sizeof s_game_args, "%s", game_args);
        start_recording();
    } else if (d ? strcmp(d, "1") == 0 : cfg_read_key("deterministico") == 1) {
        DetStart start;
        det_start(DetMode::live, &start);
        lg(d ? "deterministic mode (ZDRX_DETERMINISTIC)" : "deterministic mode (deterministico=1)");
    }
    snprintf(s_game_args, sizeof s_game_args, "%s", game_args);
}

void replay_end(void) {
    if (s_playing.load()) lg("replay: the game ended at frame %u of %u", s_played, s_total);
    wait_writer();
    std::lock_guard<std::mutex> hold(s_lock);
    if (!s_recording.load() || s_written) return;
    s_written = 1;
    const uint8_t *tail;
    size_t tail_n = det_frame_so_far(&tail); // the game ending itself, on its own thread
    std::vector<uint8_t> file;
    int made = 1;
    if (s_from_moment)
        made = moment_file(s_moment_raw, s_moment_frame, s_moment, s_rec, s_rec_frames, tail, tail_n, &file);
    else
        file = replay_file(s_rec, s_rec_frames, tail, tail_n);
    write_out(s_from_moment ? s_moment_path : s_record_path, s_rec_frames, file, made);
}

void replay_step(void) {
    if (s_step_evt) SetEvent(s_step_evt);
}

void replay_request_record(void) {
    s_want_record.store(1);
}

int replay_recording(void) {
    return s_recording.load();
}

void replay_request_play(const char *path) {
    std::lock_guard<std::mutex> hold(s_req_lock);
    snprintf(s_req_path, sizeof s_req_path, "%s", path);
    s_want_play.store(1);
}

void replay_set_states(const ReplayStateFns *fns) {
    s_states = *fns;
}

void replay_frame_point(void) {
    if (s_start_pending) {
        s_start_pending = 0;
        load_start();
    }
    // Held and let go again without a stop asked for (the menu closed): the recording ends here.
    if (s_held_frame && !s_want_record.load() && !machine_held()) stop_recording();
    if (s_want_record.exchange(0)) {
        if (s_recording.load())
            stop_recording();
        else
            record_from_here();
    }
    if (s_want_play.exchange(0)) {
        char path[MAX_PATH];
        {
            std::lock_guard<std::mutex> hold(s_req_lock);
            snprintf(path, sizeof path, "%s", s_req_path);
        }
        play_here(path);
    }
}
