// Deterministic mode on Windows: the points of the game's course where timer and keyboard
// interrupts may reach it, what each point gets (decided by the timer's clock and the keys
// while live or recording, taken from the recording in a replay), the clock the game reads,
// which steps only at its clock reads, and the guard on the tick page, which in this mode stays
// armed so that every read of the tick page by the game's code is a point. Everything here runs
// on the game's thread except the timer's ticks and the keys' inbox, which other threads fill.
#include "machine/machine_private_win32.h"
#include "machine/determ.h"
#include "machine/guest.h"
#include "base/clock_win32.h"
#include <atomic>
#include <mutex>
#include <string.h>

namespace {
constexpr DWORD FLAG_TF = 0x100u;
constexpr int64_t CLOCK_STEP = DET_CLOCK_HZ / 1000; // a clock read sees time move in 1 ms steps

// The mode, set on the game's thread and read by the timer's and the producers' threads.
std::atomic<int> s_mode{(int)DetMode::off};
DWORD s_game_thread;

// Timer interrupts the timer's clock has made due (live, record): the timer thread counts them
// in s_owed_total, stamping each with the game clock in s_stamp first (release), and snapshots the
// count at each retrace in s_snap; the game's thread counts those it gave in s_given. A frame point
// gives what was due by the retrace it waited for, so that the frame a tick reaches does not
// depend on how fast the game drew it; another point gives a tick only once it has waited
// LATE_MS (a busy wait still ends). The key bytes the producers gave since the last point:
// other threads add, the game's thread takes them.
constexpr int STAMPS = 256;
constexpr int64_t LATE_MS = 30;
std::atomic<uint32_t> s_owed_total{0}, s_snap{0};
int64_t s_stamp[STAMPS];
std::atomic<uint32_t> s_given{0}; // the game's thread writes, the timer thread reads (relaxed)
std::mutex s_inbox_lock;
std::vector<uint8_t> s_inbox;

// The game's thread alone from here on.
DetStart s_start;
int64_t s_seen; // the clock the game reads: 100 ns units since the start
// Live and record: the game clock's value when the clock the game reads stood at s_live_seen;
// it follows the game clock from there.
int64_t s_live_ref, s_live_seen;
int s_live_after;           // replay: live once the given events have all been reached
uint32_t s_points;          // points passed in this frame
std::vector<uint8_t> s_out; // this frame's events (live, record)
uint32_t s_out_last;
std::vector<uint8_t> s_in; // this frame's events (replay) and the next one not yet reached
size_t s_in_at;
uint32_t s_in_last;
DetEvent s_next;
int s_has_next;
void (*s_frame_fn)(const DetFrame *f);
DetMode s_record_from; // a recording from a moment: the mode before it

// The guard on the tick page: believed armed (any thread that meets it takes the belief away,
// so atomic), and whether the instruction that met it runs again first (stepped once, then it
// is armed again).
std::atomic<int> s_armed{0};
int s_rearm;

DetMode mode_now(void) {
    return (DetMode)s_mode.load(std::memory_order_relaxed);
}

int on_game_thread(void) {
    return GetCurrentThreadId() == s_game_thread;
}

void guard_arm(void) {
    uint8_t *page = timer_tick_page();
    if (!page) return;
    DWORD old;
    VirtualProtect(page, 4096, PAGE_EXECUTE_READWRITE | PAGE_GUARD, &old);
    s_armed.store(1);
}

void next_event(void) {
    s_has_next = det_next(s_in.data(), s_in.size(), &s_in_at, &s_in_last, &s_next);
}

uint32_t owed_now(void) {
    return s_owed_total.load(std::memory_order_acquire) - s_given;
}

// The ticks a point gives: at a frame point those due by the last retrace, elsewhere all that are
// owed once the oldest has waited LATE_MS of the game clock.
uint32_t ticks_due(int frame) {
    uint32_t owed = owed_now();
    if (!owed) return 0;
    if (frame) {
        uint32_t snap = s_snap.load(std::memory_order_acquire) - s_given;
        return snap <= owed ? snap : 0; // a snapshot behind what was given: nothing more yet
    }
    int64_t q = g_qpf ? g_qpf : 1;
    return (game_clock() - s_stamp[s_given % STAMPS]) * 1000 / q >= LATE_MS ? owed : 0;
}

// Live and record: what the timer's clock made due and the keys that came, into the machine.
void take_live(DetEvent *ev, int frame) {
    int32_t due = (int32_t)ticks_due(frame), room = timer_backlog_max() - irq_pend0();
    ev->ticks = (uint32_t)(due < room ? due : room > 0 ? room : 0);
    s_given += due; // beyond the backlog's room they are dropped, as the normal delivery drops them
    std::lock_guard<std::mutex> hold(s_inbox_lock);
    ev->nkeys = (uint32_t)(s_inbox.size() < (size_t)DET_KEYS_MAX ? s_inbox.size() : DET_KEYS_MAX);
    memcpy(ev->keys, s_inbox.data(), ev->nkeys);
    s_inbox.erase(s_inbox.begin(), s_inbox.begin() + ev->nkeys);
}

// The clock the game reads, live and record: it follows the game clock in whole steps.
void clock_live(DetEvent *ev) {
    int64_t q = g_qpf ? g_qpf : 1;
    int64_t now = s_live_seen + (game_clock() - s_live_ref) * DET_CLOCK_HZ / q;
    if (now - s_seen >= CLOCK_STEP) ev->clock = now - s_seen;
}

void apply(const DetEvent *ev) {
    for (uint32_t i = 0; i < ev->ticks; i++) irq_owe0();
    for (uint32_t i = 0; i < ev->nkeys; i++) kq_feed(ev->keys[i]);
    s_seen += ev->clock;
}

// From a replay to live: the timer's clock and the keys count from now, the clock the game reads
// follows the game clock from where it stands.
void go_live(void) {
    s_given = s_owed_total.load(std::memory_order_acquire);
    {
        std::lock_guard<std::mutex> hold(s_inbox_lock);
        s_inbox.clear();
    }
    s_live_ref = game_clock();
    s_live_seen = s_seen;
    s_live_after = 0;
    s_mode.store((int)DetMode::live);
}

// One point of the game's course; clock: a clock read (only the clock may step there),
// otherwise a point where interrupts may be delivered; frame: the whole-frame hook.
void point(int clock, int frame = 0) {
    DetMode m = mode_now();
    s_points++;
    if (m == DetMode::replay) {
        // An event the game passed without reaching (its course went another way) still comes.
        while (s_has_next && s_next.point <= s_points) {
            apply(&s_next);
            next_event();
            if (!s_has_next && s_live_after) go_live();
        }
        return;
    }
    DetEvent ev;
    ev.point = s_points;
    ev.ticks = ev.nkeys = 0;
    ev.clock = 0;
    if (clock)
        clock_live(&ev);
    else
        take_live(&ev, frame);
    apply(&ev);
    det_put(&s_out, &s_out_last, &ev);
}

// The points left in a replayed frame's events.
uint32_t count_missed(void) {
    uint32_t n = s_has_next;
    size_t at = s_in_at;
    uint32_t last = s_in_last;
    DetEvent ev;
    while (det_next(s_in.data(), s_in.size(), &at, &last, &ev)) n++;
    return n;
}
} // namespace

