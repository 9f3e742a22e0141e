/*
 * Implements the kestrel developer command line. RunDeveloperTool picks a subcommand from argv[1]
 * and hands the remaining arguments to the pack, inspect, run, check or language-server handler.
 * Each handler parses its own options and returns the exit status: 2 for usage or loading
 * problems, 1 for build or script errors. Run opens the program, assembles the host platform and
 * can arm a Screenshot timed object on the interpreter. Run and check both pass script errors
 * through SourceFileName, so messages name the file a person edits.
 */
#include "startup/cli.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "classes/core/class_support.h"
#include "classes/windows/window_class.h"
#include "graphics/bitmap.h"
#include "graphics/image_codec.h"
#include "lang/interpreter.h"
#include "pack/project_folder.h"
#include "platform/headless/headless.h"
#include "startup/class_libraries.h"
#include "io/code_page.h"
#include "lang/argument_splitter.h"
#include "startup/executable_pack.h"
#include "startup/host_platform.h"
#include "startup/inspect.h"
#include "startup/language_server.h"
#include "startup/program_runner.h"
#include "startup/program_source.h"

#ifndef KESTREL_VERSION
// Shown by --version and stamped as the tool text into every pack this tool builds.
#define KESTREL_VERSION "0.0.0"
#endif

namespace kestrel {
namespace {

// Printed on --help, when no command is given, and after an unknown command.
constexpr const char* kUsage =
    "usage: kestrel COMMAND [ARGS]\n"
    "\n"
    "Runs and builds Kestrel programs.\n"
    "\n"
    "commands:\n"
    "  run [--headless] [--screenshot FILE[@MS]] [--audio-out FILE.wav] [--code-page N]\n"
    "      PATH [ARGS...]\n"
    "                                    run a program: a .kpk pack, a stand-alone executable,\n"
    "                                    a project folder or a single .kst script; --headless\n"
    "                                    keeps its windows off screen; --screenshot saves its\n"
    "                                    first window as a PNG after MS ms (or at its end);\n"
    "                                    --audio-out writes the sound it plays to a WAV file\n"
    "                                    instead of the sound device; --code-page sets the code page of its texts (1252)\n"
    "  pack DIR -o OUT [--no-compress]   build a program from a project folder: OUT ending in\n"
    "                                    .kpk is a pack file, anything else a stand-alone program\n"
    "  inspect FILE [--extract DIR]      list what a pack or stand-alone program holds; with\n"
    "                                    --extract write its items out as files\n"
    "  check FILE|DIR...                 compile script files or project folders without running\n"
    "                                    them; errors are printed as FILE:LINE:COLUMN: error N:\n"
    "                                    TEXT, then the line with a caret under the column\n"
    "  lsp                               a language server for editors, over standard input and\n"
    "                                    output: diagnostics, completion, hover, definitions\n"
    "  --help, --version\n"
    "\n"
    "exit status of run: 0 normal end, 1 a script error (printed on standard error with the\n"
    "line and the script calls that led to it, then as the message box shows it),\n"
    "2 the program cannot be loaded.\n";

// Declared ahead because SourceFileName uses it before its definition.
bool EndsWith(const std::string& s, const char* suffix);

// The width of the terminal a stream goes to, or COLUMNS; 0 when there is none (a log file):
// then source lines are shown whole.
int TerminalWidth(int fd) {
    struct winsize size {};
    // A failing ioctl, or one that reports zero columns, falls through to COLUMNS, so redirected
    // output can still be given a width.
    if (isatty(fd) && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        // atoi gives 0 for text that is not a number, which the check below treats as no width.
        const int n = std::atoi(columns);
        if (n > 0) return n;
    }
    return 0;
}

// The file a person knows a source element by. For a script file, the file itself; for a
// project folder, the element's file in its Sources folder (names matched as the pack tool
// matched them, without regard to case); for a pack, the element's path.
std::string SourceFileName(const std::string& runPath, const std::string& elementPath) {
    const std::string shown = AnsiToUtf8(elementPath);
    // An empty element path means the error belongs to the run path itself.
    if (elementPath.empty()) return runPath;
    std::error_code ec;
    // A run path that is not a folder is either a single script, whose one module is the file
    // itself, or a pack or executable, whose element paths are shown as they are.
    if (!std::filesystem::is_directory(runPath, ec)) {
        return EndsWith(runPath, ".kst") || EndsWith(runPath, ".KST") ? runPath : shown;
    }
    const size_t scheme = shown.find("://");
    // An element path without a scheme separator cannot be walked, so it is shown as it is.
    if (scheme == std::string::npos) return shown;
    // Bank, folders, name.
    std::vector<std::string> parts;
    for (size_t at = scheme + 3;;) {
        const size_t slash = shown.find('/', at);
        parts.push_back(shown.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    // At least a folder part and a name part are needed to walk anything.
    if (parts.size() < 2) return shown;
    std::filesystem::path dir = runPath;
    // Each part except the last must match a subfolder of the folder found so far. The last must
    // match a regular file's stem, so the file's extension does not matter.
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        std::filesystem::path found;
        // With the error code form, a folder that cannot be read yields no entries, so nothing is
        // found and the element path is shown.
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            const std::filesystem::path& p = entry.path();
            const std::string name = last ? p.stem().string() : p.filename().string();
            if ((last ? entry.is_regular_file(ec) : entry.is_directory(ec)) && EqualNamesNoCase(name, parts[i])) {
                found = p;
                break;
            }
        }
        // Any part without a match falls back to the element path rather than a half-resolved one.
        if (found.empty()) return shown;
        dir = found;
    }
    return dir.string();
}

// Prints a script error for a person: where, what, the line, the calls that led there.
void PrintDiagnostic(std::ostream& out, int fd, const CIError& error, const std::string& runPath) {
    // Passing the lambda lets FormatDiagnostic resolve each module in the call chain the same way
    // as the error's own module.
    auto fileOf = [&](const std::string& module) { return SourceFileName(runPath, module); };
    out << FormatDiagnostic(error, fileOf(error.moduleName), fileOf, TerminalWidth(fd));
}

bool EndsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// A progress bar on a terminal, shown once the work has taken half a second.
class ProgressBar {
public:
    // The bar is shown only when standard error is a terminal, so logs get no carriage-return
    // redraws.
    explicit ProgressBar(bool enabled) : m_enabled(enabled && isatty(STDERR_FILENO)) {}
    ~ProgressBar() {
        // Ends the bar's line so later output starts on a fresh one.
        if (m_shown) std::fputc('\n', stderr);
    }
    void Update(uint64_t done, uint64_t total) {
        // A zero total would divide by zero in the percentage below.
        if (!m_enabled || total == 0) return;
        auto now = std::chrono::steady_clock::now();
        // Nothing is drawn for the first half second, so short jobs print no bar at all.
        if (!m_shown && now - m_start < std::chrono::milliseconds(500)) return;
        // Redraws come at most every 100 ms, but the update that reaches the total is always
        // drawn, so the bar ends at 100%.
        if (m_shown && now - m_last < std::chrono::milliseconds(100) && done < total) return;
        m_shown = true;
        m_last = now;
        int percent = static_cast<int>(done * 100 / total);
        // 3 MB done of 12 gives 25%, and 25 × 30 / 100 = 7 of the 30 cells filled.
        int filled = percent * 30 / 100;
        // Each %.*s takes that many characters from the 30 hashes and the 30 spaces, so the bar is
        // always 30 cells wide.
        std::fprintf(stderr, "\r[%.*s%.*s] %3d%%  %.1f / %.1f MB", filled, "##############################", 30 - filled,
                     "                              ", percent, done / 1048576.0, total / 1048576.0);
        std::fflush(stderr);
    }

private:
    bool m_enabled;
    bool m_shown = false;
    // The half-second delay counts from when the bar is constructed.
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    // Read only once m_shown is true, and set in the same step that makes it true.
    std::chrono::steady_clock::time_point m_last;
};

int CommandPack(const std::vector<std::string>& args) {
    std::string dir, out;
    bool compress = true;
    for (size_t i = 0; i < args.size(); ++i) {
        // An "-o" with no value after it falls through to the check below and is reported as an
        // unknown option.
        if (args[i] == "-o" && i + 1 < args.size()) {
            out = args[++i];
        } else if (args[i] == "--no-compress") {
            compress = false;
        } else if (!args[i].empty() && args[i][0] == '-') {
            std::cerr << "kestrel pack: unknown option " << args[i] << "\n";
            return 2;
        } else if (dir.empty()) {
            dir = args[i];
        } else {
            std::cerr << "kestrel pack: more than one project folder given\n";
            return 2;
        }
    }
    if (dir.empty() || out.empty()) {
        std::cerr << "usage: kestrel pack DIR -o OUT [--no-compress]\n";
        return 2;
    }
    ProjectResult project = ReadProjectFolder(dir);
    if (!project.ok) {
        std::cerr << "kestrel pack: " << project.error << "\n";
        // A project that cannot be read exits 1, not the usage status 2.
        return 1;
    }
    for (const std::string& w : project.warnings) std::cerr << "kestrel pack: warning: " << w << "\n";
    // The flag can only turn compression off; otherwise the project's own setting stands.
    if (!compress) project.params.compress = false;
    project.params.toolText = "kestrel " KESTREL_VERSION;

    ProgressBar bar(true);
    PackProgress progress = [&](uint64_t done, uint64_t total) { bar.Update(done, total); };
    std::string error;
    // EndsWith is case-sensitive, so only a lower-case ".kpk" makes a pack file. Anything else
    // becomes a stand-alone program built from this tool's own executable.
    bool ok = EndsWith(out, ".kpk") ? WritePackFile(project.params, out, error, progress)
                                    : MakeStandalone(SelfExecutablePath(), project.params, out, error, progress);
    if (!ok) {
        std::cerr << "kestrel pack: " << error << "\n";
        return 1;
    }
    return 0;
}

int CommandInspect(const std::vector<std::string>& args) {
    std::string file, extract;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--extract" && i + 1 < args.size()) {
            extract = args[++i];
        } else if (!args[i].empty() && args[i][0] == '-') {
            std::cerr << "kestrel inspect: unknown option " << args[i] << "\n";
            return 2;
        } else {
            // A later bare argument replaces an earlier one, so only the last file is inspected.
            file = args[i];
        }
    }
    if (file.empty()) {
        std::cerr << "usage: kestrel inspect FILE [--extract DIR]\n";
        return 2;
    }
    OpenedPack opened = OpenProgram(file);
    if (!opened.error.empty()) {
        std::cerr << "kestrel inspect: " << opened.error << "\n";
        return 2;
    }
    std::cout << file << ": " << (opened.executable ? "stand-alone program, pack at offset " + std::to_string(opened.offset)
                                                    : std::string("program pack"))
              << "\n";
    DescribePack(*opened.reader, std::cout);
    if (!extract.empty()) {
        std::string error;
        int written = ExtractPack(*opened.reader, extract, error);
        // A negative count means failure; the listing has already been printed by then.
        if (written < 0) {
            std::cerr << "kestrel inspect: " << error << "\n";
            return 1;
        }
        std::cout << written << " items written to " << extract << "\n";
    }
    return 0;
}

