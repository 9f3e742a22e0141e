/*
 * Shows the common dialogs with Qt's own, non-native widgets and turns their answers back into the
 * program's records, and prints documents through QPrinter. Each dialog method first asks Shown();
 * when that says no, the scripted base class answers instead. Otherwise Run shows the dialog
 * modally and lets a test driver act on it once the loop turns. StartDocument picks a target (an
 * explicit file, a named printer or a numbered PDF in a print folder) and hands the opened printer
 * to a QtPrintJob. That job's painter stays active from Begin until Finish or Abort, and its
 * drawing calls return how much fit so callers can continue on later pages.
 */
#include "platform/qt/qt_dialogs.h"

#include <QAbstractTextDocumentLayout>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QImage>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "platform/qt/qt_controls.h"
#include "platform/qt/qt_strings.h"
#include "platform/qt/qt_window_system.h"

namespace kestrel {

namespace {

QWidget* OwnerWidget(INativeWindow* owner) {
    // The owner must be a QtNativeWindow; a null owner gives a dialog without a parent.
    return owner != nullptr ? static_cast<QtNativeWindow*>(owner)->Widget() : nullptr;
}

// Runs a dialog modally; a test's driver acts on it once the loop turns.
int Run(QDialog& dialog) {
    // A zero-delay timer queues the driver so it runs inside exec's loop after the dialog is
    // shown, with the dialog as its argument.
    if (QtCommonDialogs::driver) {
        QDialog* shown = &dialog;
        QTimer::singleShot(0, &dialog, [shown] { QtCommonDialogs::driver(shown); });
    }
    return dialog.exec();
}

// Host paths are read and written as UTF-8, unlike program text, which goes through ProgramText
// and ProgramBytes.
QString HostText(const std::string& hostPath) { return QString::fromUtf8(hostPath.data(), static_cast<qsizetype>(hostPath.size())); }
std::string HostBytes(const QString& path) { return path.toUtf8().toStdString(); }

// QFont from a logical-font description; the height is a character height in pixels when
// negative and a cell height when positive (both taken as the pixel size here).
QFont ToQFont(const FontDescription& d) {
    QFont f(ProgramText(d.face));
    // A zero height falls back to 16 pixels, and the sign is dropped, so -12 and 12 both give 12
    // pixels.
    f.setPixelSize(std::max(1, std::abs(d.height != 0 ? d.height : 16)));
    // Weight zero means 400; any other weight is clamped to Qt's range of 1 to 1000.
    f.setWeight(static_cast<QFont::Weight>(std::clamp(d.weight != 0 ? d.weight : 400, 1, 1000)));
    f.setItalic(d.italic != 0);
    f.setUnderline(d.underline != 0);
    f.setStrikeOut(d.strikeOut != 0);
    return f;
}

}  // namespace

bool QtCommonDialogs::ChooseColor(INativeWindow* owner, uint32_t& rgb, uint32_t (&custom)[16]) {
    if (!Shown()) return CScriptedDialogs::ChooseColor(owner, rgb, custom);
    // The 16 custom colours are shared by all colour dialogs, so they are loaded before showing.
    // They are read back after it closes even when it is cancelled, keeping the user's edits.
    for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, QColor::fromRgb(custom[i] & 0xFFFFFF));
    QColorDialog dialog(QColor::fromRgb(rgb & 0xFFFFFF), OwnerWidget(owner));
    dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    const bool ok = Run(dialog) == QDialog::Accepted;
    for (int i = 0; i < 16; ++i) custom[i] = QColorDialog::customColor(i).rgb() & 0xFFFFFF;
    if (!ok) return false;
    rgb = dialog.selectedColor().rgb() & 0xFFFFFF;
    return true;
}

