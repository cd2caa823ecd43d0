; The stand-in game: a 32-bit PE image that behaves towards the loader the way
; ZANDORAX.EXE does.  One source for the three builds; gen_standin.py writes the
; build's profile.inc and layout.inc and assembles this file as a flat binary
; with hand-made PE headers (see README.md for the layout and the report keys).
;
; Defined on the command line: IMAGEBASE (0x100000 for the real file; other
; values only to find the absolute addresses that need base relocations),
; LAYOUT (the layout file), PROFILE (the profile file).

bits 32
org IMAGEBASE
%include PROFILE

%define GA(a) (IMAGEBASE + (a) - 0x100000)   ; game address -> address in this assembly
%define RVA(l) ((l) - IMAGEBASE)

SIZEOFIMAGE     equ 0x260000                 ; game addresses up to 0x35FFFF
BSS_ADDR        equ 0x301000                 ; our own zero-initialised data
DATA_ADDR       equ 0x250000                 ; our own initialised data
CRASH_WORD_ADDR equ 0x250000                 ; 16-bit 0xFFFF for the crash dump
CRC_SLOT_ADDR   equ 0x250004                 ; four bytes that force the CRC-32
CARD_ADDR       equ 0x260000                 ; the test card, 64,000 bytes
RELOC_ADDR      equ 0x2A0000                 ; base relocation table (filled in later)
RELOC_MAX       equ 0x8000
IRQ0_ADDR       equ 0x101000
IRQ1_ADDR       equ 0x101100
CRASH_ADDR      equ 0x101300
ENTRY_ADDR      equ 0x101400

PAL_ON   equ 1
PAL_OFF  equ 9
KEY_ON   equ 10
BG_FILL  equ 5

%macro AT 1
    times ((%1) - 0x100000) - ($ - $$) db 0
%endmacro

; REP "format", args...  -- one report line (format gets a line feed), cdecl.
%macro REP 1-*
    jmp %%go
%%s: db %1, 10, 0
%%go:
%if %0 > 1
  %rep %0 - 1
    %rotate -1
    push %1
  %endrep
  %rotate -1
%endif
    push %%s
    call report
    add esp, 4 * %0
%endmacro

; Saves the registers and flags right after a software interrupt.
%macro CAPTURE 0
    pushfd
    pop dword [r_fl]
    mov [r_eax], eax
    mov [r_ebx], ebx
    mov [r_ecx], ecx
    mov [r_edx], edx
    mov eax, [r_fl]
    and eax, 1
    mov [r_cf], eax
%endmacro

; ---------------------------------------------------------------- zero data
absolute IMAGEBASE + BSS_ADDR - 0x100000
g_rep:        resd 1
g_written:    resd 1
g_cmd1:       resd 1
g_cmd2:       resd 1
g_w_quit:     resd 1
g_w_msgbox:   resd 1
g_w_crash:    resd 1
g_w_hang:     resd 1
g_w_seconds:  resd 1
g_seconds:    resd 1
g_k32:        resd 1
g_gtc:        resd 1
g_ord:        resd 1
g_vreg:       resd 1
g_vany:       resd 1
g_tmp:        resd 4
g_frame:      resd 1
g_tick_ref:   resd 1
g_ms_ref:     resd 1
g_ms0:        resd 1
g_t1:         resd 1
g_t2:         resd 1
g_t3:         resd 1
g_endkind:    resd 1
g_esc:        resd 1
g_e0:         resd 1
g_klog_w:     resd 1
g_klog_r:     resd 1
g_klog:       resd 1024
g_count:      resd 64
g_fmv_setup:  resd 1
g_fmv_clean:  resd 1
g_fmv_played: resd 1
g_fmv_name:   resd 1
g_ticksnap:   resd 1
g_framesnap:  resd 1
g_keysnap:    resb 128
g_kpress:     resb 128
r_fl:         resd 1
r_eax:        resd 1
r_ebx:        resd 1
r_ecx:        resd 1
r_edx:        resd 1
r_cf:         resd 1
g_mbi:        resd 8
g_fd:         resb 320
g_linetab:    resd 4
g_rm:         resb 64
g_line:       resb 1280
g_buf:        resb 1280
g_held:       resb 400
g_pal_back:   resb 768
g_back:       resb 64000
g_bg:         resb 640 * 201
bss_end:

%include "irq.inc"

section .text
; ---------------------------------------------------------------- headers
hdr:
    db "MZ"
    times 0x3C - ($ - $$) db 0
    dd 0x80
    times 0x80 - ($ - $$) db 0
    db "PE", 0, 0
    dw 0x014C                  ; i386
    dw 1                       ; one section
    dd 0x30A1D800              ; fixed time stamp: builds are reproducible
    dd 0, 0
    dw 0xE0                    ; size of the optional header
    dw 0x010E                  ; executable, 32-bit, stripped; relocations kept