int det_active(void) {
    return mode_now() != DetMode::off;
}

DetMode det_mode(void) {
    return mode_now();
}

void det_start(DetMode mode, DetStart *start) {
    if (mode == DetMode::off) return;
    if (mode != DetMode::replay) {
        FILETIME ft;
        start->ms = game_clock_ms(); // still the plain clocks: the mode is not on yet
        game_clock_filetime(&ft);
        start->filetime = (uint64_t)ft.dwHighDateTime << 32 | ft.dwLowDateTime;
        start->qpc = game_clock();
        start->qpf = g_qpf;
    }
    s_start = *start;
    s_given = s_owed_total.load(std::memory_order_acquire); // nothing owed from before
    s_snap.store(s_given);
    s_seen = 0;
    s_live_ref = start->qpc;
    s_live_seen = 0;
    s_points = 0;
    s_game_thread = GetCurrentThreadId();
    kq_set_inbox(det_inbox);
    s_armed.store(0); // armed at the game's first point, once the fault handler is in place
    s_mode.store((int)mode);
}

void det_go_live(void) {
    if (mode_now() == DetMode::replay) go_live();
}

void det_inbox(uint8_t b) {
    if (mode_now() == DetMode::replay) return; // the recording's keys alone reach the game
    std::lock_guard<std::mutex> hold(s_inbox_lock);
    if (mode_now() == DetMode::off) { // a recording from a moment ended meanwhile (det_record_end)
        kq_feed(b);
        return;
    }
    if (s_inbox.size() < 4096) s_inbox.push_back(b);
}

