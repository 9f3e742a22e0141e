/*
 * Turns every printed document into a PDF file. PdfPrinting::StartDocument picks the path and
 * hands it to a PdfJob: either the target's output file, or a new numbered file it reserves in the
 * print folder. The job keeps everything in memory. Drawing appends operators to the current
 * page's content, and each image is stored as a compressed object as soon as it is drawn. Finish
 * numbers the catalogue, page tree and font as objects 1 to 3, puts each page's content and page
 * objects after the images, and writes the file in one go. Abort, or destroying an unfinished job,
 * removes the file instead.
 */
#include "platform/headless/headless_printing.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/posix/host_info.h"

namespace kestrel {

namespace {

// An A4 sheet at 300 dots per inch, in device pixels and in points.
constexpr int kDpi = 300;
// At 0.24 points per pixel, the sheet is 595.2 × 841.92 points.
constexpr int kPageWidth = 2480;
constexpr int kPageHeight = 3508;
constexpr double kPointsPerPixel = 72.0 / kDpi;
constexpr double kSheetWidth = kPageWidth * kPointsPerPixel;
constexpr double kSheetHeight = kPageHeight * kPointsPerPixel;
// Text is set in the PDF's own Courier (every viewer has it): each character 0.6 of the size.
constexpr double kAdvance = 0.6;

// Three decimals for the PDF operators: 595.2 gives "595.200".
std::string Number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", v);
    return buffer;
}

// The folder that documents go to: KESTREL_PRINT_DIR, else the user's documents folder, else home.
std::filesystem::path PrintFolder() {
    // A variable that is set but empty counts as unset.
    if (const char* dir = std::getenv("KESTREL_PRINT_DIR"); dir != nullptr && *dir != '\0') return dir;
    const std::filesystem::path home = HomeDirectory();
    std::error_code ec;
    // An error while checking counts as no documents folder.
    if (std::filesystem::is_directory(home / "Documents", ec)) return home / "Documents";
    return home;
}

// The document name made safe for a file name: letters, digits, space, '-' and '_' stay.
std::string FileStem(std::string_view name) {
    std::string stem;
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        // Each byte of 0x80 or above becomes '_', so a character stored as two bytes gives two
        // underscores; "  a/b  " becomes "a_b" after the trim below.
        stem += (b < 0x80 && std::isalnum(b) != 0) || c == '-' || c == '_' || c == ' ' ? c : '_';
    }
    const size_t first = stem.find_first_not_of(' ');
    // A name that is empty or only spaces gives "Document".
    if (first == std::string::npos) return "Document";
    stem = stem.substr(first, stem.find_last_not_of(' ') - first + 1);
    return stem;
}

class PdfJob final : public IPrintJob {
public:
    explicit PdfJob(std::filesystem::path path) : m_path(std::move(path)) {}
    // A job destroyed without Finish is aborted, which removes its file.
    ~PdfJob() override {
        if (!m_done) Abort();
    }

    // The same A4 page, whatever the target asked for.
    int PageWidth() override { return kPageWidth; }
    int PageHeight() override { return kPageHeight; }
    int DotsPerInchX() override { return kDpi; }
    int DotsPerInchY() override { return kDpi; }

    // The first call takes the page that drawing may already have opened, and each later call adds
    // one. So DrawText then StartPage gives one page, while StartPage twice gives two. It returns
    // false once the job has finished or been aborted.
    bool StartPage() override {
        // The first page is open from the start (what is drawn before it lands there).
        if (m_started > 0 || m_pages.empty()) m_pages.emplace_back();
        ++m_started;
        return !m_done;
    }
    // Pages have nothing to close: a page ends only when the next StartPage opens another.
    bool EndPage() override { return !m_done; }