// `--screenshot FILE[@MS]`: the client area of the program's first top-level window, as the
// window system shows it, saved as a PNG after MS milliseconds of the run, or just before the
// program ends.
class Screenshot final : public ITimed {
public:
    // A negative delay means the picture is taken only when the run ends.
    Screenshot(std::string path, int64_t delay) : m_path(std::move(path)), m_delay(delay) {}

    // Must run on the interpreter before the program starts. It stores the interpreter pointer
    // that Now, Tick and Take use.
    void Prepare(CInterpretor& x) {
        m_x = &x;
        m_taken = false;
        if (m_delay >= 0) {
            // The start is read from the same host clock the run loop ticks with, so Tick compares
            // like with like.
            m_start = Now();
            x.AddTimedObject(this);
        }
        x.onRunEnd = [this](CInterpretor& in) {
            // Removed here too, so an interpreter that ends before the delay keeps no pointer to
            // this object.
            in.RemoveTimedObject(this);
            if (m_taken) return;
            if (m_delay >= 0) {
                std::cerr << "kestrel run: the program ended before " << m_delay << " ms; the screenshot shows its end\n";
            }
            in.RunRefresh();  // what the program drew last reaches the window
            Take();
        };
    }
    void Tick(uint32_t now) override {
        // The unsigned subtraction survives the 32-bit clock wrapping: a start of 4294967000 and a
        // now of 200 give 496 ms.
        if (m_taken || static_cast<int64_t>(now - m_start) < m_delay) return;
        Take();
        // m_taken keeps onRunEnd from taking a second picture after this one.
        m_x->RemoveTimedObject(this);
    }

private:
    // The reading the run loop ticks timed objects with.
    uint32_t Now() const {
        Platform* p = m_x->Host();
        // Without a host or a clock the start reads 0.
        return p != nullptr && p->clock ? p->clock->CoarseNowMs() : 0;
    }
    void Take() {
        m_taken = true;
        INativeWindow* window = CIWindow::FirstTopLevelNative(*m_x);
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        // m_taken is already set, so a failed grab is not retried at the end of the run.
        if (window == nullptr || !window->Grab(pixels, width, height) || width <= 0 || height <= 0) {
            std::cerr << "kestrel run: --screenshot: the program has no window to take a picture of\n";
            return;
        }
        // The bitmap reads the grabbed buffer in place at 4 bytes per pixel, so pixels must
        // outlive image, which they do within this method.
        cBitmap image(reinterpret_cast<uint8_t*>(pixels.data()), width, height, 32, width * 4);
        cImageCodecRegistry codecs;
        cImageReader writer(codecs);
        std::error_code ec;
        // Made absolute so the printed path names the file wherever the program changed its
        // working folder.
        const std::string path = std::filesystem::absolute(m_path, ec).string();
        if (writer.Write(path, kFormatPng, image, nullptr) != kImageOk) {
            std::cerr << "kestrel run: --screenshot: cannot write " << path << "\n";
            return;
        }
        std::cout << "screenshot saved: " << path << "\n";
    }

