// The file layer's fault seam for tests: every step of a write (a file created, bytes written, a
// flush, a rename) is counted, and the step a test names fails as a full disk or a locked file
// would, or ends the process on the spot as a power cut or a kill would. Off unless set.
#include "fsys/fsys.h"
#include "fsys/fsys_side.h"

#include <atomic>

namespace {
std::atomic<long> s_steps{0};
std::atomic<long> s_fault_at{0};
std::atomic<int> s_fault_ends{0};
} // namespace

void fs_fault_set(long n, int end_process) {
    s_fault_ends = end_process != 0;
    s_fault_at = n > 0 ? n : 0;
    s_steps = 0;
}

long fs_fault_steps(void) {
    return s_steps;
}

int fs_fault_hit(void) {
    long n = ++s_steps, at = s_fault_at;
    if (!at || n != at) return 0;
    if (s_fault_ends) fs_side_end_process(FS_FAULT_EXIT);
    return 1;
}
