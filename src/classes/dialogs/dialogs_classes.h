// The dialog and printing classes: Selector and Printer.
#pragma once

namespace kestrel {

void RegisterDialogClasses();

}  // namespace kestrel
