// Save states on Windows: taking a state into memory at a frame hook, loading one there and
// going on in the game from the point it was taken, the slots and their worker thread, and the
// switches that drive them for scripts and tests.
#include "state/state_win32.h"
#include "audio/audio.h"
#include "audio/music.h"
#include "base/clock_win32.h"
#include "base/crc32.h"
#include "base/log_win32.h"
#include "base/paths.h"
#include "base/version.h"
#include "fsys/fsys.h"
#include "game/hooks.h"
#include "machine/guest.h"
#include "machine/machine_win32.h"
#include "state/gamefiles_win32.h"
#include "state/state.h"
#include "video/frame_hooks_win32.h"
#include <atomic>
#include <mutex>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <vector>
#include "base/switches.h"

// The call of the game's entry point (its ESP at the call into *top) and the jump back into a
// loaded state: the stack slice is copied over the stack, then the hook stub's own epilogue
// (popfd, popad, ret) returns into the game with the registers the hook received.
extern "C" void state_enter(void (*entry)(void), uint32_t *top);
extern "C" [[noreturn]] void state_jump(uint32_t lo, const void *slice, uint32_t n);
asm(".text\n"
    ".globl _state_enter\n"
    "_state_enter:\n"
    "    movl 4(%esp), %eax\n"
    "    movl 8(%esp), %edx\n"
    "    movl %esp, (%edx)\n"
    "    call *%eax\n"
    "    ret\n"
    ".globl _state_jump\n"
    "_state_jump:\n"
    "    movl 4(%esp), %edi\n"
    "    movl 8(%esp), %esi\n"
    "    movl 12(%esp), %ecx\n"
    "    movl %edi, %ebx\n"
    "    cld\n"
    "    rep movsb\n"
    "    movl %ebx, %esp\n"
    "    popfl\n"
    "    popal\n"
    "    ret\n");

