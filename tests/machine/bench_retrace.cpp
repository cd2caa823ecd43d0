// The retrace clock as the presenters see it: the timer thread runs at the three timer rates a
// game programs (18.2, 100 and 120 Hz), a waiting thread records when each retrace event wakes
// it, and the intervals between retrace ticks are printed as p50, p99 and maximum in ms (goal:
// p99 within 1 ms of 14.29 ms whatever the timer rate). A last run polls the counter instead of
// waiting for the event, which shows the timer thread's own accuracy apart from the wake-up.
#include "tests/machine/support.h"
#include <algorithm>
#include <stdio.h>
#include <vector>

static LONGLONG now_counter(void) {
    LARGE_INTEGER li;
    QueryPerformanceCounter(&li);
    return li.QuadPart;
}

static volatile LONG s_record, s_poll;
static std::vector<LONGLONG> s_stamps;

static DWORD WINAPI waiter_thread(LPVOID) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    LONG seen = machine_frames();
    for (;;) {
        if (s_poll)
            YieldProcessor(); // polls the counter: what the timer thread itself keeps, without the wake-up
        else
            WaitForSingleObject(timer_vsync_event(), 50);
        LONG f = machine_frames();
        if (f == seen) continue;
        LONGLONG t = now_counter();
        if (s_record && f == seen + 1) s_stamps.push_back(t);
        if (s_record && f != seen + 1) s_stamps.push_back(-1); // two ticks in one wake: a gap
        seen = f;
    }
}

static double ms(LONGLONG d) {
    return (double)d * 1000.0 / (double)g_qpf;
}

int main(void) {
    machine_reset();
    irq_set_vec(8, img_addr(H_TIMER_OFF)); // counted, never delivered
    _putenv("ZDRX_NOINJECT=1");
    CloseHandle(CreateThread(NULL, 0, timer_thread, NULL, 0, NULL));
    CloseHandle(CreateThread(NULL, 0, waiter_thread, NULL, 0, NULL));
    Sleep(300);
    for (const auto &l : log_lines())
        if (l.rfind("timer thread:", 0) == 0) printf("%s\n", l.c_str());
    struct {
        const char *name;
        uint32_t div;
        int poll;
    } rates[] = {{"18.2 Hz", 0, 0}, {"100 Hz", 11932, 0}, {"120 Hz", 9943, 0}, {"100 Hz", 11932, 1}};
    int ok = 1;
    for (auto &r : rates) {
        pit_set_divisor(r.div);
        s_poll = r.poll;
        Sleep(200);
        s_stamps.clear();
        s_record = 1;
        Sleep(10000);
        s_record = 0;
        Sleep(50);
        std::vector<double> iv;
        for (size_t i = 1; i < s_stamps.size(); i++)
            if (s_stamps[i] > 0 && s_stamps[i - 1] > 0) iv.push_back(ms(s_stamps[i] - s_stamps[i - 1]));
        std::sort(iv.begin(), iv.end());
        if (iv.empty()) {
            ok = 0;
            continue;
        }
        double p50 = iv[iv.size() / 2], p99 = iv[iv.size() * 99 / 100], mx = iv.back();
        printf("retrace at timer %-8s %-7s %5zu intervals  p50 %6.2f ms  p99 %6.2f ms  max %6.2f ms\n",
               r.name, r.poll ? "polled" : "waited", iv.size(), p50, p99, mx);
    }
    return ok ? 0 : 1;
}
