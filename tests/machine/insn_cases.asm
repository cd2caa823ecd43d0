; Instructions of every shape the length decoder knows, assembled by nasm; objdump's reading
; of the result is what the decoder is checked against.
bits 32
; the ALU block in all its forms and address sizes
    add al, 5
    add eax, 0x12345678
    add ax, 0x1234
    or ecx, [ebx]
    adc [esi+4], dl
    sbb edi, [ebp-8]
    and eax, [esp]
    sub [esp+ecx*4+0x100], ebx
    xor edx, [0x401000]
    cmp eax, [ebx+esi*8]
    mov eax, [ecx*4+0x401000]
    lea edx, [eax*2]
    cmp byte [ebp], 1
    add word [bx+si], ax
    a16 add ax, [bp+6]
    a16 add ax, [0x1234]
    a16 add dword [bx+di+0x1234], 1
    lock add [eax], ecx
    es add [edi], al
    fs mov eax, [0]
    gs mov eax, [4]
    cs nop
    ss nop
    ds nop
; group 1 and shifts
    add dword [eax], 0x11223344
    add word [eax], 0x1122
    add dword [eax], byte 1
    sub byte [ecx+edx], 7
    rol eax, 3
    shl byte [esi], 1
    sar dword [edi], cl
    shr ax, 4
; moves, stack, string and the like
    mov eax, 1
    mov ax, 1
    mov bl, 2
    mov [ebx], eax
    mov ecx, [esp+0x10]
    mov eax, [0x12345678]
    mov [0x12345678], al
    a16 mov [0x1234], ax
    mov es, ax
    mov ax, ds
    lea eax, [ecx+edx*2+8]
    movzx eax, byte [ebx]
    movsx ecx, word [esi]
    mov byte [eax], 0x12
    mov dword [eax+4], 0x12345678
    mov word [eax], 0x1234
    push eax
    pop edi
    push 0x12345678
    push byte 3
    push word 0x1234
    pushad
    popad
    pushfd
    push es
    pop ds
    pop dword [eax]
    push dword [ebp+8]
    imul eax, ecx, 0x1000
    imul eax, ecx, 3
    imul ebx, [esi]
    xchg eax, ecx
    xchg [ebx], edx
    cbw
    cwde
    cdq
    test al, 1
    test eax, 0x10000
    test byte [ebx], 0x80
    test dword [ebx], 0x100
    test ax, 0x100
    not dword [eax]
    neg eax
    mul ecx
    div dword [ebx]
    idiv ecx
    inc byte [eax]
    dec dword [eax]
    inc dword [eax]
    enter 16, 0
    leave
    movsb
    movsd
    rep movsd
    rep stosb
    repne scasb
    repe cmpsw
    lodsd
    stosw
    xlatb
    cld
    std
    clc
    stc
    cmc
    sahf
    lahf
    cli
    sti
    in al, 0x60
    out 0x20, al
    in ax, dx
    out dx, eax
    insb
    rep outsw
    daa
    das
    aaa
    aas
    aam
    aad
    bound eax, [ebx]
    arpl [eax], cx
    les eax, [ebx]
    lds esi, [ebp+8]
    wait
    nop
; x87
    fld dword [eax]
    fld qword [ebp-8]
    fstp tword [esi]
    fadd st0, st1
    fmulp st1, st0
    fistp dword [esp]
    fnstsw ax
    fldcw [ebx]
    fld1
    fxch st2
; two-byte map
    movzx eax, al
    bswap ecx
    bt eax, 5
    bts dword [ebx], 7
    btr [ebx], eax
    bsf eax, ecx
    shld eax, ecx, 4
    shrd [ebx], ecx, cl
    sete al
    setnz byte [ebx]
    cmovz eax, ecx
    cpuid
    rdtsc
    push fs
    pop gs
    cmpxchg [ebx], ecx
    xadd eax, ecx
    cmpxchg8b [esi]
    imul eax, ecx
    lar eax, cx
    lsl eax, [ebx]
    sldt [eax]
    sgdt [eax]
    prefetchnta [eax]
    nop dword [eax+eax*1+0]
    emms
    movd mm0, eax
    movq mm1, [ebx]
    paddb mm0, mm1
    psrlw mm0, 3
    pshufw mm0, mm1, 0x1b
    movaps xmm0, [eax]
    movups [ebx+8], xmm1
    addps xmm0, xmm1
    pshufd xmm0, xmm1, 0x4e
    cvtsi2ss xmm0, eax
    movdqa xmm2, [esp+16]
    shufps xmm1, xmm2, 3
    pinsrw xmm0, eax, 2
    pshufb xmm0, xmm1
    palignr xmm0, xmm1, 4
    popcnt eax, ecx
    movnti [eax], ecx
    cmpps xmm0, xmm1, 1
; the ones the stepping must see
    popfd
    o16 popf
    iretd
    o16 iret
    jz $+2
    jnz $+0x100
    o16 jmp near $+0x10
    jmp $+2
    jmp $+0x1000
    call $+0x100
    call eax
    call [ebx+4]
    call far [eax]
    jmp ecx
    jmp [0x401000]
    jmp far [ebx]
    call 0x10:0x12345678
    jmp 0x10:0x12345678
    loop $+2
    loopz $+2
    loopnz $+2
    jecxz $+2
    ret
    ret 8
    retf
    retf 4
    int 0x21
    int3
    into
    int1
    hlt