namespace {

constexpr uint32_t TAG_LAYOUT = state_tag("LAYT"), TAG_IMAGE = state_tag("IMG "),
                   TAG_BLOCK = state_tag("BLK "), TAG_STACK = state_tag("STK "), TAG_CPU = state_tag("CPU "),
                   TAG_MACHINE = state_tag("MACH"), TAG_TIMER = state_tag("TIMR"),
                   TAG_CLOCK = state_tag("CLCK"), TAG_FILES = state_tag("FILE"),
                   TAG_AUDIO = state_tag("AUD "), TAG_VIDEO = state_tag("VID "),
                   TAG_FRAME = state_tag("FRAM"), TAG_MUSIC = state_tag("MUS "), TAG_DET = state_tag("DET ");
// The FM layer (chip, voices, the mixer's filter): a state without it (taken before it was kept)
// still loads, its FM voices released.
constexpr uint32_t TAG_FM = state_tag("FM  ");

// Where the process keeps what the game's memory points at; a state loads only where it is the
// same.
struct Layout {
    uint32_t base, size, thunks, exe, stack_top;
};
// The processor state a hook stub does not save: the x87 control word, MXCSR, the head of the
// thread's exception-handler chain.
struct CpuRegs {
    uint32_t fpu_cw, mxcsr, seh;
};
struct Span {
    uint32_t lo, n;
};

// A growing buffer that is never cleared: a save only copies into it.
struct Buf {
    uint8_t *p = nullptr;
    size_t n = 0, cap = 0;
};

uint8_t *buf_section(Buf *b, uint32_t tag, size_t n) {
    if (b->n + 8 + n > b->cap) {
        size_t cap = (b->n + 8 + n) * 5 / 4 + 65536;
        uint8_t *p = (uint8_t *)realloc(b->p, cap);
        if (!p) return nullptr;
        b->p = p, b->cap = cap;
    }
    uint8_t *h = b->p + b->n;
    memcpy(h, &tag, 4);
    uint32_t len = (uint32_t)n;
    memcpy(h + 4, &len, 4);
    b->n += 8 + n;
    return h + 8;
}
// Makes room for n bytes in b and touches every page of it, so that a save that copies into it
// takes no page faults (run on the worker); 0 when the memory is not there.
int buf_ready(Buf *b, size_t n) {
    if (b->cap < n) {
        uint8_t *p = (uint8_t *)malloc(n);
        if (!p) return 0;
        free(b->p);
        b->p = p, b->n = 0, b->cap = n;
    }
    for (size_t i = 0; i < b->cap; i += 4096) ((volatile uint8_t *)b->p)[i] = 0;
    return 1;
}

int buf_put(Buf *b, uint32_t tag, const void *data, size_t n) {
    uint8_t *d = buf_section(b, tag, n);
    if (d) memcpy(d, data, n);
    return d != nullptr;
}

// ---------------------------------------------------------------- the run

uint32_t s_stack_top; // ESP at the call of the entry point
uint32_t s_build;     // CRC-32 of the running build
uint32_t s_frame;     // the game's frame number: frame points reached, carried by a state
uint32_t s_run_frame; // frame points of this run, never loaded

// The switches, read once at start-up.
struct FrameKey {
    uint32_t frame;
    uint8_t byte;
};
long s_save_at, s_load_at;
int s_save_slot, s_load_slot;
FrameKey s_keys[512];
int s_nkeys;
FILE *s_crc_file;
// A replay's frame function, and the hook's registers while it runs (a state is taken there).
void (*s_frame_fn)(void);
HookRegs *s_here;

// Requests from the keys and the menu (a slot, 0 none); any thread.
std::atomic<int> s_slot{1}; // the slot the keys use
std::atomic<int> s_want_save{0}, s_want_load{0};

// The worker and what it shares with the game's thread, under s_lock.
enum class Job { none, save, load, prepare };
std::mutex s_lock;
HANDLE s_work_evt, s_done_evt;
Job s_job = Job::none;
int s_job_slot;
size_t s_job_want;     // a prepare job: the room the next state needs in s_take
Buf s_take, s_packing; // the game's thread fills s_take; the worker packs s_packing
StateInfo s_job_info;
std::vector<uint8_t> s_ready; // a checked state waiting for the next frame point
int s_ready_slot;             // its slot, 0 none
char s_msg[200];
std::atomic<unsigned> s_said{0}; // lines said so far: the menu waits for the next one

double ms_since(LONGLONG t0) {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)(t.QuadPart - t0) * 1000.0 / (double)(g_qpf ? g_qpf : 1);
}