opt:
    dw 0x010B
    db 2, 50
    dd FILESIZE - 0x1000, 0, SIZEOFIMAGE - FILESIZE
    dd ENTRY_ADDR - 0x100000   ; AddressOfEntryPoint
    dd 0x1000, 0x1000
    dd 0x100000                ; ImageBase: always the game's own base
    dd 0x1000, 0x1000          ; section and file alignment
    dw 4, 0, 0, 0, 4, 0
    dd 0
    dd SIZEOFIMAGE
    dd 0x1000                  ; SizeOfHeaders
    dd 0
    dw 3                       ; console subsystem
    dw 0
    dd 0x100000, 0x1000, 0x100000, 0x1000
    dd 0
    dd 16
    dd 0, 0                                        ; 0 exports
    dd RVA(imp_desc), imp_desc_end - imp_desc      ; 1 imports
    dd 0, 0, 0, 0, 0, 0                            ; 2-4
    dd RELOC_ADDR - 0x100000, 0                    ; 5 base relocations (size filled in)
    times 6 dd 0, 0                                ; 6-11
    dd RVA(iat_start), iat_end - iat_start         ; 12 import address table
    times 3 dd 0, 0                                ; 13-15
sect:
    db ".text", 0, 0, 0
    dd SIZEOFIMAGE - 0x1000, 0x1000
    dd FILESIZE - 0x1000, 0x1000
    dd 0, 0
    dw 0, 0
    dd 0xE0000060              ; code, data, execute, read, write

; ---------------------------------------------------------------- game routines
; Every routine begins with the same five bytes (push ebp / mov ebp,esp /
; push ebx / push esi) that a hook overwrites, and counts the calls its body
; sees in g_count[index]; the counts are reported at the end of a run.

%macro R_GENERIC 1
rt_%1:
    push ebp
    mov ebp, esp
    push ebx
    push esi
    inc dword [g_count + 4 * IDX_%1]
    xor eax, eax
    pop esi
    pop ebx
    pop ebp
    ret
%endmacro

%macro R_clear_screen 0
    R_GENERIC clear_screen
%endmacro
%macro R_blit_scroll 0
    R_GENERIC blit_scroll
%endmacro

; blit_full(src) and blit_rect(src, x, y, w, h) keep the source like the game
%macro R_blit_full 0
rt_blit_full:
    push ebp
    mov ebp, esp
    push ebx
    push esi
    inc dword [g_count + 4 * IDX_blit_full]
    mov eax, [ebp + 8]
    mov [GA(P_shown_buffer_var)], eax
    xor eax, eax
    pop esi
    pop ebx
    pop ebp
    ret
%endmacro
%macro R_blit_rect 0
rt_blit_rect:
    push ebp
    mov ebp, esp
    push ebx
    push esi
    inc dword [g_count + 4 * IDX_blit_rect]
    mov eax, [ebp + 8]
    mov [GA(P_shown_buffer_var)], eax
    xor eax, eax
    pop esi
    pop ebx
    pop ebp
    ret
%endmacro

; the game's own retrace wait: out of the retrace, then into the next one
%macro R_wait_vretrace 0
rt_wait_vretrace:
    push ebp
    mov ebp, esp
    push ebx
    push esi
    push edx
    inc dword [g_count + 4 * IDX_wait_vretrace]
    mov dx, 0x3DA
%%out:
    in al, dx
    test al, 8
    jnz %%out
%%in:
    in al, dx
    test al, 8
    jz %%in
    xor eax, eax
    pop edx
    pop esi
    pop ebx
    pop ebp
    ret
%endmacro

; play_fmv(name): the film set-up call is the first E8 from +6, the clean-up
; call is followed directly by pop edi/esi/ebx/ebp and ret, as in the game.
%macro R_play_fmv 0
rt_play_fmv:
    push ebp
    mov ebp, esp
    push ebx
    push esi
    push edi
    call rt_fmv_setup                 ; at +6
    inc dword [g_count + 4 * IDX_play_fmv]
    inc dword [g_fmv_played]
    mov eax, [ebp + 8]
    mov [g_fmv_name], eax
    times 100 - ($ - rt_play_fmv) nop
    call rt_fmv_cleanup               ; at +100
    pop edi
    pop esi
    pop ebx
    pop ebp
    ret
    times 0x200 - ($ - rt_play_fmv) db 0xCC
rt_fmv_setup:
    inc dword [g_fmv_setup]
    ret
    times 0x240 - ($ - rt_play_fmv) db 0xCC
rt_fmv_cleanup:
    inc dword [g_fmv_clean]
    ret
%endmacro

; the two save routines the loader calls when the window is closed
%macro R_SAVE 3
rt_%1:
    push ebp
    mov ebp, esp
    push ebx
    push esi
    pushad
    inc dword [g_count + 4 * IDX_%1]
    push %3
    push %2
    call save_file
    add esp, 8
    popad
    pop esi
    pop ebx
    pop ebp
    ret
%endmacro
%macro R_save_scores_fn 0
    R_SAVE save_scores_fn, s_scores_file, s_scores_key
%endmacro
%macro R_save_config_fn 0
    R_SAVE save_config_fn, s_config_file, s_config_key
%endmacro

; ---------------------------------------------------------------- interrupt handlers
; R_IRQ0 and R_IRQ1 are in irq.inc.

%macro R_CRASH 0
crash_insn:
    db 0xF0, 0xEC                     ; lock in al, dx: must not be emulated
    jmp crash_survived
%endmacro

%include LAYOUT
