// Menu: a window's menu bar or a pop-up menu (class code 36), built from items and sub-menus,
// reporting the chosen item to the nearest OnSelectItem handler. The Window class attaches menu
// bars and hands the items its window reports as chosen to DispatchMenuCommand.
#pragma once
#include <cstdint>

namespace kestrel {

class CIBaseClassImpl;
class CIWindow;
class CInterpretor;

// Shows the menu as the window's menu bar (the window must have its native window).
void AttachMenuBar(CIBaseClassImpl* menu, CIWindow& window);
// True when `menu` is a Menu that shows as a window's bar (a pop-up menu given to a window
// shows no bar and takes no room from its client area).
bool IsMenuBar(const CIBaseClassImpl* menu);
// The window is going: its menu bar leaves it.
void DetachMenuBar(CIBaseClassImpl* menu, CIWindow& window);
// An item with this identifier was chosen: the handler of its menu, or of the nearest parent
// menu that has one, gets OnSelectItem (menu, position, identifier). True when an item was found.
bool DispatchMenuCommand(CInterpretor& x, uint32_t id);

}  // namespace kestrel