LONGLONG host_now(void) {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

// One line into the log and the menu's message line.
void say(const char *fmt, ...) __attribute__((format(gnu_printf, 1, 2)));
void say(const char *fmt, ...) {
    char line[200];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    lg("%s", line);
    std::lock_guard<std::mutex> hold(s_lock);
    snprintf(s_msg, sizeof s_msg, "%s", line + 7); // without "state: "
    s_said.fetch_add(1);
}

void slot_path(int slot, char *out, size_t n) {
    snprintf(out, n, "%s\\saves\\slot%d.state", g_base_dir, slot);
}

Layout layout_now(void) {
    return {(uint32_t)(uintptr_t)g_base, g_size, (uint32_t)(uintptr_t)thunk_page(),
            (uint32_t)(uintptr_t)GetModuleHandleA(NULL), s_stack_top};
}

// Is every page of [a, a + n) committed and writable?
int committed(uint32_t a, uint32_t n) {
    for (uint32_t p = a & ~4095u; p < a + n;) {
        MEMORY_BASIC_INFORMATION mi;
        if (!VirtualQuery((void *)(uintptr_t)p, &mi, sizeof mi) || mi.State != MEM_COMMIT ||
            !(mi.Protect & (PAGE_READWRITE | PAGE_EXECUTE_READWRITE)))
            return 0;
        p = (uint32_t)(uintptr_t)mi.BaseAddress + (uint32_t)mi.RegionSize;
    }
    return 1;
}

uint32_t seh_head(void) {
    uint32_t v;
    asm volatile("movl %%fs:0, %0" : "=r"(v));
    return v;
}

CpuRegs cpu_now(void) {
    CpuRegs c = {};
    uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    asm volatile("stmxcsr %0" : "=m"(c.mxcsr));
    c.fpu_cw = cw;
    c.seh = seh_head();
    return c;
}

void cpu_set(const CpuRegs *c) {
    uint16_t cw = (uint16_t)c->fpu_cw;
    uint32_t mx = c->mxcsr, seh = c->seh;
    asm volatile("fldcw %0" ::"m"(cw));
    asm volatile("ldmxcsr %0" ::"m"(mx));
    asm volatile("movl %0, %%fs:0" ::"r"(seh));
}

// ---------------------------------------------------------------- taking a state

struct MachineInstant {
    MachineState m;
    TimerSchedule t;
    GameClockState c;
    DetState d; // mode off: taken outside deterministic mode
};

void machine_instant_save(void *ctx) {
    MachineInstant *mi = (MachineInstant *)ctx;
    machine_save(&mi->m);
    timer_save(&mi->t);
    game_clock_save(&mi->c);
    det_save(&mi->d);
}

void machine_instant_load(void *ctx) {
    const MachineInstant *mi = (const MachineInstant *)ctx;
    machine_load(&mi->m);
    timer_load(&mi->t);
    game_clock_load(&mi->c);
    det_load(&mi->d);
}

// The game's memory: the image, every committed block, the stack slice from the hook's
// registers up to the entry point's call.
int take_memory(Buf *b, HookRegs *r) {
    uint8_t *img = buf_section(b, TAG_IMAGE, g_size);
    if (!img) return 0;
    machine_peek(GAME_BASE, img, g_size);
    for (int i = 0; i < guest_block_count(); i++) {
        GuestBlock g = guest_block(i);
        if (!committed(g.addr, g.size)) continue;
        uint8_t *d = buf_section(b, TAG_BLOCK, 8 + (size_t)g.size);
        if (!d) return 0;
        memcpy(d, &g, 8);
        memcpy(d + 8, (const void *)(uintptr_t)g.addr, g.size);
    }
    Span s = {(uint32_t)(uintptr_t)r, s_stack_top - (uint32_t)(uintptr_t)r};
    uint8_t *d = buf_section(b, TAG_STACK, 8 + (size_t)s.n);
    if (!d) return 0;
    memcpy(d, &s, 8);
    memcpy(d + 8, r, s.n);
    return 1;
}

// Everything into b; returns the sound block it was taken at, through *block.
int take(Buf *b, HookRegs *r, uint64_t *block) {
    b->n = 0;
    uint8_t *thumb = buf_section(b, STATE_TAG_THUMB, STATE_THUMB_BYTES); // first: the menu reads it alone
    if (thumb) state_thumb(g_vga, machine_pal(), thumb);
    Layout l = layout_now();
    CpuRegs c = cpu_now();
    MachineInstant mi;
    timer_locked(machine_instant_save, &mi);
    static GameFileRec files[GAME_FILES_MAX];
    int nfiles = gamefiles_save(files);
    AudioState a;
    static MusicState song;
    static FmState fm;
    *block = audio_save(&a, &song, &fm);
    static FrameHookState v;
    frame_hooks_save(&v);
    return thumb && buf_put(b, TAG_LAYOUT, &l, sizeof l) && take_memory(b, r) &&
           buf_put(b, TAG_CPU, &c, sizeof c) && buf_put(b, TAG_MACHINE, &mi.m, sizeof mi.m) &&
           buf_put(b, TAG_TIMER, &mi.t, sizeof mi.t) && buf_put(b, TAG_CLOCK, &mi.c, sizeof mi.c) &&
           buf_put(b, TAG_FILES, files, nfiles * sizeof *files) && buf_put(b, TAG_AUDIO, &a, sizeof a) &&
           buf_put(b, TAG_VIDEO, &v, sizeof v) && buf_put(b, TAG_MUSIC, &song, sizeof song) &&
           buf_put(b, TAG_FRAME, &s_frame, sizeof s_frame) && buf_put(b, TAG_DET, &mi.d, sizeof mi.d) &&
           buf_put(b, TAG_FM, &fm, sizeof fm);
}

void save_now(HookRegs *r, int slot) {
    std::unique_lock<std::mutex> hold(s_lock);
    while (s_job == Job::prepare) { // a few milliseconds, once in a while
        hold.unlock();
        WaitForSingleObject(s_done_evt, 100);
        hold.lock();
    }
    if (s_job != Job::none) {
        hold.unlock();
        say("state: slot %d not saved: the last state is still being written", slot);
        return;
    }
    hold.unlock();
    LONGLONG t0 = host_now();
    uint64_t block = 0;
    game_clock_stop(); // the copy takes no time of the game's: nothing falls due meanwhile
    int ok = take(&s_take, r, &block);
    game_clock_thaw();
    double ms = ms_since(t0);
    if (!ok) {
        say("state: slot %d not saved: out of memory", slot);
        return;
    }
    hold.lock();
    Buf t = s_take;
    s_take = s_packing, s_packing = t;
    s_job_info = {};
    s_job_info.format = STATE_FORMAT;
    snprintf(s_job_info.loader, sizeof s_job_info.loader, "%s", zndrx_version());
    s_job_info.build_crc = s_build;
    s_job_info.frame = s_frame;
    s_job_info.time = (int64_t)time(NULL);
    s_job = Job::save;
    s_job_slot = slot;
    hold.unlock();
    lg("state: slot %d taken at frame %u (%u KB, %.2f ms on the game thread, sound block %llu)", slot,
       s_frame, (unsigned)(s_packing.n / 1024), ms, (unsigned long long)block);
    SetEvent(s_work_evt);
}

// ---------------------------------------------------------------- loading a state

struct Loaded {
    const Layout *layout;
    const CpuRegs *cpu;
    const MachineState *machine;
    const TimerSchedule *timer;
    const GameClockState *clock;
    const GameFileRec *files;
    int nfiles;
    const AudioState *audio;
    const FrameHookState *video;
    const MusicState *music;
    const FmState *fm; // none in an older state
    const uint32_t *frame;
    const DetState *det; // none in a state taken before deterministic mode was kept
    const uint8_t *image;
    const uint8_t *stack;
    size_t image_n, stack_n;
};

// Finds every section; 0 when one is missing or of another size.
int parse(const std::vector<uint8_t> &raw, Loaded *l) {
    *l = {};
    size_t at = 0, n;
    uint32_t tag;
    const uint8_t *d;
    while (state_next(raw.data(), raw.size(), &at, &tag, &d, &n)) {
        auto is = [&](uint32_t t, size_t size) { return tag == t && n == size; };
        if (is(TAG_LAYOUT, sizeof(Layout))) l->layout = (const Layout *)d;
        if (is(TAG_CPU, sizeof(CpuRegs))) l->cpu = (const CpuRegs *)d;
        if (is(TAG_MACHINE, sizeof(MachineState))) l->machine = (const MachineState *)d;
        if (is(TAG_TIMER, sizeof(TimerSchedule))) l->timer = (const TimerSchedule *)d;
        if (is(TAG_CLOCK, sizeof(GameClockState))) l->clock = (const GameClockState *)d;
        if (is(TAG_AUDIO, sizeof(AudioState))) l->audio = (const AudioState *)d;
        if (is(TAG_VIDEO, sizeof(FrameHookState))) l->video = (const FrameHookState *)d;
        if (is(TAG_MUSIC, sizeof(MusicState))) l->music = (const MusicState *)d;
        if (is(TAG_FM, sizeof(FmState))) l->fm = (const FmState *)d;
        if (is(TAG_FRAME, 4)) l->frame = (const uint32_t *)d;
        if (is(TAG_DET, sizeof(DetState))) l->det = (const DetState *)d;
        if (tag == TAG_FILES && n % sizeof(GameFileRec) == 0 && n / sizeof(GameFileRec) <= GAME_FILES_MAX)
            l->files = (const GameFileRec *)d, l->nfiles = (int)(n / sizeof(GameFileRec));
        if (tag == TAG_IMAGE) l->image = d, l->image_n = n;
        if (tag == TAG_STACK && n >= 8 + 40) l->stack = d, l->stack_n = n;
        if (tag == TAG_BLOCK && n < 8) return 0;
    }
    return at == raw.size() && l->layout && l->cpu && l->machine && l->timer && l->clock && l->audio &&
           l->video && l->music && l->frame && l->image && l->stack && (l->files || l->nfiles == 0);
}

// Is the block recorded in this run, at that address with that size, and committed?
int block_here(const GuestBlock *g) {
    for (int i = 0; i < guest_block_count(); i++) {
        GuestBlock h = guest_block(i);
        if (h.addr == g->addr && h.size == g->size) return committed(g->addr, g->size);
    }
    return 0;
}

// Why the state cannot go into this run's memory, or NULL.
const char *misfit(const std::vector<uint8_t> &raw, const Loaded *l) {
    Layout now = layout_now();
    if (memcmp(l->layout, &now, sizeof now) != 0 || l->image_n != g_size)
        return "taken with another memory layout";
    Span s;
    memcpy(&s, l->stack, 8);
    uint32_t here = (uint32_t)(uintptr_t)__builtin_frame_address(0);
    if (s.n != l->stack_n - 8 || s.lo <= here || s.lo + s.n != s_stack_top) return "taken with another stack";
    size_t at = 0, n;
    uint32_t tag;
    const uint8_t *d;
    while (state_next(raw.data(), raw.size(), &at, &tag, &d, &n)) {
        GuestBlock g;
        if (tag != TAG_BLOCK) continue;
        memcpy(&g, d, 8);
        if (n != 8 + (size_t)g.size || !block_here(&g)) return "taken with another memory layout";
    }
    return NULL;
}

void put_memory(const std::vector<uint8_t> &raw, const Loaded *l) {
    memcpy(g_base, l->image, g_size); // the tick page's guard, if armed, is absorbed on the way
    size_t at = 0, n;
    uint32_t tag;
    const uint8_t *d;
    while (state_next(raw.data(), raw.size(), &at, &tag, &d, &n)) {
        GuestBlock g;
        if (tag != TAG_BLOCK) continue;
        memcpy(&g, d, 8);
        memcpy((void *)(uintptr_t)g.addr, d + 8, g.size);
    }
}

// Loads the checked state named name ("slot 1"): refused (0) when it does not fit this run;
// otherwise going_in (if set) runs, the game goes on from the state's point and this does not
// return.
int load_now(const std::vector<uint8_t> &raw, const char *name, void (*going_in)(void)) {
    LONGLONG t0 = host_now();
    Loaded l;
    if (!parse(raw, &l)) {
        say("state: %s refused: the state is damaged", name);
        return 0;
    }
    if (const char *why = misfit(raw, &l)) {
        say("state: %s refused: %s", name, why);
        return 0;
    }
    const char *failed = NULL;
    if (!gamefiles_load(l.files, l.nfiles, &failed)) {
        say("state: %s refused: %s cannot be opened again", name, failed);
        return 0;
    }
    if (going_in) going_in();
    put_memory(raw, &l);
    frame_hooks_load(l.video);
    uint64_t block = audio_load(l.audio, l.music, l.fm);
    s_frame = *l.frame;
    MachineInstant mi = {*l.machine, *l.timer, *l.clock, l.det ? *l.det : DetState{}};
    timer_locked(machine_instant_load, &mi);
    // The game clock stands still from here until the timer thread has taken the state's schedule
    // (it thaws the clock then): the game goes on at once and sees no time pass meanwhile.
    cpu_set(l.cpu);
    say("state: %s loaded, frame %u (%.2f ms on the game thread, sound block %llu)", name, s_frame,
        ms_since(t0), (unsigned long long)block);
    if (s_crc_file) fprintf(s_crc_file, "load %u\n", s_frame), fflush(s_crc_file);
    Span s;
    memcpy(&s, l.stack, 8);
    state_jump(s.lo, l.stack + 8, s.n);
}

// ---------------------------------------------------------------- the worker

// Reads and checks a slot's file against this build; the refusal is told.
int read_slot(int slot, std::vector<uint8_t> *raw) {
    char path[300];
    slot_path(slot, path, sizeof path);
    size_t n = 0;
    uint8_t *f = fs_exists(path) ? fs_read_all(path, (size_t)1 << 30, &n) : NULL;
    StateInfo info;
    StateError e = f ? state_unpack(f, n, s_build, zndrx_version(), &info, raw) : StateError::missing;
    free(f);
    switch (e) {
    case StateError::ok:
        return 1;
    case StateError::missing:
        say("state: slot %d is empty", slot);
        break;
    case StateError::short_file:
        say("state: slot %d refused: the file is cut short", slot);
        break;
    case StateError::not_a_state:
        say("state: slot %d refused: not a state file", slot);
        break;
    case StateError::format:
        say("state: slot %d refused: another format version (%u, this loader reads %u)", slot, info.format,
            STATE_FORMAT);
        break;
    case StateError::build:
        say("state: slot %d refused: taken from another build of the game (CRC32 %08x)", slot,
            info.build_crc);
        break;
    case StateError::loader:
        say("state: slot %d refused: taken by another version of the loader (%s, this is %s)", slot,
            info.loader, zndrx_version());
        break;
    case StateError::damaged:
        say("state: slot %d refused: the file is damaged", slot);
        break;
    }
    return 0;
}

void write_slot(int slot, const Buf *raw, const StateInfo *info) {
    LONGLONG t0 = host_now();
    std::vector<uint8_t> file;
    char path[300];
    slot_path(slot, path, sizeof path);
    // A slot holds its old state or the whole new one: written under a temporary name, forced to
    // the disk, then renamed over it.
    const FsWriteOpts how = {".part", 1, 1};
    if (!state_pack(info, raw->p, raw->n, &file) || !fs_write_file(path, file.data(), file.size(), &how)) {
        say("state: slot %d could not be written (%s)", slot, path);
        return;
    }
    say("state: slot %d saved, frame %u (%u bytes on disk, %.1f ms on the worker)", slot, info->frame,
        (unsigned)file.size(), ms_since(t0));
}

DWORD WINAPI worker(LPVOID) {
    thread_name(L"zndrx states");
    for (;;) {
        WaitForSingleObject(s_work_evt, INFINITE);
        std::unique_lock<std::mutex> hold(s_lock);
        Job job = s_job;
        int slot = s_job_slot;
        StateInfo info = s_job_info;
        hold.unlock();
        if (job == Job::save) write_slot(slot, &s_packing, &info);
        if (job == Job::prepare && !buf_ready(&s_take, s_job_want))
            lg("state: no memory kept for the next state (%u KB)", (unsigned)(s_job_want / 1024));
        std::vector<uint8_t> raw;
        int ok = job == Job::load && read_slot(slot, &raw);
        hold.lock();
        if (ok) s_ready.swap(raw), s_ready_slot = slot;
        s_job = Job::none;
        hold.unlock();
        SetEvent(s_done_evt);
    }
    return 0;
}

// Hands a load of slot to the worker, which reads and checks the file (the switch's load only at
// its frame: a read at start-up would take memory the game looks for there); 0 while it is busy.
int start_read(int slot) {
    std::lock_guard<std::mutex> hold(s_lock);
    if (s_job != Job::none) return 0;
    ResetEvent(s_done_evt);
    s_job = Job::load;
    s_job_slot = slot;
    SetEvent(s_work_evt);
    return 1;
}

// ---------------------------------------------------------------- the frame point

// The room a state of the game as it stands now needs: the image, the committed blocks, the stack
// slice and the small sections, with a margin for what the game allocates next.
size_t state_bytes_now(void) {
    size_t n = (size_t)g_size + (2u << 20);
    for (int i = 0; i < guest_block_count(); i++) {
        GuestBlock g = guest_block(i);
        n += 8 + g.size;
    }
    return n;
}

// Once every 64 frames: when the buffer the next save copies into is smaller than the state
// would be, the worker makes it ready (the game thread then only copies).
void prepare_take(void) {
    if (s_run_frame % 64 != 1) return;
    size_t want = state_bytes_now();
    std::lock_guard<std::mutex> hold(s_lock);
    if (s_job != Job::none || s_take.cap >= want - (1u << 20)) return;
    s_job = Job::prepare;
    s_job_want = want;
    SetEvent(s_work_evt);
}

void feed_keys(void) {
    int fed = 0;
    for (int i = 0; i < s_nkeys; i++)
        if (s_keys[i].frame == s_frame) kq_put(s_keys[i].byte), fed = 1;
    // Delivered here, in the hook, so that they reach the game at the same point of every run.
    if (fed && machine_vif() && !machine_in_irq()) deliver_pending_sync();
}

void crc_line(void) {
    if (!s_crc_file) return;
    uint32_t c = crc32_buf(g_vga, sizeof g_vga);
    c = crc32_update(c, machine_pal(), 768);
    fprintf(s_crc_file, "%u %08x\n", s_frame, c);
    fflush(s_crc_file);
}

// A load whose file the worker has checked: taken at this frame point.
void ready_load(void) {
    std::unique_lock<std::mutex> hold(s_lock);
    if (!s_ready_slot) return;
    int slot = s_ready_slot;
    static std::vector<uint8_t> raw; // the stack slice is copied from it after the jump
    raw.swap(s_ready);
    s_ready_slot = 0;
    hold.unlock();
    char name[16];
    snprintf(name, sizeof name, "slot %d", slot);
    load_now(raw, name, nullptr);
}

void frame_point(HookRegs *r) {
    s_frame++;
    s_run_frame++;
    feed_keys();
    crc_line();
    if (machine_in_irq()) return; // a frame drawn inside an interrupt handler: not a point to stop at
    prepare_take();
    if (s_frame_fn) {
        s_here = r;
        s_frame_fn();
        s_here = nullptr;
    }
    if (s_save_at && (long)s_run_frame == s_save_at) save_now(r, s_save_slot);
    if (int slot = s_want_save.exchange(0)) save_now(r, slot);
    if (s_load_at && (long)s_run_frame == s_load_at && start_read(s_load_slot)) {
        WaitForSingleObject(s_done_evt, 10000); // the switch's load is taken at its own frame
        ready_load();
    }
    if (int slot = s_want_load.exchange(0)) start_read(slot);
    ready_load();
}

// "F:N": a frame of this run and a slot.
int parse_at(const char *s, long *frame, int *slot) {
    char *end;
    if (!s || !*s) return 0;
    *frame = strtol(s, &end, 10);
    if (*end != ':' || *frame <= 0) return 0;
    *slot = (int)strtol(end + 1, &end, 10);
    return *end == 0 && *slot >= 1 && *slot <= STATE_SLOTS;
}

// "f:b,...": key bytes (hexadecimal) put into the keyboard queue at game frame f.
void parse_keys(const char *s) {
    while (s && *s && s_nkeys < (int)(sizeof s_keys / sizeof *s_keys)) {
        char *end;
        unsigned long f = strtoul(s, &end, 10);
        if (*end != ':') break;
        unsigned long b = strtoul(end + 1, &end, 16);
        s_keys[s_nkeys++] = {(uint32_t)f, (uint8_t)b};
        s = *end == ',' ? end + 1 : end;
    }
}

} // namespace

