// Selector: the standard dialogs (colour, file open and save, font, print and print set-up,
// directory) and the list of installed font families. One object remembers the last result of
// each kind of dialog until the next one of that kind ends with OK.
#pragma once
#include <string>

#include "lang/object.h"
#include "platform/common_dialogs.h"

namespace kestrel {

// What the Printer class takes from a Selector: the printer chosen in its last successful
// print dialog (null when there is none), and taking it back once a document has used it.
const PrintDialogResult* ChosenPrinter(CIBaseClassImpl* selector);
void TakeBackPrinter(CIBaseClassImpl* selector);

}  // namespace kestrel