    // Pixels are read with red in bits 16–23, green in 8–15 and blue in 0–7; the top byte is
    // dropped.
    void DrawImage(const uint32_t* pixels, int width, int height, const cRect& d) override {
        if (m_done || pixels == nullptr || width <= 0 || height <= 0 || d.w <= 0 || d.h <= 0) return;
        std::string rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, '\0');
        char* out = rgb.data();
        for (size_t i = 0, n = static_cast<size_t>(width) * static_cast<size_t>(height); i < n; ++i) {
            *out++ = static_cast<char>((pixels[i] >> 16) & 0xFF);
            *out++ = static_cast<char>((pixels[i] >> 8) & 0xFF);
            *out++ = static_cast<char>(pixels[i] & 0xFF);
        }
        // Each image becomes its own compressed object, named in the page's resources as /Im
        // followed by its object number.
        const int object = AddObject("<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                                         std::to_string(height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8",
                                     rgb);
        Page& page = CurrentPage();
        page.images.push_back(object);
        // The cm matrix stretches the unit image square to d in points, and the y axis is flipped
        // because PDF counts upward from the bottom. For example, d = {0, 0, 100, 50} draws 24 ×
        // 12 points with its lower edge at 841.92 − 12 = 829.92.
        page.content += "q " + Number(d.w * kPointsPerPixel) + " 0 0 " + Number(d.h * kPointsPerPixel) + " " +
                        Number(d.x * kPointsPerPixel) + " " + Number(kSheetHeight - (d.y + d.h) * kPointsPerPixel) +
                        " cm /Im" + std::to_string(object) + " Do Q\n";
    }

    // Returns how many bytes of text were set. When the area runs out of rows, this is the offset
    // of the first byte left over, for the caller to pass on. The default size of 12 points is 50
    // device pixels, so lines are 60 pixels apart and a 600-pixel-wide area holds 20 columns.
    size_t DrawText(std::string_view text, const cRect& area, const FontDescription* font) override {
        if (m_done) return 0;
        // Sizes in device pixels: 12 points, or the font's height.
        const double size = font != nullptr && font->height != 0 ? std::abs(font->height) : 12.0 / kPointsPerPixel;
        const double lineHeight = size * 1.2;
        const int columns = std::max(1, static_cast<int>(area.w / (size * kAdvance)));
        const int rows = static_cast<int>(area.h / lineHeight);
        Page& page = CurrentPage();
        int row = 0;
        size_t at = 0;
        // Empty text still runs once, setting one empty line.
        while (at < text.size() || (at == 0 && text.empty())) {
            // The area is full, so the rest of the text is not drawn.
            if (row >= rows) return at;
            // One line: up to `columns` characters (tabs every eight), broken after a space
            // where the line is full.
            std::string line;
            size_t i = at, lastSpace = std::string_view::npos;
            size_t lineAtSpace = 0;
            bool paragraphEnds = false;
            while (i < text.size()) {
                const char c = text[i];
                if (c == '\n') {
                    paragraphEnds = true;
                    break;
                }
                if (c == '\r') {
                    ++i;
                    continue;
                }
                // A tab widens to the next multiple of eight: at column 3 it adds 5 spaces.
                const size_t width = c == '\t' ? 8 - line.size() % 8 : 1;
                // The character that does not fit stays at i for the next line.
                if (line.size() + width > static_cast<size_t>(columns)) break;
                if (c == '\t') {
                    line.append(width, ' ');
                } else {
                    line += c;
                }
                ++i;
                // lastSpace is the index just after the space, and lineAtSpace is the line's
                // length including it.
                if (c == ' ' || c == '\t') {
                    lastSpace = i;
                    lineAtSpace = line.size();
                }
            }
            size_t next = i;
            // With 10 columns, "hello world again" fills "hello worl" and stops at 'd'. The line
            // is then cut back to "hello ", and the next line starts at "world". A newline is
            // consumed and ends the line where it stands; a line with no space is broken mid-word
            // at i.
            if (paragraphEnds) {
                next = i + 1;
            } else if (i < text.size() && lastSpace != std::string_view::npos) {
                // Full: the words that do not fit go to the next line.
                line.resize(lineAtSpace);
                next = lastSpace;
            }
            // A tab wider than the whole area is skipped this way, so the loop always moves
            // forward.
            if (next == at && !paragraphEnds && i < text.size()) next = at + 1;  // no room for one character
            // The baseline sits 0.8 of the size below the line's top, then is flipped to PDF's
            // upward y as images are.
            const double baseline = area.y + row * lineHeight + size * 0.8;
            // F1 is the Courier font object, and Tm places the line's start.
            page.content += "BT /F1 " + Number(size * kPointsPerPixel) + " Tf 1 0 0 1 " + Number(area.x * kPointsPerPixel) +
                            " " + Number(kSheetHeight - baseline * kPointsPerPixel) + " Tm (" + Escaped(line) + ") Tj ET\n";
            ++row;
            at = next;
            // Empty text sets its one empty line and stops.
            if (text.empty()) break;
        }
        // Every byte was placed.
        return text.size();
    }

    bool Finish() override {
        // A second Finish, or one after Abort, writes nothing and returns false.
        if (m_done) return false;
        m_done = true;
        if (m_pages.empty()) m_pages.emplace_back();  // a document has at least one page
        // All output is built in memory and written only here; on failure the partial or reserved
        // file is removed.
        const bool ok = Write();
        if (ok) {
            std::fprintf(stderr, "kestrel: printed to %s\n", m_path.string().c_str());
        } else {
            std::error_code ec;
            std::filesystem::remove(m_path, ec);
            std::fprintf(stderr, "kestrel: the document could not be written to %s\n", m_path.string().c_str());
        }
        return ok;
    }

    void Abort() override {
        // Does nothing after Finish, so a written document keeps its file.
        if (m_done) return;
        m_done = true;
        std::error_code ec;
        std::filesystem::remove(m_path, ec);  // a cancelled document leaves no file
    }