void state_init(uint32_t build_crc) {
    s_build = build_crc;
    s_work_evt = CreateEventA(NULL, FALSE, FALSE, NULL);
    s_done_evt = CreateEventA(NULL, FALSE, FALSE, NULL);
    const char *s = switch_text(Sw::SAVESTATE);
    if (s && !parse_at(s, &s_save_at, &s_save_slot)) lg("ZDRX_SAVESTATE: \"%s\" is not frame:slot (1-4)", s);
    s = switch_text(Sw::LOADSTATE);
    if (s && !parse_at(s, &s_load_at, &s_load_slot)) lg("ZDRX_LOADSTATE: \"%s\" is not frame:slot (1-4)", s);
    parse_keys(switch_text(Sw::FRAMEKEYS));
    if ((s = switch_text(Sw::FRAMECRC)) && *s && !(s_crc_file = fopen(s, "w")))
        lg("ZDRX_FRAMECRC: cannot write %s", s);
    frame_set_point(frame_point);
    CloseHandle(CreateThread(NULL, 0, worker, NULL, 0, NULL));
}

void state_run_game(void (*entry)(void)) {
    state_enter(entry, &s_stack_top);
}

void state_request_save(int slot) {
    if (slot >= 1 && slot <= STATE_SLOTS) s_want_save.store(slot);
}

