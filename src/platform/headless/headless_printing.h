// Printing without a window back end: every document becomes a PDF file, as documents without a
// printer do with the Qt back end ("<name>-<n>.pdf" in the folder KESTREL_PRINT_DIR names, else
// the user's documents folder, else home; a file chosen in the print dialog when there is one).
// Pages are A4 at 300 dots per inch; pictures keep their pixels, text is set in the PDF's own
// Courier at 12 points, wrapped at words, tabs every eight characters. The file's path is
// written on standard error when the document ends; a cancelled document leaves no file.
#pragma once
#include <memory>

#include "platform/printing.h"

namespace kestrel {

std::unique_ptr<IPrinting> MakePdfPrinting();

}  // namespace kestrel