private:
    struct Page {
        std::string content;
        std::vector<int> images;
    };

    // Drawing before any StartPage opens the first page here.
    Page& CurrentPage() {
        if (m_pages.empty()) m_pages.emplace_back();
        return m_pages.back();
    }

    // Parentheses and backslashes get a backslash, as PDF literal strings need. Control bytes
    // become a space written as \040, and bytes of 0x7F and above are written in octal, so 0xE9
    // becomes \351.
    static std::string Escaped(const std::string& line) {
        std::string out;
        for (char c : line) {
            const auto b = static_cast<unsigned char>(c);
            if (c == '(' || c == ')' || c == '\\') {
                out += '\\';
                out += c;
            } else if (b < 0x20 || b >= 0x7F) {
                // The font's encoding is the Western code page's: other bytes by their number.
                char octal[8];
                std::snprintf(octal, sizeof octal, "\\%03o", b < 0x20 ? 0x20 : b);
                out += octal;
            } else {
                out += c;
            }
        }
        return out;
    }

    // A stream object (compressed) or, without data, a plain one; its number.
    int AddObject(const std::string& dictionary, const std::string& data) {
        // When there is data, the dictionary comes without its closing ">>", since the filter and
        // length are added to it; with no data it must be complete. The first object gets number
        // kFirstFree, 4, and each later one the next number.
        std::string body;
        if (data.empty()) {
            body = dictionary;
        } else {
            // compressBound gives the worst-case size, and compress2 shrinks bound to the bytes it
            // wrote; if compression fails, the data goes in uncompressed.
            uLongf bound = compressBound(static_cast<uLong>(data.size()));
            std::string packed(bound, '\0');
            if (compress2(reinterpret_cast<Bytef*>(packed.data()), &bound, reinterpret_cast<const Bytef*>(data.data()),
                          static_cast<uLong>(data.size()), Z_BEST_SPEED) == Z_OK) {
                packed.resize(bound);
                body = dictionary + " /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" +
                       packed + "\nendstream";
            } else {
                body = dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
            }
        }
        m_objects.push_back(std::move(body));
        return static_cast<int>(m_objects.size()) + kFirstFree - 1;
    }

    bool Write() {
        // Objects 1 to 3 are the catalogue, the page tree and the font; then the images as they
        // were drawn, then each page's content and page object.
        std::vector<int> pageObjects;
        for (Page& page : m_pages) {
            // An empty page gets a single space as content, since empty data would leave an
            // unclosed "<<" dictionary.
            const int content = AddObject("<<", page.content.empty() ? std::string(" ") : page.content);
            std::string images;
            for (int image : page.images) images += "/Im" + std::to_string(image) + " " + std::to_string(image) + " 0 R ";
            // Every page names object 2 as its parent and object 3 as F1, and lists each of its
            // images under the name its Do operator uses.
            pageObjects.push_back(AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Number(kSheetWidth) + " " +
                                                Number(kSheetHeight) + "] /Resources << /Font << /F1 3 0 R >> /XObject << " +
                                                images + ">> >> /Contents " + std::to_string(content) + " 0 R >>",
                                            {}));
        }
        std::string kids;
        for (int p : pageObjects) kids += std::to_string(p) + " 0 R ";
        const std::string fixed[3] = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageObjects.size()) + " >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
        };
        std::string file = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
        std::vector<size_t> offsets;
        // Records each object's byte offset before appending it, for the cross-reference table.
        auto put = [&](int number, const std::string& body) {
            offsets.push_back(file.size());
            file += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
        };
        for (int i = 0; i < 3; ++i) put(i + 1, fixed[i]);
        // Objects are written in number order from 1, so offsets[i] belongs to object i + 1, as
        // the table needs.
        for (size_t i = 0; i < m_objects.size(); ++i) put(static_cast<int>(i) + kFirstFree, m_objects[i]);
        const size_t xref = file.size();
        // Entry 0 is the required free head. Each following entry is exactly 20 bytes: a 10-digit
        // offset, generation 0 and n.
        file += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
        for (size_t offset : offsets) {
            char entry[24];
            std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
            file += entry;
        }
        // /Size counts entry 0 too, and startxref points at the byte where the table begins.
        file += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
                std::to_string(xref) + "\n%%EOF\n";
        std::FILE* out = std::fopen(m_path.c_str(), "wb");
        if (out == nullptr) return false;
        const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
        // Fails when the file cannot be opened, fully written or closed.
        return std::fclose(out) == 0 && written;
    }

    static constexpr int kFirstFree = 4;
    std::filesystem::path m_path;
    std::vector<Page> m_pages;
    std::vector<std::string> m_objects;  // numbered from kFirstFree
    // Counts the StartPage calls; while it is 0, the first call takes an already open page.
    int m_started = 0;
    // Set by Finish or Abort; after that, drawing does nothing and the page calls return false.
    bool m_done = false;
};