bool QtCommonDialogs::ChooseFiles(INativeWindow* owner, const FileDialogRequest& r, std::vector<std::string>& files) {
    if (!Shown()) return CScriptedDialogs::ChooseFiles(owner, r, files);
    QFileDialog dialog(OwnerWidget(owner));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (!r.title.empty()) dialog.setWindowTitle(ProgramText(r.title));
    QStringList filters;
    for (const auto& [description, patterns] : r.filters) {
        QString p = ProgramText(patterns);
        // Semicolon-separated patterns become space-separated, as Qt's filters take them: a
        // description Text with *.txt;*.log becomes Text (*.txt *.log).
        p.replace(';', ' ');
        filters << ProgramText(description) + " (" + p + ")";
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // filterIndex counts from 1; anything outside 1 to the filter count selects the first, so
        // 0, or 5 with three filters, gives index 0.
        const int index = r.filterIndex >= 1 && r.filterIndex <= filters.size() ? r.filterIndex - 1 : 0;
        dialog.selectNameFilter(filters[index]);
    }
    if (!r.defaultExtension.empty()) dialog.setDefaultSuffix(ProgramText(r.defaultExtension));
    if (r.save) {
        dialog.setFileMode(QFileDialog::AnyFile);
        // Unless bit 0x2 is set, saving over an existing file is not confirmed.
        if ((r.flags & 0x2) == 0) dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    } else {
        const bool many = (r.flags & 0x200) != 0;
        // The file must exist when bit 0x1000 is set or bit 0x2000 is clear, so only 0x2000
        // without 0x1000 allows a new name. Bit 0x200, many files, outranks both.
        const bool mustExist = (r.flags & 0x1000) != 0 || (r.flags & 0x2000) == 0;
        dialog.setFileMode(many ? QFileDialog::ExistingFiles : mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    if ((r.flags & 0x100000) != 0) dialog.setOption(QFileDialog::DontResolveSymlinks, true);
    // An initial folder that is not a directory is ignored, leaving Qt's default folder.
    if (!r.initialDirectory.empty() && QFileInfo(HostText(r.initialDirectory)).isDir())
        dialog.setDirectory(HostText(r.initialDirectory));
    if (!r.initialName.empty()) dialog.selectFile(HostText(r.initialName));
    if (Run(dialog) != QDialog::Accepted) return false;
    files.clear();
    // cleanPath removes repeated separators and dot segments; an empty list reports failure.
    for (const QString& f : dialog.selectedFiles()) files.push_back(HostBytes(QDir::cleanPath(f)));
    return !files.empty();
}

bool QtCommonDialogs::ChooseFont(INativeWindow* owner, FontDescription& font, uint32_t& rgb) {
    if (!Shown()) return CScriptedDialogs::ChooseFont(owner, font, rgb);
    QFontDialog dialog(ToQFont(font), OwnerWidget(owner));
    dialog.setOption(QFontDialog::DontUseNativeDialog, true);
    if (Run(dialog) != QDialog::Accepted) return false;
    const QFont f = dialog.selectedFont();
    // The face name is cut to at most 31 bytes.
    font.face = ProgramBytes(f.family()).substr(0, 31);
    // A size given in points converts at 96 dots per inch, rounded: 12 points gives 12 * 96 / 72 +
    // 0.5 = 16.5, so 16 pixels.
    const int pixels = f.pixelSize() > 0 ? f.pixelSize() : static_cast<int>(f.pointSizeF() * 96.0 / 72.0 + 0.5);
    // Stored negative, marking it as a character height.
    font.height = -std::max(1, pixels);
    font.weight = f.weight();
    font.italic = f.italic();
    font.underline = f.underline();
    font.strikeOut = f.strikeOut();
    (void)rgb;  // Qt's font dialog offers no colour: the initial one stands
    return true;
}

bool QtCommonDialogs::Print(INativeWindow* owner, const PrintDialogRequest& r, PrintDialogResult& result) {
    if (!Shown()) return CScriptedDialogs::Print(owner, r, result);
    QPrinter printer;
    // A page-setup request reports only whether it was accepted; result is left as it was.
    if (r.setup) {
        QPageSetupDialog dialog(&printer, OwnerWidget(owner));
        return Run(dialog) == QDialog::Accepted;
    }
    printer.setFromTo(r.fromPage, r.toPage);
    printer.setCopyCount(std::max(1, r.copies));
    QPrintDialog dialog(&printer, OwnerWidget(owner));
    dialog.setMinMax(r.minPage, r.maxPage);
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintShowPageSize;
    if ((r.flags & 0x8) == 0) options |= QAbstractPrintDialog::PrintPageRange;       // NOPAGENUMS
    if ((r.flags & 0x4) == 0) options |= QAbstractPrintDialog::PrintSelection;       // NOSELECTION
    if ((r.flags & 0x180000) == 0) options |= QAbstractPrintDialog::PrintToFile;     // DISABLE/HIDEPRINTTOFILE
    options |= QAbstractPrintDialog::PrintCollateCopies;
    dialog.setOptions(options);
    // With bit 0x2 set, the dialog opens with the page range chosen.
    if (r.flags & 0x2) dialog.setPrintRange(QAbstractPrintDialog::PageRange);
    if (Run(dialog) != QDialog::Accepted) return false;
    // result is reset, so fields the dialog does not fill keep their defaults.
    result = {};
    result.pageRange = printer.printRange() == QPrinter::PageRange;
    result.fromPage = printer.fromPage();
    result.toPage = printer.toPage();
    result.copies = printer.copyCount();
    result.printerName = ProgramBytes(printer.printerName());
    // Printing to a file counts only for PDF output that has a file name.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        result.printToFile = true;
        result.outputFile = HostBytes(printer.outputFileName());
    }
    return true;
}

bool QtCommonDialogs::ChooseDirectory(INativeWindow* owner, const std::string& title, std::string& directory) {
    if (!Shown()) return CScriptedDialogs::ChooseDirectory(owner, title, directory);
    QFileDialog dialog(OwnerWidget(owner), ProgramText(title));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!directory.empty() && QFileInfo(HostText(directory)).isDir()) dialog.setDirectory(HostText(directory));
    // A dialog accepted with nothing selected counts as cancelled.
    if (Run(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    directory = HostBytes(QDir::cleanPath(dialog.selectedFiles().front()));
    return true;
}

std::vector<std::string> QtCommonDialogs::FontFamilies() {
    std::vector<std::string> names;
    for (const QString& family : QFontDatabase::families()) names.push_back(ProgramBytes(family));
    return names;
}

// ---- printing ----

namespace {

// The folder that documents without a printer go to.
QString PrintFolder() {
    // KESTREL_PRINT_DIR, when set and not empty, overrides the documents folder.
    if (const char* dir = std::getenv("KESTREL_PRINT_DIR"); dir != nullptr && *dir != '\0') return QString::fromUtf8(dir);
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when no documents folder is known.
    return documents.isEmpty() ? QDir::homePath() : documents;
}

// "<name>-<n>.pdf" with the first n that names no file yet; the name keeps letters, digits
// and a few safe signs, so that a document name cannot reach another folder.
QString NextPdfName(const QString& folder, const QString& name) {
    QString stem;
    // Every other character becomes an underscore, so Q3/report becomes Q3_report.
    for (QChar c : name) stem += c.isLetterOrNumber() || c == '-' || c == '_' || c == ' ' ? c : QChar('_');
    stem = stem.trimmed();
    // A name with nothing left after trimming becomes Document.
    if (stem.isEmpty()) stem = "Document";
    // The folder is created if missing, so the first PDF of a fresh folder can be written.
    QDir().mkpath(folder);
    // Counts up from 1 until a name is free: with Report-1.pdf and Report-2.pdf present,
    // Report-3.pdf is returned.
    for (int n = 1;; ++n) {
        const QString path = QDir(folder).filePath(QString("%1-%2.pdf").arg(stem).arg(n));
        if (!QFileInfo::exists(path)) return path;
    }
}

// Owns the printer and a painter on it; Begin must succeed before anything draws, and an active
// painter marks a live job. m_pages counts the pages started.
class QtPrintJob final : public IPrintJob {
public:
    QtPrintJob(std::unique_ptr<QPrinter> printer, QString announce)
        : m_printer(std::move(printer)), m_announce(std::move(announce)) {}
    // A job dropped while still painting is aborted, which also deletes a partial PDF.
    ~QtPrintJob() override {
        if (m_painter.isActive()) Abort();
    }

    bool Begin() { return m_painter.begin(m_printer.get()); }

    // Sizes are in device pixels at the printer's resolution.
    int PageWidth() override { return m_printer->width(); }
    int PageHeight() override { return m_printer->height(); }
    int DotsPerInchX() override { return m_printer->logicalDpiX(); }
    int DotsPerInchY() override { return m_printer->logicalDpiY(); }

    bool StartPage() override {
        // The printer opens on its first page; every later page is a new one.
        if (m_pages > 0 && !m_printer->newPage()) return false;
        ++m_pages;
        return true;
    }
    // A page ends only when the next one starts or the painter ends; the result just tells whether
    // the job is live.
    bool EndPage() override { return m_painter.isActive(); }

    void DrawImage(const uint32_t* pixels, int width, int height, const cRect& d) override {
        if (!m_painter.isActive() || width <= 0 || height <= 0) return;
        // The image wraps the caller's pixels without copying, four bytes per pixel per row, and
        // is scaled into d.
        const QImage image(reinterpret_cast<const uchar*>(pixels), width, height, width * 4, QImage::Format_RGB32);
        m_painter.drawImage(QRect(d.x, d.y, d.w, d.h), image);
    }

    size_t DrawText(std::string_view text, const cRect& area, const FontDescription* font) override {
        if (!m_painter.isActive()) return 0;
        // Without a font, 12-point Arial is used.
        QFont f = font != nullptr ? ToQFont(*font) : QFont("Arial");
        if (font == nullptr) f.setPointSize(12);
        m_painter.setFont(f);
        m_painter.setPen(Qt::black);
        const QString all = ProgramText(text);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Tab stops fall every 8 space widths of this font, measured on the printer.
        option.setTabStopDistance(QFontMetricsF(f, m_printer.get()).horizontalAdvance(' ') * 8);
        const qreal width = area.w, height = area.h;
        qreal y = 0;
        int end = 0;  // characters printed so far
        // One layout per paragraph; lines are placed while they fit the page.
        int start = 0;
        // The test lets an empty text, or one ending in a newline, run once more for its empty
        // last paragraph.
        while (start <= all.size()) {
            int stop = all.indexOf('\n', start);
            if (stop < 0) stop = static_cast<int>(all.size());
            QString paragraph = all.mid(start, stop - start);
            // A CR before the LF is dropped so CR LF line ends do not print a stray character.
            if (paragraph.endsWith('\r')) paragraph.chop(1);
            QTextLayout layout(paragraph, f, m_printer.get());
            layout.setTextOption(option);
            layout.beginLayout();
            bool full = false;
            int done = 0, placed = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                // A line that would pass the bottom of the area ends the layout for this page.
                if (y + line.height() > height) {
                    full = true;
                    break;
                }
                line.setPosition(QPointF(0, y));
                y += line.height();
                done = line.textStart() + line.textLength();
                ++placed;
            }
            layout.endLayout();
            // Only the lines that fit are drawn; the one that did not stays for the next page.
            for (int i = 0; i < placed; ++i) layout.lineAt(i).draw(&m_painter, QPointF(area.x, area.y));
            if (full) {
                // done counts within the paragraph, so start + done is the index in the whole
                // text.
                end = start + done;
                break;
            }
            // The newline itself counts as printed.
            end = stop + 1;
            start = stop + 1;
            if (stop >= all.size()) break;
        }
        end = std::min<int>(end, static_cast<int>(all.size()));
        // Returns bytes of the caller's text: its full size when everything fit, else the byte
        // length of the printed prefix. For ab\ncd with only one line fitting, end is 3, the
        // prefix ab\n.
        return end >= all.size() ? text.size() : ProgramBytes(all.left(end)).size();
    }

    bool DrawRichText(std::string_view rtf, const cRect& area) override {
        if (!m_painter.isActive() || area.w <= 0 || area.h <= 0) return false;
        QTextDocument document;
        // Sizes in points are laid out at the printer's resolution.
        document.documentLayout()->setPaintDevice(m_printer.get());
        QFont font("Arial");
        font.setPointSize(12);
        document.setDefaultFont(font);
        document.setDocumentMargin(0);
        ReadRichText(rtf, document);
        // The page size splits the document into pages of the area's height, drawn below one strip
        // at a time.
        document.setPageSize(QSizeF(area.w, area.h));
        const int pages = std::max(1, document.pageCount());
        for (int page = 0; page < pages; ++page) {
            // When a page cannot start, drawing stops and the call still returns true.
            if (!StartPage()) return true;
            // Each page shows its own strip of the laid-out document.
            const QRectF strip(0, static_cast<qreal>(page) * area.h, area.w, area.h);
            m_painter.save();
            // Moving up by the strip's top puts that page's slice into the area: with area.h 1000,
            // page 2 draws document heights 2000 to 3000 at area.y.
            m_painter.translate(area.x, area.y - strip.top());
            m_painter.setClipRect(strip);
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = strip;
            // Text is drawn black whatever the widget palette holds.
            context.palette.setColor(QPalette::Text, Qt::black);
            document.documentLayout()->draw(&m_painter, context);
            m_painter.restore();
            EndPage();
        }
        return true;
    }

    bool Finish() override {
        if (!m_painter.isActive()) return false;
        const bool ok = m_painter.end();
        if (ok && !m_announce.isEmpty()) std::fprintf(stderr, "kestrel: printed to %s\n", m_announce.toUtf8().constData());
        return ok;
    }
    void Abort() override {
        if (!m_painter.isActive()) return;
        // The printer is aborted before the painter ends so the job is discarded; a partly written
        // PDF is then deleted.
        m_printer->abort();
        m_painter.end();
        if (!m_announce.isEmpty()) QFile::remove(m_announce);
    }

private:
    std::unique_ptr<QPrinter> m_printer;
    QPainter m_painter;
    QString m_announce;  // the PDF file written, said on standard error at the end
    int m_pages = 0;
};

}  // namespace

std::unique_ptr<IPrintJob> QtPrinting::StartDocument(std::string_view name, const PrintTarget& target) {
    // Targets are chosen in order: an explicit output file, a named printer unless the print
    // folder is forced, a numbered PDF when the folder is forced or no default printer exists, and
    // otherwise the default printer.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QString file;
    const char* dir = std::getenv("KESTREL_PRINT_DIR");
    const bool forcedFolder = dir != nullptr && *dir != '\0';
    if (!target.outputFile.empty()) {
        file = HostText(target.outputFile);
    } else if (!forcedFolder && !target.printerName.empty()) {
        printer->setPrinterName(ProgramText(target.printerName));
    } else if (forcedFolder || QPrinterInfo::defaultPrinter().isNull()) {
        file = NextPdfName(PrintFolder(), ProgramText(name));
    }
    if (!file.isEmpty()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(file);
        printer->setFullPage(true);  // a file has no margins the device cannot print
        printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    }
    // Every target prints at 300 dots per inch.
    printer->setResolution(300);
    printer->setDocName(name.empty() ? QString() : ProgramText(name));
    // file stays empty for real printers, so nothing is announced or deleted for them.
    auto job = std::make_unique<QtPrintJob>(std::move(printer), file);
    // A printer that cannot begin painting gives null.
    if (!job->Begin()) return nullptr;
    return job;
}

}  // namespace kestrel
