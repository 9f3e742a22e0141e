// Printing as the Printer class uses it: a document of pages on a printer, each page drawn with
// pictures and text in the printer's device pixels.
//
// Where a document goes: the printer chosen in a print dialog, else the system's default
// printer. Without a printer (no print queue, or KESTREL_PRINT_DIR set), documents become PDF
// files in the folder KESTREL_PRINT_DIR names (default: the user's documents folder), one file
// per document, "<name>-<n>.pdf" with the first free n; each file's path is written on standard
// error when the document ends.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "graphics/font.h"
#include "graphics/rect.h"

namespace kestrel {

struct PrintTarget {
    std::string printerName;  // empty: the default printer
    std::string outputFile;   // host path: print into this file
};

class IPrintJob {
public:
    virtual ~IPrintJob() = default;
    // The printable page in device pixels and the device's resolution.
    virtual int PageWidth() = 0;
    virtual int PageHeight() = 0;
    virtual int DotsPerInchX() = 0;
    virtual int DotsPerInchY() = 0;
    virtual bool StartPage() = 0;
    virtual bool EndPage() = 0;
    // A picture of 0xAARRGGBB pixels (rows of `width`) stretched into `destination`.
    virtual void DrawImage(const uint32_t* pixels, int width, int height, const cRect& destination) = 0;
    // Program text wrapped into `area` (tabs every 8 characters), in `font` (null: a 12-point
    // face of the system); the number of bytes of `text` that fit.
    virtual size_t DrawText(std::string_view text, const cRect& area, const FontDescription* font) = 0;
    // A small rich-text document (the rich edit's RichText) laid out inside `area` of every
    // page, over as many pages as it needs, each started and ended here. False when the device
    // cannot lay out rich text: the caller then prints the plain text.
    virtual bool DrawRichText(std::string_view /*rtf*/, const cRect& /*area*/) { return false; }
    // Ends the document (true when it was sent) or drops it.
    virtual bool Finish() = 0;
    virtual void Abort() = 0;
};

class IPrinting {
public:
    virtual ~IPrinting() = default;
    // Opens a document; null when no printer and no file can take it.
    virtual std::unique_ptr<IPrintJob> StartDocument(std::string_view name, const PrintTarget& target) = 0;
};

}  // namespace kestrel
