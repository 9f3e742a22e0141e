// The system's standard dialogs as the Selector class uses them: colour, file open and save,
// font, print and print set-up, and directory choice, plus the list of installed font families.
// Every dialog is modal and returns when the user closes it; false means cancelled (or failed).
// Paths crossing this interface are host paths; texts (titles, filters, faces) are program
// texts in the program's code page.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "graphics/font.h"

namespace kestrel {

class INativeWindow;

struct FileDialogRequest {
    bool save = false;
    std::string title;                                        // empty: the system's title
    std::vector<std::pair<std::string, std::string>> filters;  // description, patterns ("*.txt;*.md")
    int filterIndex = 0;                                      // 1-based; 0: the first
    std::string initialName;                                  // host path or bare name; may be empty
    std::string initialDirectory;                             // host path; may be empty or missing
    std::string defaultExtension;                             // without the dot
    uint32_t flags = 0;                                       // the file-dialog flag values scripts pass
};

struct PrintDialogRequest {
    bool setup = false;  // the print set-up (page) dialog: nothing but OK or cancel is reported
    int fromPage = 1, toPage = 1, minPage = 1, maxPage = 1, copies = 1;
    uint32_t flags = 0;  // the print-dialog flag values scripts pass
};

struct PrintDialogResult {
    int fromPage = 0, toPage = 0, copies = 1;
    bool pageRange = false;    // the user chose a range of pages
    bool printToFile = false;  // the user chose printing to a file
    std::string printerName;   // the chosen printer (empty: the default one)
    std::string outputFile;    // host path of the file printed to, when printToFile
};

class ICommonDialogs {
public:
    virtual ~ICommonDialogs() = default;
    // `rgb` (0xRRGGBB) holds the initial colour and receives the choice; `custom` the 16 custom
    // colours, kept between calls.
    virtual bool ChooseColor(INativeWindow* owner, uint32_t& rgb, uint32_t (&custom)[16]) = 0;
    // The chosen files as host paths (several only with multiple selection).
    virtual bool ChooseFiles(INativeWindow* owner, const FileDialogRequest& request, std::vector<std::string>& files) = 0;
    // `font` and `rgb` hold the initial choice and receive the result.
    virtual bool ChooseFont(INativeWindow* owner, FontDescription& font, uint32_t& rgb) = 0;
    virtual bool Print(INativeWindow* owner, const PrintDialogRequest& request, PrintDialogResult& result) = 0;
    // `directory` holds the initial directory (host path, may be empty) and receives the choice.
    virtual bool ChooseDirectory(INativeWindow* owner, const std::string& title, std::string& directory) = 0;
    // The face names of the installed font families, in the system's order.
    virtual std::vector<std::string> FontFamilies() = 0;
};

// Without anyone to see them: every dialog answers as cancelled, unless an answer is scripted
// for its kind in the environment (for programs tested in CI), read at each call:
//   KESTREL_DIALOG_COLOR      0xRRGGBB (or decimal)
//   KESTREL_DIALOG_FILE       host paths separated by "|" (several: a multiple selection)
//   KESTREL_DIALOG_FONT       face,height[,weight[,italic[,underline[,strikeout[,0xRRGGBB]]]]]
//   KESTREL_DIALOG_PRINT      from,to[,copies[,file]] (file: a host path printed to)
//   KESTREL_DIALOG_DIRECTORY  a host path
// An empty value or "cancel" answers as cancelled. The font families come from `families`.
class CScriptedDialogs : public ICommonDialogs {
public:
    bool ChooseColor(INativeWindow* owner, uint32_t& rgb, uint32_t (&custom)[16]) override;
    bool ChooseFiles(INativeWindow* owner, const FileDialogRequest& request, std::vector<std::string>& files) override;
    bool ChooseFont(INativeWindow* owner, FontDescription& font, uint32_t& rgb) override;
    bool Print(INativeWindow* owner, const PrintDialogRequest& request, PrintDialogResult& result) override;
    bool ChooseDirectory(INativeWindow* owner, const std::string& title, std::string& directory) override;
    std::vector<std::string> FontFamilies() override { return families; }

    std::vector<std::string> families = {"Arial", "Courier New", "Times New Roman"};
};

}  // namespace kestrel
