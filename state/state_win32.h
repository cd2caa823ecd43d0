// Save states on Windows: a state is taken at a frame hook (the game stopped at a known point)
// by copying everything the game's future depends on into memory (the image, every block the
// game allocated through the loader, the game thread's stack from the hook up to the loader's
// call of the entry point with the hook's registers, the machine, the game clock and the timer's
// schedule, the open files, the CD drive and the effect voices, the frame hooks' picture and
// pacing); a worker thread packs it and writes saves\slot<N>.state. A state is loaded at a frame
// hook as well: the game's memory and the stack slice are put back and the game goes on from
// the point where the state was taken, as if it had just returned from that hook there.
//
// The slice and the addresses in the game's memory are only valid where the memory lies at the
// same addresses: a state is loaded only into a run whose image, blocks, thunk page, loader and
// stack top lie where the saving run had them (always so within one run; across runs when
// Windows lays the process out the same way, as Wine does), and refused otherwise.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <vector>

// Start-up, once the build is known and before the game runs: the switches (ZDRX_SAVESTATE,
// ZDRX_LOADSTATE, ZDRX_FRAMEKEYS, ZDRX_FRAMECRC), the frame point, the worker thread.
void state_init(uint32_t build_crc);
// Calls the game's entry point; the stack slice a state holds ends at this call.
void state_run_game(void (*entry)(void));
// From the keys or the menu (any thread): save into, or load from, slot 1 to 4 at the next frame
// hook. A load reads and checks the file on the worker thread first.
void state_request_save(int slot);
void state_request_load(int slot);
// The slot the keys save into and load from (1 to 4, 1 at start-up); any thread.
int state_slot(void);
void state_set_slot(int slot);
// How many lines the slots have said (saved, loaded, refused, ...): the next action's line has
// come when it moves. Any thread.
unsigned state_said(void);
// The last action as one line (the menu's message line shows it), empty before the first.
void state_last_message(char *out, int size);

// For recording and playing replays from a moment. fn runs at every frame point of the game's
// thread that is not inside an interrupt handler, after the frame's scripted keys and CRC line;
// the three below are called from it alone.
void state_set_frame_fn(void (*fn)(void));
// The game as it stands at this frame point into *raw (the sections, not packed) and its frame
// number into *frame: 1, or 0 (out of memory, told).
int state_take_here(std::vector<uint8_t> *raw, uint32_t *frame);
// Sections taken by state_take_here as a whole state file (see state.h); any thread. 1, or 0.
int state_pack_raw(const std::vector<uint8_t> &raw, uint32_t frame, std::vector<uint8_t> *file);
// Loads a state file taken by this loader and build at this frame point: when it fits this run,
// going_in (if set) runs, the game goes on from the state's point and this does not return;
// otherwise 0, the refusal told and nothing of the game changed.
int state_load_here(const uint8_t *file, size_t n, void (*going_in)(void));
