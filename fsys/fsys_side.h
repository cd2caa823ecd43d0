// What each platform side of the file layer gives fsys.cpp and nothing else includes: the raw
// entries of one folder, in the file system's own order, which fsys.cpp sorts and filters into
// fs_list and fs_list_all.
#pragma once
#include <string>
#include <vector>

// One entry of a folder: its name and what it is (FS_FILE, FS_FOLDER, FS_OTHER, or FS_NONE when
// the entry's attributes cannot be read).
struct FsEntry {
    std::string name;
    int kind;
};

// Every entry of the folder but "." and "..". The folder is empty (the current folder) or ends in
// a separator. 1 when the folder was read, 0 when it cannot be.
int fs_side_entries(const std::string &folder, std::vector<FsEntry> *out);

// The fault seam (fault.cpp): counts one write step; 1 when this step must fail (the side then
// returns its failure without doing anything). It ends the process itself when so set.
int fs_fault_hit(void);
// Ends the process at once with the exit code, as a kill would: no exit handlers, no library
// clean-up on the way (on Windows TerminateProcess, so no DLL is told while other threads run).
[[noreturn]] void fs_side_end_process(int code);
