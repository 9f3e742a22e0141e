// How the runtime was started: the program's argument text and the fields hosts other than the
// stand-alone start-up use (screen-saver modes, a parent window, synchronisation handles). The
// entry point builds one on its stack and the interpreter keeps a pointer to it.
#pragma once
#include <cstdint>
#include <string>

namespace kestrel {

struct CLaunchContext {
    std::string commandLine;           // the program's argument text
    uint32_t setupDialogMode = 0;      // run as a screen saver's settings dialog
    uint32_t screenSaverMode = 0;      // run as a screen saver
    void* parentWindow = nullptr;      // a host window the first main window becomes a child of
    void* startMutex = nullptr;        // waited for before the run, released at its end
    void* readySemaphore = nullptr;    // released once loading has finished or failed
    volatile uint32_t stopRequest = 0; // nonzero: the run loop ends the program at its next turn
    uint64_t threadId = 0;             // the creating thread
    uint32_t reserved = 0;
    uint32_t ignorePackClassList = 0;  // 1: index every registry class, not the pack's list
    void* firstWindow = nullptr;       // set by the window class under a parent window
    std::string packPath;              // file holding the pack; empty: the executable itself
    int codePage = 0;                  // the program's code page as the user chose it; 0: not chosen
};

}  // namespace kestrel
