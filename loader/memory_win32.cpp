// The game's memory beyond its image: the arena its blocks come from and the address space as the
// game is shown it. The arena is reserved at start-up, before any other thread runs, so it lies at
// the same address in every run of the same process layout. The game is shown the arena's unused
// part as the only free memory there is: free regions elsewhere read as reserved, since the
// loader's other threads (the window, sound, Direct3D) take memory there at moments no run repeats.
// A game that looks for a free region and asks for it at its address (a DOS extender's habit) thus
// finds the same one in every run, and so a save state's blocks lie where a later run has them.
// Asked for at any address, a block comes from the arena as well, one after the other; beyond the
// arena, and at addresses outside it, Windows answers as it would.
//
// Everything here runs on the game's thread (its VirtualAlloc, VirtualQuery and VirtualFree), and
// the start-up's before it.
#include "loader/loader_win32.h"
#include "machine/guest.h"

namespace {

constexpr uint32_t ARENA_SIZES[] = {256u << 20, 64u << 20};
constexpr uint32_t GRAIN = 0x10000;    // Windows' allocation granularity
constexpr SIZE_T ANY_EXTRA = 1u << 20; // the extra MiB given with a block at any address

uint8_t *s_arena;
uint32_t s_arena_size, s_arena_used; // [s_arena + s_arena_used, end) is the part never given

uintptr_t arena_free_lo(void) {
    return (uintptr_t)s_arena + s_arena_used;
}

uintptr_t arena_end(void) {
    return (uintptr_t)s_arena + s_arena_size;
}

int in_free_part(uintptr_t a) {
    return s_arena && a >= arena_free_lo() && a < arena_end();
}

int in_arena(uintptr_t a) {
    return s_arena && a >= (uintptr_t)s_arena && a < arena_end();
}

// Commits [lo, lo + n) of the free part and moves its start past it; NULL when it does not fit.
void *arena_take(uintptr_t lo, uint64_t n) {
    if (!in_free_part(lo) || n > arena_end() - lo) return NULL;
    void *r = VirtualAlloc((void *)lo, (SIZE_T)n, MEM_COMMIT, PAGE_READWRITE);
    if (r) s_arena_used = (uint32_t)(((lo + n - (uintptr_t)s_arena) + GRAIN - 1) & ~(uint64_t)(GRAIN - 1));
    return r;
}

// A block at an address the game chose: inside the free part it is given from there, as Windows
// gives free memory (a reserve starts at the granularity below the address; a commit alone of
// memory never reserved fails).
LPVOID at_address(LPVOID addr, SIZE_T size, DWORD type) {
    uintptr_t a = (uintptr_t)addr;
    if (in_free_part(a)) {
        if (!(type & MEM_RESERVE)) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return NULL;
        }
        uintptr_t lo = a & ~(uintptr_t)(GRAIN - 1);
        uint64_t end = ((uint64_t)a + size + 4095) & ~(uint64_t)4095;
        void *r = lo >= arena_free_lo() ? arena_take(lo, end - lo) : NULL;
        if (!r) SetLastError(ERROR_INVALID_ADDRESS);
        return r;
    }
    if (type & MEM_RESERVE) {
        LPVOID r = VirtualAlloc(addr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        return r ? r : VirtualAlloc(addr, size, MEM_COMMIT, PAGE_READWRITE); // a region already reserved
    }
    return VirtualAlloc(addr, size, MEM_COMMIT, PAGE_READWRITE);
}

// A block at any address, with the extra MiB (which must not wrap a huge request round to a small
// allocation): from the arena while it has room, else wherever Windows puts it.
LPVOID anywhere(SIZE_T size) {
    if (size > (SIZE_T)-1 - ANY_EXTRA) return NULL;
    void *r = s_arena ? arena_take(arena_free_lo(), (uint64_t)size + ANY_EXTRA) : NULL;
    return r ? r : VirtualAlloc(NULL, size + ANY_EXTRA, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

} // namespace

void imports_arena_init(void) {
    for (uint32_t n : ARENA_SIZES)
        if ((s_arena = (uint8_t *)VirtualAlloc(NULL, n, MEM_RESERVE, PAGE_READWRITE)) != NULL) {
            s_arena_size = n;
            lg("game memory: arena of %u MB at %p", (unsigned)(n >> 20), (void *)s_arena);
            return;
        }
    lg("game memory: no arena reserved, the game's blocks lie where Windows puts them");
}

LPVOID WINAPI game_VirtualAlloc(LPVOID addr, SIZE_T size, DWORD type, DWORD prot) {
    static int logged;
    (void)prot;
    LPVOID r = addr ? at_address(addr, size, type) : anywhere(size);
    if ((type & MEM_RESERVE) || logged++ < 3)
        lg("VirtualAlloc(%p, %lu, 0x%lx) -> %p", addr, (unsigned long)size, (unsigned long)type, r);
    // A save state copies every block: from where it starts (a reserve starts below an address
    // off the granularity) to the end asked for, with the extra MiB of a block at any address.
    uintptr_t from = (uintptr_t)r, to = addr ? (uintptr_t)addr + size : from + size + ANY_EXTRA;
    if (r) guest_block_add((uint32_t)from, (uint32_t)(to - from));
    return r;
}

SIZE_T WINAPI game_VirtualQuery(LPCVOID addr, PMEMORY_BASIC_INFORMATION mi, SIZE_T len) {
    SIZE_T r = VirtualQuery(addr, mi, len);
    if (!r || !s_arena || len < sizeof *mi) return r;
    uintptr_t page = (uintptr_t)addr & ~(uintptr_t)4095, base = (uintptr_t)mi->BaseAddress;
    if (in_free_part(page)) {
        mi->BaseAddress = (void *)page;
        mi->AllocationBase = NULL;
        mi->AllocationProtect = 0;
        mi->RegionSize = arena_end() - page;
        mi->State = MEM_FREE;
        mi->Protect = PAGE_NOACCESS;
        mi->Type = 0;
    } else if (mi->State == MEM_FREE) {
        mi->AllocationBase = mi->BaseAddress;
        mi->AllocationProtect = PAGE_NOACCESS;
        mi->State = MEM_RESERVE;
        mi->Protect = 0;
        mi->Type = MEM_PRIVATE;
    } else if (in_arena(page) && base + mi->RegionSize > arena_free_lo()) {
        mi->RegionSize = arena_free_lo() - base; // the given part ends where the free part starts
    }
    return r;
}

BOOL WINAPI game_VirtualFree(LPVOID addr, SIZE_T size, DWORD type) {
    uintptr_t a = (uintptr_t)addr;
    if (!in_arena(a) || in_free_part(a)) return VirtualFree(addr, size, type);
    // A block of the arena is part of one reservation: released, its pages are given back to
    // Windows and its addresses stay the game's (never given again).
    if (type & MEM_RELEASE) {
        for (int i = 0; i < guest_block_count(); i++) {
            GuestBlock g = guest_block(i);
            if (g.addr != (uint32_t)a) continue;
            if (size == 0) return VirtualFree(addr, g.size, MEM_DECOMMIT);
            break;
        }
        SetLastError(size ? ERROR_INVALID_PARAMETER : ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    return VirtualFree(addr, size, type);
}
