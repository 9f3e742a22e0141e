#include "startup/class_libraries.h"

#include "classes/windows/window_classes.h"
#include "classes/dialogs/dialogs_classes.h"
#include "classes/graphics/graphics_classes.h"
#include "classes/system/system_classes.h"
#include "classes/sound/sound_class.h"
#include "classes/sound/sound_classes.h"
#include "classes/sound/sound_support.h"
#include "classes/system/clipboard_class.h"
#include "classes/storage/storage_classes.h"
#include "classes/net/net_classes.h"
#include "classes/input/input_classes.h"
#include "classes/media/media_classes.h"
#ifdef KESTREL_WITH_SDL_INPUT
#include "input/sdl/sdl_input.h"
#endif

namespace kestrel {

// Each class library above the core one offers a function that registers its classes; they
// are called here, before the first program is loaded.
void RegisterClassLibraries() {
    static const bool registered = [] {
        RegisterGraphicsClasses();
        RegisterWindowClasses();
        RegisterDialogClasses();
        RegisterSystemClasses();
        RegisterSoundClasses();
        RegisterInputClasses();
#ifdef KESTREL_WITH_SDL_INPUT
        SetJoystickHostFactory([](const std::string& directory) { return MakeSdlJoystickHost(directory); });
#endif
        // Sounds reach the clipboard as wave files through the sound classes.
        SetClipboardSoundBridge({kClassSoundCode, SoundToWave, SoundFromWave});
        RegisterStorageClasses();
        RegisterNetClasses();
        RegisterMediaClasses();
        return true;
    }();
    (void)registered;
}

}  // namespace kestrel