    static constexpr uint32_t kFormatPng = 0x20474E50;
    std::string m_path;
    int64_t m_delay;
    CInterpretor* m_x = nullptr;
    uint32_t m_start = 0;
    bool m_taken = false;
};

// FILE or FILE@MS.
bool ParseScreenshot(const std::string& value, std::string& path, int64_t& delay) {
    delay = -1;
    path = value;
    const size_t at = value.rfind('@');
    if (at != std::string::npos && at + 1 < value.size() &&
        value.find_first_not_of("0123456789", at + 1) == std::string::npos) {
        path = value.substr(0, at);
        delay = std::stoll(value.substr(at + 1));
    }
    // "@500" leaves an empty path and fails.
    return !path.empty();
}

// An option that takes a value, as "--name VALUE" or "--name=VALUE". kNotThis when args[i] is
// another option; kMissing when the value is missing. i moves past a separate value.
enum class OptionValue { kNotThis, kFound, kMissing };
OptionValue TakeOptionValue(const std::vector<std::string>& args, size_t& i, const std::string& name, std::string& value) {
    if (args[i] == name) {
        if (i + 1 >= args.size()) return OptionValue::kMissing;
        value = args[++i];
        return OptionValue::kFound;
    }
    // rfind at position 0 is a prefix test, and the required "=" keeps "--code-pages" from
    // matching "--code-page".
    if (args[i].rfind(name + "=", 0) != 0) return OptionValue::kNotThis;
    value = args[i].substr(name.size() + 1);
    return OptionValue::kFound;
}