int det_owe_tick(void) {
    DetMode m = mode_now();
    if (m == DetMode::off) return 0;
    uint32_t total = s_owed_total.load(std::memory_order_relaxed);
    if (m != DetMode::replay && (int32_t)(total - s_given) < timer_backlog_max()) {
        s_stamp[total % STAMPS] = game_clock();
        s_owed_total.store(total + 1, std::memory_order_release);
    }
    return 1;
}

void det_retrace(void) {
    s_snap.store(s_owed_total.load(std::memory_order_relaxed), std::memory_order_release);
}

void det_point(void) {
    if (!det_active() || !on_game_thread()) return;
    point(0);
    det_guard_ensure();
}

void det_frame_point(void) {
    if (!det_active() || !on_game_thread()) return;
    point(0, 1);
    if (machine_vif() && !machine_in_irq()) deliver_pending_sync();
    det_guard_ensure();
    DetFrame f = {s_points, nullptr, 0, 0};
    if (mode_now() == DetMode::replay) {
        f.events = s_in.data(), f.n = s_in.size(), f.missed = count_missed();
    } else {
        f.events = s_out.data(), f.n = s_out.size();
    }
    // The frame function may give the next frame's events (det_replay_events) or end the replay.
    std::vector<uint8_t> done;
    done.swap(s_in);
    s_has_next = 0;
    if (s_frame_fn) s_frame_fn(&f);
    s_points = 0;
    s_out.clear();
    s_out_last = 0;
}

void det_set_frame_fn(void (*fn)(const DetFrame *f)) {
    s_frame_fn = fn;
}

void det_replay_events(const uint8_t *events, size_t n, int live_after) {
    s_in.assign(events, events + n);
    s_in_at = 0;
    s_in_last = 0;
    s_live_after = live_after;
    next_event();
    if (!s_has_next && live_after) go_live();
}

size_t det_frame_so_far(const uint8_t **events) {
    *events = s_out.data();
    return on_game_thread() && mode_now() == DetMode::record ? s_out.size() : 0;
}

uint32_t det_clock_ms(void) {
    if (on_game_thread()) point(1);
    return s_start.ms + (uint32_t)(s_seen / (DET_CLOCK_HZ / 1000));
}

uint64_t det_clock_filetime(void) {
    if (on_game_thread()) point(1);
    return s_start.filetime + (uint64_t)s_seen;
}

int64_t det_clock_qpc(void) {
    if (on_game_thread()) point(1);
    int64_t q = g_qpf ? g_qpf : s_start.qpf;
    return s_start.qpc + s_seen / DET_CLOCK_HZ * q + s_seen % DET_CLOCK_HZ * q / DET_CLOCK_HZ;
}

// ---------------------------------------------------------------- the guard on the tick page

void det_guard_ensure(void) {
    if (!det_active() || s_rearm || s_armed.load() || !on_game_thread()) return;
    guard_arm();
}

int det_guard_hit(CONTEXT *c, uint32_t addr) {
    if (!det_active() || !on_tick_page(addr)) return 0;
    s_armed.store(0); // the system took it off for this access
    // Loader code (a hook reading a game variable, the handler's own copy): armed again at the
    // next point, which comes at the same place of every run. The game's instructions moved
    // into a port site's stub are the game's code.
    if (!on_game_thread() || !(in_image((const void *)(uintptr_t)c->Eip) || portsite_in_stub(c->Eip)))
        return 1;
    point(0);
    deliver_in_context(c);
    c->EFlags |= FLAG_TF; // the access runs, then the guard goes back on
    s_rearm = 1;
    return 1;
}

