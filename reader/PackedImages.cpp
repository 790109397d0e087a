// The assembler copies the compressed parts (files the build writes, named
// by PAGORA_START_IMAGE and PAGORA_WINDOW_IMAGE) into the launcher's
// read-only data: they are mapped with the program, read in place, and
// never copied into a file.
#include "reader/PackedImages.h"

#if !defined(PAGORA_START_IMAGE) || !defined(PAGORA_WINDOW_IMAGE)
#error "PAGORA_START_IMAGE and PAGORA_WINDOW_IMAGE name the compressed parts"
#endif

#define PAGORA_PACKED_IMAGE(name, file)                                                                                \
    ".section .rodata." name ",\"a\",@progbits\n"                                                                      \
    ".globl " name "\n"                                                                                                \
    ".hidden " name "\n" name ":\n"                                                                                    \
    ".incbin \"" file "\"\n"                                                                                           \
    ".globl " name "_end\n"                                                                                            \
    ".hidden " name "_end\n" name "_end:\n"                                                                            \
    ".previous\n"

asm(PAGORA_PACKED_IMAGE("pagora_start_image", PAGORA_START_IMAGE)
        PAGORA_PACKED_IMAGE("pagora_window_image", PAGORA_WINDOW_IMAGE));