int CommandRun(const std::vector<std::string>& args) {
    size_t i = 0;
    bool headless = false;
    std::string shotPath;
    int64_t shotDelay = -1;
    int codePage = 0;
    std::string audioOut;
    constexpr const char* kRunUsage =
        "usage: kestrel run [--headless] [--screenshot FILE[@MS]] [--audio-out FILE.wav] [--code-page N] PATH [ARGS...]\n";
    // Options end at the first argument that does not start with '-'. Everything after the path
    // goes to the program, even arguments that start with '-'.
    for (; i < args.size() && !args[i].empty() && args[i][0] == '-'; ++i) {
        std::string value;
        // Each later TakeOptionValue runs only while found is still kNotThis, so a kMissing from
        // any option reaches the usage branch with found unchanged.
        OptionValue found = OptionValue::kNotThis;
        if (args[i] == "--headless") {
            headless = true;
        } else if ((found = TakeOptionValue(args, i, "--code-page", value)) == OptionValue::kFound) {
            codePage = ParseCodePage(value);
            // ParseCodePage gives 0 for a code page it cannot use; a run without the option also
            // leaves 0 in the context.
            if (codePage == 0) {
                std::cerr << "kestrel run: --code-page: " << value
                          << " is not a code page this system can convert (932, 1251, 1252, ...)\n";
                return 2;
            }
        } else if (found == OptionValue::kNotThis &&
                   (found = TakeOptionValue(args, i, "--audio-out", value)) == OptionValue::kFound) {
            audioOut = value;
            // "--audio-out=" yields an empty value and is rejected here.
            if (audioOut.empty()) {
                std::cerr << "kestrel run: --audio-out needs a file name\n";
                return 2;
            }
        } else if (found == OptionValue::kNotThis &&
                   (found = TakeOptionValue(args, i, "--screenshot", value)) == OptionValue::kFound) {
            if (!ParseScreenshot(value, shotPath, shotDelay)) {
                std::cerr << "kestrel run: --screenshot needs a file name\n";
                return 2;
            }
        } else if (found == OptionValue::kMissing) {
            std::cerr << kRunUsage;
            return 2;
        } else {
            std::cerr << "kestrel run: unknown option " << args[i] << "\n";
            return 2;
        }
    }
    // Options ran to the end, so no program path is left.
    if (i >= args.size()) {
        std::cerr << kRunUsage;
        return 2;
    }
    const std::string& path = args[i];
    OpenedPack opened = OpenProgram(path);
    if (!opened.error.empty()) {
        std::cerr << "kestrel run: " << opened.error << "\n";
        return 2;
    }
    CLaunchContext context;
    context.codePage = codePage;
    std::vector<const char*> programArgs;
    for (size_t k = i + 1; k < args.size(); ++k) programArgs.push_back(args[k].c_str());
    // The arguments after the path are joined back into one command line for the program.
    context.commandLine = JoinArguments(static_cast<int>(programArgs.size()), programArgs.data());
    // The windows open only once there is a program to run.
    std::unique_ptr<HostPlatform> host = AssembleHostPlatform(HostOptions{headless, audioOut}, std::cerr);
    if (!host) return 2;
    std::unique_ptr<Screenshot> screenshot;
    // Owned here so it outlives RunProgram, since Prepare gives the interpreter a raw pointer to
    // it.
    if (!shotPath.empty()) screenshot = std::make_unique<Screenshot>(shotPath, shotDelay);
    auto prepare = [&](CInterpretor& x) {
        if (screenshot) screenshot->Prepare(x);
    };
    RunOutcome outcome = RunProgram(std::move(opened.reader), context, host->platform, {}, {}, prepare);
    if (outcome.status == RunOutcome::kLoadFailed) {
        std::cerr << "kestrel run: " << path << ": the program cannot be loaded\n";
        return 2;
    }
    if (outcome.status == RunOutcome::kScriptError) {
        // Errors coded kErrSilent still exit with 1 but print nothing.
        if (outcome.error.code != kErrSilent) {
            PrintDiagnostic(std::cerr, STDERR_FILENO, outcome.error, path);
            if (outcome.caption.empty()) {
                std::cerr << AnsiToUtf8(outcome.message) << "\n";
            } else {
                std::cerr << AnsiToUtf8(outcome.caption) << ": " << AnsiToUtf8(outcome.message) << "\n";
            }
        }
        return 1;
    }
    return 0;
}