class PdfPrinting final : public IPrinting {
public:
    std::unique_ptr<IPrintJob> StartDocument(std::string_view name, const PrintTarget& target) override {
        std::filesystem::path path;
        // A file named by the target is used as given and is only created when Finish writes it.
        if (!target.outputFile.empty()) {
            path = target.outputFile;
        } else {
            // "<name>-<n>.pdf" with the first n free: the file is made now, so that two
            // documents never take the same name.
            const std::filesystem::path folder = PrintFolder();
            std::error_code ec;
            // Errors are ignored here: if the folder cannot be made, every open below fails and no
            // job starts.
            std::filesystem::create_directories(folder, ec);
            const std::string stem = FileStem(name);
            for (int n = 1; n < 100000; ++n) {
                const std::filesystem::path candidate = folder / (stem + "-" + std::to_string(n) + ".pdf");
                // O_EXCL creates the file only if it does not exist yet. So when Report-1.pdf
                // exists, Report-2.pdf is taken and held by an empty file until Finish fills it or
                // Abort removes it.
                const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd >= 0) {
                    close(fd);
                    path = candidate;
                    break;
                }
                // Any error other than an existing name ends the search, as does running through
                // 99999 names; no path then means no job.
                if (errno != EEXIST) break;
            }
            if (path.empty()) return nullptr;
        }
        return std::make_unique<PdfJob>(std::move(path));
    }
};

}  // namespace

std::unique_ptr<IPrinting> MakePdfPrinting() { return std::make_unique<PdfPrinting>(); }

}  // namespace kestrel