int det_step(void) {
    if (!s_rearm || !on_game_thread()) return 0;
    s_rearm = 0;
    guard_arm();
    return 1;
}

// ---------------------------------------------------------------- from a moment, and in a state

void det_record_here(void) {
    if (mode_now() == DetMode::off) {
        DetStart start;
        det_start(DetMode::record, &start);
        s_record_from = DetMode::off;
    } else {
        s_record_from = mode_now();
        s_mode.store((int)DetMode::record);
    }
    s_points = 0;
    s_out.clear();
    s_out_last = 0;
    guard_arm(); // the game's next read of the tick page is a point in this run and in its replay
}

void det_record_end(void) {
    if (mode_now() != DetMode::record) return;
    if (s_record_from != DetMode::off) {
        s_mode.store((int)s_record_from);
        return;
    }
    s_mode.store((int)DetMode::off);
    kq_set_inbox(nullptr);
    for (uint32_t n = owed_now(); n > 0; n--) irq_owe0();
    s_given = s_owed_total.load(std::memory_order_acquire);
    std::lock_guard<std::mutex> hold(s_inbox_lock);
    for (uint8_t b : s_inbox) kq_feed(b);
    s_inbox.clear();
}

void det_save(DetState *s) {
    *s = {};
    s->mode = (int32_t)mode_now();
    s->start = s_start;
    s->seen = s_seen, s->live_ref = s_live_ref, s->live_seen = s_live_seen;
    s->owed = (int32_t)owed_now();
    uint32_t snap = s_snap.load(std::memory_order_acquire) - s_given;
    s->snap = snap <= (uint32_t)s->owed ? snap : 0;
    for (int32_t i = 0; i < s->owed && i < DET_STATE_STAMPS; i++)
        s->stamps[i] = s_stamp[(s_given + i) % STAMPS];
    s->points = s_points;
    std::lock_guard<std::mutex> hold(s_inbox_lock);
    s->nkeys = (uint32_t)(s_inbox.size() < (size_t)DET_STATE_KEYS ? s_inbox.size() : DET_STATE_KEYS);
    memcpy(s->keys, s_inbox.data(), s->nkeys);
}

void det_load(const DetState *s) {
    DetMode m = mode_now();
    if (m == DetMode::off) return;
    if ((DetMode)s->mode == DetMode::off) {
        DetStart start;
        s_mode.store((int)DetMode::off); // the plain clocks, as the state left them, for the start
        det_start(m == DetMode::replay ? DetMode::live : m, &start);
        s_mode.store((int)m);
    } else {
        s_start = s->start;
        s_seen = s->seen, s_live_ref = s->live_ref, s_live_seen = s->live_seen;
        s_points = s->points;
        if (m != DetMode::replay) {
            // Inside timer_locked: the timer thread owes nothing meanwhile.
            uint32_t owed = s->owed <= 0                 ? 0
                            : s->owed < DET_STATE_STAMPS ? (uint32_t)s->owed
                                                         : DET_STATE_STAMPS;
            uint32_t snap = s->snap > 0 && (uint32_t)s->snap <= owed ? (uint32_t)s->snap : 0;
            uint32_t total = s_owed_total.load(std::memory_order_acquire);
            s_given = total - owed;
            for (uint32_t i = 0; i < owed; i++) s_stamp[(s_given + i) % STAMPS] = s->stamps[i];
            s_snap.store(s_given + snap, std::memory_order_release);
            std::lock_guard<std::mutex> hold(s_inbox_lock);
            s_inbox.assign(s->keys, s->keys + (s->nkeys < (uint32_t)DET_STATE_KEYS ? s->nkeys : 0));
        }
    }
    s_out.clear();
    s_out_last = 0;
    s_rearm = 0;
    guard_arm(); // the memory put back took the guard away
}