void state_request_load(int slot) {
    if (slot >= 1 && slot <= STATE_SLOTS) s_want_load.store(slot);
}

int state_slot(void) {
    return s_slot.load();
}

void state_set_slot(int slot) {
    if (slot >= 1 && slot <= STATE_SLOTS) s_slot.store(slot);
}

unsigned state_said(void) {
    return s_said.load();
}

void state_last_message(char *out, int size) {
    std::lock_guard<std::mutex> hold(s_lock);
    snprintf(out, size, "%s", s_msg);
}

// ---------------------------------------------------------------- for replays

void state_set_frame_fn(void (*fn)(void)) {
    s_frame_fn = fn;
}

int state_take_here(std::vector<uint8_t> *raw, uint32_t *frame) {
    static Buf b; // kept for the next recording
    uint64_t block;
    if (!s_here) return 0;
    game_clock_stop();
    int ok = take(&b, s_here, &block);
    game_clock_thaw();
    if (!ok) {
        lg("state: out of memory for a replay's start");
        return 0;
    }
    raw->assign(b.p, b.p + b.n);
    *frame = s_frame;
    return 1;
}

int state_pack_raw(const std::vector<uint8_t> &raw, uint32_t frame, std::vector<uint8_t> *file) {
    StateInfo info = {};
    info.format = STATE_FORMAT;
    snprintf(info.loader, sizeof info.loader, "%s", zndrx_version());
    info.build_crc = s_build;
    info.frame = frame;
    info.time = (int64_t)time(NULL);
    return state_pack(&info, raw.data(), raw.size(), file);
}

int state_load_here(const uint8_t *file, size_t n, void (*going_in)(void)) {
    static std::vector<uint8_t> raw; // the stack slice is copied from it after the jump
    StateInfo info;
    if (!s_here) return 0;
    StateError e = state_unpack(file, n, s_build, zndrx_version(), &info, &raw);
    if (e == StateError::loader)
        lg("state: the replay's start refused: taken by another version of the loader (%s, this is %s)",
           info.loader, zndrx_version());
    else if (e != StateError::ok)
        lg("state: the replay's start refused: the state in it is damaged");
    return e == StateError::ok && load_now(raw, "the replay's start", going_in);
}
