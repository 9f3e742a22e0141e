/*
 * Keeps the built-in class-name list in a function-local static array that is built at compile
 * time, so every caller gets the same 74 names.
 */
#include "pack/pack_format.h"

namespace kestrel {

const std::array<std::string_view, 74>& DefaultUsedClassList() {
    static constexpr std::array<std::string_view, 74> kNames = {
        "Sprite", "Math", "Disk", "Keyboard", "Printer", "File", "Font", "String", "Surface", "PointArray",
        "Video", "Animation", "Sound", "Music", "Button", "Edit", "ComboBox", "Selector", "ListBox",
        "RadioButton", "CheckBox", "QTime", "CDAudio", "Ini", "Tarn", "TarnPlayer", "TarnChannel", "TarnUser",
        "TarnServer", "TarnConnection", "TarnSession", "TarnSocket", "TarnStats", "ScrollBar", "MessageBox",
        "Menu", "Timer", "GameInput", "System", "SharedLibrary", "Binary", "Registry", "ProgressBar", "Slider",
        "Spin", "GroupBox", "RichEdit", "StaticText", "FFDevice", "Clipboard", "MODPlayer", "Process", "Voice",
        "Serial", "TrayIcon", "Program", "Display", "Window", "Editor",
        // Names without a class in this runtime.
        "Camera", "Object", "Light", "Position", "Texture", "Zone", "Speaker", "Blob", "World", "Material",
        "Vector", "Matrix", "Quaternion", "Polygon", "Point3D"};
    // The array and the string literals its views point to live for the whole program, so the
    // returned reference and views never dangle.
    return kNames;
}

}  // namespace kestrel
