// The files the game holds open, as the loader's file intercepts see them: the name it opened,
// the access, share and flags it asked for, and (for a state) the position. A loaded state opens
// its files again; the game goes on holding the handle values it held when the state was taken,
// which the intercepts turn into the handles opened again.
#pragma once
#include <windows.h>
#include <stdint.h>

constexpr int GAME_FILES_MAX = 64;

// One open file as a state carries it.
struct GameFileRec {
    uint32_t handle; // the value the game holds
    uint32_t access, share, flags;
    int64_t pos;
    char path[260]; // as opened (a CD name already mapped to its folder)
};

// The game opened path (CreateFileA answered h); returns the handle to give the game: h, or a
// duplicate of it when the game already holds h's value for a file a load opened again. A full
// table leaves the file unrecorded.
HANDLE gamefile_opened(HANDLE h, const char *path, DWORD access, DWORD share, DWORD flags);
// The handle Windows knows for the game's handle h (h itself unless a load opened it again).
HANDLE gamefile_real(HANDLE h);
// The game closes h: forgotten; returns the handle to close.
HANDLE gamefile_closed(HANDLE h);
// Every open file with its position now, into out (GAME_FILES_MAX records); returns the count.
int gamefiles_save(GameFileRec *out);
// Opens the n files of a state again at their positions (a written file is not cut), then closes
// every file the game held before and takes the new ones in their place. When one cannot be
// opened nothing changes: 0, and its name in *failed.
int gamefiles_load(const GameFileRec *recs, int n, const char **failed);