// Compiles without running and prints each error as FILE:LINE:COLUMN: error N: TEXT.
int CommandCheck(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::cerr << "usage: kestrel check FILE|DIR...\n";
        return 2;
    }
    // The status is the worst result over all arguments: 2 outranks 1, which outranks 0, so every
    // argument is still checked.
    int status = 0;
    for (const std::string& file : args) {
        std::error_code ec;
        if (std::filesystem::is_directory(file, ec)) {
            // A project folder: its sources compiled together, as kestrel run would.
            OpenedPack opened = OpenProgram(file);
            if (!opened.error.empty()) {
                std::cerr << "kestrel check: " << opened.error << "\n";
                status = std::max(status, 2);
                continue;
            }
            CLaunchContext context;
            CInterpretor interpreter(&context, nullptr);
            // Registration takes effect once per process, so calling it for each argument costs
            // only the first time.
            RegisterClassLibraries();
            CCoreClassSupport classes;
            classes.Attach(interpreter, {}, true);
            CIError error;
            if (!interpreter.Load(std::move(opened.reader))) {
                std::cerr << "kestrel check: " << file << ": the program cannot be loaded\n";
                status = std::max(status, 2);
                continue;
            }
            if (interpreter.CompileOnly(error, false)) continue;
            // Folder errors are printed through SourceFileName, so they name the file in Sources
            // rather than the element path.
            PrintDiagnostic(std::cout, STDOUT_FILENO, error, file);
            status = std::max(status, 1);
            continue;
        }
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::cerr << file << ": cannot read the file\n";
            status = std::max(status, 2);
            continue;
        }
        std::string text;
        in.seekg(0, std::ios::end);
        // A failing tellg returns -1, which is clamped to an empty text.
        text.resize(static_cast<size_t>(std::max<std::streamoff>(0, in.tellg())));
        in.seekg(0, std::ios::beg);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        CLaunchContext context;
        CInterpretor interpreter(&context, nullptr);
        RegisterClassLibraries();
        CCoreClassSupport classes;
        classes.Attach(interpreter, {}, true);
        interpreter.AddModule(file, text, kModuleMainBody | kModuleCopyText, 0);
        CIError error;
        if (interpreter.CompileOnly(error, false)) continue;
        // The module is named by the file's path: the error names it as the person wrote it.
        std::cout << FormatDiagnostic(error, file, {}, TerminalWidth(STDOUT_FILENO));
        status = std::max(status, 1);
    }
    return status;
}

}  // namespace

int RunDeveloperTool(int argc, char** argv) {
    // With no command, the usage goes to standard error with status 2, unlike an explicit --help.
    if (argc < 2) {
        std::cerr << kUsage;
        return 2;
    }
    std::string command = argv[1];
    // args leaves out the tool name and the command itself.
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (command == "--version") {
        std::cout << "kestrel " KESTREL_VERSION "\n";
        return 0;
    }
    if (command == "pack") return CommandPack(args);
    if (command == "inspect") return CommandInspect(args);
    if (command == "run") return CommandRun(args);
    if (command == "check") return CommandCheck(args);
    // The language server takes no arguments; any given are ignored.
    if (command == "lsp") return RunLanguageServer(std::cin, std::cout, FindMemberDescriptions());
    std::cerr << "kestrel: unknown command '" << command << "'\n\n" << kUsage;
    return 2;
}

}  // namespace kestrel
