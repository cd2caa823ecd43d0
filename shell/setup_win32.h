// The setup on Windows, the shell's: the choice of the image or the installed folder, the status
// window with its progress bar, the worker thread that installs (setup/setup.h), the outcome.
#pragma once

// 1 when the start-up must run the setup without being asked: the game executable is missing, or
// an earlier installation did not finish.
int setup_needed(const char *base, const char *exe);
// The whole setup for a source from the command line (none: ask the user). Returns -1 when the
// start-up goes on with the installed game, else the process exit code.
int setup_flow(const char *src);
// Copies a folder tree (each file in pieces, through its temporary name); 0 when the source cannot
// be listed, or when a file cannot be copied, which stops the copy and is named in failed (600
// bytes; empty otherwise).
int copy_tree(const char *src, const char *dst, int *counter, char *failed);
// 1 and the path of the first image in the folder (by extension order), else 0.
int find_image_in(const char *folder, char *result);
// The open-file dialog; 1 and the chosen path (ANSI), 0 when cancelled.
int pick_image(char *result);
