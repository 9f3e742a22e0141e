// The standard dialogs and printing through Qt: QColorDialog, QFileDialog, QFontDialog,
// QPrintDialog and QPageSetupDialog; QPrinter and QPainter for documents.
#pragma once
#include <functional>

#include "platform/common_dialogs.h"
#include "platform/printing.h"

class QDialog;

namespace kestrel {

class QtCommonDialogs final : public CScriptedDialogs {
public:
    explicit QtCommonDialogs(bool offscreen) : m_offscreen(offscreen) {}
    bool ChooseColor(INativeWindow* owner, uint32_t& rgb, uint32_t (&custom)[16]) override;
    bool ChooseFiles(INativeWindow* owner, const FileDialogRequest& request, std::vector<std::string>& files) override;
    bool ChooseFont(INativeWindow* owner, FontDescription& font, uint32_t& rgb) override;
    bool Print(INativeWindow* owner, const PrintDialogRequest& request, PrintDialogResult& result) override;
    bool ChooseDirectory(INativeWindow* owner, const std::string& title, std::string& directory) override;
    std::vector<std::string> FontFamilies() override;

    // Offscreen, the dialogs answer from the environment as nobody can see them, unless a
    // driver is set (tests): the real dialog then runs and the driver acts on it once it shows.
    static inline std::function<void(QDialog*)> driver;

private:
    bool Shown() const { return !m_offscreen || driver != nullptr; }
    bool m_offscreen;
};

class QtPrinting final : public IPrinting {
public:
    std::unique_ptr<IPrintJob> StartDocument(std::string_view name, const PrintTarget& target) override;
};

}  // namespace kestrel
