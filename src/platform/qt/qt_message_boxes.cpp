/*
 * Shows a message box built from a MessageBox-style word and returns the button id it answers
 * with. The low four bits pick a button set from kSets, the 0xF0 bits pick the icon, and the
 * clicked standard button is mapped back to its id through the same table. Offscreen, the text is
 * printed to standard error and the default answer returned instead.
 */
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <string>

#include "platform/qt/qt_strings.h"
#include "platform/qt/qt_window_system.h"

namespace kestrel {

namespace {

// Pairs a Qt standard button with the id returned when it is clicked.
struct Button {
    QMessageBox::StandardButton qt;
    int id;  // IDOK 1, IDCANCEL 2, IDABORT 3, IDRETRY 4, IDIGNORE 5, IDYES 6, IDNO 7
};

// The buttons of each button set (the low four bits of the style).
constexpr Button kSets[6][3] = {
    {{QMessageBox::Ok, 1}, {QMessageBox::NoButton, 0}, {QMessageBox::NoButton, 0}},
    {{QMessageBox::Ok, 1}, {QMessageBox::Cancel, 2}, {QMessageBox::NoButton, 0}},
    {{QMessageBox::Abort, 3}, {QMessageBox::Retry, 4}, {QMessageBox::Ignore, 5}},
    {{QMessageBox::Yes, 6}, {QMessageBox::No, 7}, {QMessageBox::Cancel, 2}},
    {{QMessageBox::Yes, 6}, {QMessageBox::No, 7}, {QMessageBox::NoButton, 0}},
    {{QMessageBox::Retry, 4}, {QMessageBox::Cancel, 2}, {QMessageBox::NoButton, 0}},
};

}  // namespace

int QtMessageBoxes::Show(std::string_view text, std::string_view caption, uint32_t style) {
    return ShowOwned(nullptr, text, caption, style);
}

int QtMessageBoxes::ShowOwned(INativeWindow* owner, std::string_view text, std::string_view caption, uint32_t style) {
    if (m_offscreen) {
        // Nobody can see it: said on standard error, answered with the default button.
        std::string line;
        if (!caption.empty()) line = AnsiToUtf8(caption) + ": ";
        line += AnsiToUtf8(text);
        std::fprintf(stderr, "%s\n", line.c_str());
        return DefaultMessageBoxAnswer(style);
    }
    // The owner is assumed to be a QtNativeWindow so that its widget can parent the box.
    QWidget* parent = owner != nullptr ? static_cast<QtNativeWindow*>(owner)->Widget() : nullptr;
    QMessageBox box(parent);
    box.setWindowTitle(ProgramText(caption));
    box.setText(ProgramText(text));
    // For example, style 0x24 gives the Question icon; 0x50 and above in these bits give no icon.
    switch (style & 0xF0) {
        case 0x10: box.setIcon(QMessageBox::Critical); break;
        case 0x20: box.setIcon(QMessageBox::Question); break;
        case 0x30: box.setIcon(QMessageBox::Warning); break;
        case 0x40: box.setIcon(QMessageBox::Information); break;
        default: break;
    }
    if (style & 0x41000) box.setWindowFlag(Qt::WindowStaysOnTopHint);  // top-most, system modal
    // Sets above 5 fall back to set 0, OK alone; 0x24 picks set 4, Yes and No.
    const uint32_t set = (style & 0xF) <= 5 ? (style & 0xF) : 0;
    const int defaultId = DefaultMessageBoxAnswer(style);
    QAbstractButton* escape = nullptr;
    for (const Button& b : kSets[set]) {
        if (b.qt == QMessageBox::NoButton) continue;
        QPushButton* button = box.addButton(b.qt);
        if (b.id == defaultId) box.setDefaultButton(button);
        // Escape goes to Cancel (id 2) where the set has one, and to OK in set 0; the
        // Abort/Retry/Ignore and Yes/No sets get no escape button.
        if (b.id == 2 || (escape == nullptr && set == 0)) escape = button;
    }
    if (escape != nullptr) box.setEscapeButton(escape);
    box.exec();
    const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    for (const Button& b : kSets[set]) {
        if (b.qt == clicked && b.qt != QMessageBox::NoButton) return b.id;
    }
    // A close that matches no button in the set answers with the default id.
    return defaultId;
}

}  // namespace kestrel
