/* The Qt back end's module, carried inside the executable: start-up copies these bytes to an
   anonymous memory file and opens it when a program runs (host_platform.cpp). A stand-alone
   program is a copy of the executable, so it carries the module too. */
    .section .rodata.kestrel_qt_module,"a"
    .globl kestrel_qt_module_start
    .globl kestrel_qt_module_end
    .balign 64
kestrel_qt_module_start:
    .incbin KESTREL_QT_MODULE_FILE
kestrel_qt_module_end:
    .byte 0
    .section .note.GNU-stack,"",@progbits
