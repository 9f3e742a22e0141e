/*
 * Implements the System class, which answers about the host (byte order, operating system, screen,
 * names, local time, system colours, environment) and acts on it (ending the session, opening an
 * address, downloading a file, installing a library from the pack). Members below kSystemSplit are
 * dispatched by Invoke. Constants above it are served from kSystemConstants, whose order must
 * match the table's numbering. The screen and desktop come through the interpreter's Platform,
 * which starts its window back end on first need. Downloads land in new temporary files that the
 * object deletes when destroyed, and installed libraries are written beside their target and
 * renamed over it.
 */
#include "classes/system/system_class.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/system/class_helpers.h"
#include "io/code_page.h"
#include "io/file.h"
#include "io/host_path.h"
#include "lang/error.h"
#include "pack/element.h"
#include "platform/platform.h"
#include "platform/posix/download.h"
#include "platform/posix/host_info.h"

// The process environment, scanned by EnvironmentValue when the exact name is not set.
extern char** environ;

namespace kestrel {

// Members run from 1 to kSystemSplit, and constant numbers continue after it.
enum SystemMember : uint32_t {
    kGetByteOrdering = 1, kGetOS, kGetOSRelease, kGetOSSubRelease, kGetScreenWidth, kGetScreenHeight,
    kGetScreenDepth, kGetComputerName, kGetComputerIP, kShutDown, kPowerOff, kRestart, kLogout, kGetDLLDirectory,
    kGetUserName, kGetOSDirectory, kGetElapsedTime, kGetCurrentMonth, kGetCurrentDay, kGetCurrentYear,
    kGetCurrentHour, kGetCurrentMinute, kGetCurrentSecond, kGetDayOfWeek, kGetCurrentMilliseconds, kBrowseURL,
    kInstallDLLFromBank, kGetTempDirectory, kGetSysColor, kIsGradientCaptionEnabled, kParseEnvironmentString,
    kGetEnvironmentVariable, kDownloadFile, kSystemSplit,
    // Constants: the operating systems, the byte orders, then the system colours by index.
    kOsConstant0 = kSystemSplit + 1,
    // Eleven operating-system constants come first, then the three byte orders, then the colours.
    kEndianConstant0 = kOsConstant0 + 11,
    kColorConstant0 = kEndianConstant0 + 3,
};

// These are the values GetOS and GetByteOrdering answer; they equal OS_LINUX (ConstantInt<5>) and
// LITTLE_ENDIAN (ConstantInt<2>) in kSystemConstants.
constexpr int32_t kOsLinux = 5;
constexpr int32_t kLittleEndianOrder = 2;
// The high half of every colour constant. GetSysColor accepts only words that carry it.
constexpr uint32_t kColorTag = 0xBABC0000u;

// A member entry pairs kName with the script name "Name", and a constant entry is marked with
// kMemberConstant.
#define KESTREL_SYSTEM_MEMBER(name) {k##name, #name, 0, 0}
#define KESTREL_SYSTEM_CONSTANT(number, name) {number, name, 0, kMemberConstant}
constexpr MemberEntry kSystemTable[] = {
    {kClassSystem, "System", 0, 0},
    KESTREL_SYSTEM_MEMBER(GetByteOrdering), KESTREL_SYSTEM_MEMBER(GetOS), KESTREL_SYSTEM_MEMBER(GetOSRelease),
    KESTREL_SYSTEM_MEMBER(GetOSSubRelease), KESTREL_SYSTEM_MEMBER(GetScreenWidth),
    KESTREL_SYSTEM_MEMBER(GetScreenHeight), KESTREL_SYSTEM_MEMBER(GetScreenDepth),
    KESTREL_SYSTEM_MEMBER(GetComputerName), KESTREL_SYSTEM_MEMBER(GetComputerIP), KESTREL_SYSTEM_MEMBER(ShutDown),
    KESTREL_SYSTEM_MEMBER(PowerOff), KESTREL_SYSTEM_MEMBER(Restart), KESTREL_SYSTEM_MEMBER(Logout),
    KESTREL_SYSTEM_MEMBER(GetDLLDirectory), KESTREL_SYSTEM_MEMBER(GetUserName), KESTREL_SYSTEM_MEMBER(GetOSDirectory),
    KESTREL_SYSTEM_MEMBER(GetElapsedTime), KESTREL_SYSTEM_MEMBER(GetCurrentMonth),
    KESTREL_SYSTEM_MEMBER(GetCurrentDay), KESTREL_SYSTEM_MEMBER(GetCurrentYear), KESTREL_SYSTEM_MEMBER(GetCurrentHour),
    KESTREL_SYSTEM_MEMBER(GetCurrentMinute), KESTREL_SYSTEM_MEMBER(GetCurrentSecond),
    KESTREL_SYSTEM_MEMBER(GetDayOfWeek), KESTREL_SYSTEM_MEMBER(GetCurrentMilliseconds),
    KESTREL_SYSTEM_MEMBER(BrowseURL), KESTREL_SYSTEM_MEMBER(InstallDLLFromBank),
    KESTREL_SYSTEM_MEMBER(GetTempDirectory), KESTREL_SYSTEM_MEMBER(GetSysColor),
    KESTREL_SYSTEM_MEMBER(IsGradientCaptionEnabled), KESTREL_SYSTEM_MEMBER(ParseEnvironmentString),
    KESTREL_SYSTEM_MEMBER(GetEnvironmentVariable), KESTREL_SYSTEM_MEMBER(DownloadFile),
    KESTREL_SYSTEM_CONSTANT(kOsConstant0 + 0, "OS_WINDOWS_CE"),
    KESTREL_SYSTEM_CONSTANT(kOsConstant0 + 1, "OS_WINDOWS_95"),
    KESTREL_SYSTEM_CONSTANT(kOsConstant0 + 2, "OS_WINDOWS_98"),
    KESTREL_SYSTEM_CONSTANT(kOsConstant0 + 3, "OS_WINDOWS_NT"),
    KESTREL_SYSTEM_CONSTANT(kOsConstant0 + 4, "OS_MACOS"),
    KESTREL_SYSTEM_CONSTANT(kOsConstant0 + 5, "OS_LINUX"),
    KESTREL_SYSTEM_CONSTANT(kOsConstant0 + 6, "OS_UNKNOWN"),
    KESTREL_SYSTEM_CONSTANT(kOsConstant0 + 7, "OS_WINDOWS_ME"),
    KESTREL_SYSTEM_CONSTANT(kOsConstant0 + 8, "OS_WINDOWS_2000"),
    KESTREL_SYSTEM_CONSTANT(kOsConstant0 + 9, "OS_WINDOWS_9X"),
    KESTREL_SYSTEM_CONSTANT(kOsConstant0 + 10, "OS_WINDOWS_XP"),
    KESTREL_SYSTEM_CONSTANT(kEndianConstant0 + 0, "BIG_ENDIAN"),
    KESTREL_SYSTEM_CONSTANT(kEndianConstant0 + 1, "LITTLE_ENDIAN"),
    KESTREL_SYSTEM_CONSTANT(kEndianConstant0 + 2, "PDP_ENDIAN"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 0, "SYSCOLOR_3DDARKSHADOW"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 1, "SYSCOLOR_BUTTONFACE"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 2, "SYSCOLOR_BUTTONHILIGHT"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 3, "SYSCOLOR_3DLIGHT"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 4, "SYSCOLOR_BUTTONSHADOW"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 5, "SYSCOLOR_ACTIVEBORDER"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 6, "SYSCOLOR_ACTIVECAPTION"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 7, "SYSCOLOR_APPWORKSPACE"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 8, "SYSCOLOR_DESKTOP"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 9, "SYSCOLOR_BUTTONTEXT"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 10, "SYSCOLOR_CAPTIONTEXT"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 11, "SYSCOLOR_GRADIENTACTIVECAPTION"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 12, "SYSCOLOR_GRADIENTINACTIVECAPTION"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 13, "SYSCOLOR_GRAYTEXT"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 14, "SYSCOLOR_HIGHLIGHT"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 15, "SYSCOLOR_HIGHLIGHTTEXT"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 16, "SYSCOLOR_HOTLIGHT"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 17, "SYSCOLOR_INACTIVEBORDER"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 18, "SYSCOLOR_INACTIVECAPTION"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 19, "SYSCOLOR_INACTIVECAPTIONTEXT"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 20, "SYSCOLOR_INFOBACKGROUND"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 21, "SYSCOLOR_INFOTEXT"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 22, "SYSCOLOR_MENU"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 23, "SYSCOLOR_MENUTEXT"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 24, "SYSCOLOR_SCROLLBAR"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 25, "SYSCOLOR_WINDOW"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 26, "SYSCOLOR_WINDOWFRAME"),
    KESTREL_SYSTEM_CONSTANT(kColorConstant0 + 27, "SYSCOLOR_WINDOWTEXT"),
};
#undef KESTREL_SYSTEM_MEMBER
#undef KESTREL_SYSTEM_CONSTANT

// A colour constant holds the tag in its high 16 bits and the index in its low 16, so index 3
// gives 0xBABC0003.
template <int32_t Index>
void ColorConstant(CInterpretor&, CValue& out) {
    out.SetInt(static_cast<int32_t>(kColorTag | static_cast<uint32_t>(Index)));
}

// Builds the constant functions in member order: the OS constants answer 0 to 10, the byte orders
// 1 to 3, and then there is one colour constant for each index in I.
template <int32_t... I>
constexpr auto MakeSystemConstants(std::integer_sequence<int32_t, I...>) {
    return std::array<ConstantFn, 14 + sizeof...(I)>{
        ConstantInt<0>, ConstantInt<1>, ConstantInt<2>, ConstantInt<3>, ConstantInt<4>, ConstantInt<5>,
        ConstantInt<6>, ConstantInt<7>, ConstantInt<8>, ConstantInt<9>, ConstantInt<10>,
        ConstantInt<1>, ConstantInt<2>, ConstantInt<3>, ColorConstant<I>...};
}
constexpr auto kSystemConstants = MakeSystemConstants(std::make_integer_sequence<int32_t, kSystemColorCount>());
// Entry k serves member kSystemSplit + 1 + k, so the array must reach exactly to the last colour
// constant.
static_assert(kSystemConstants.size() + kSystemSplit + 1 == kColorConstant0 + kSystemColorCount);

extern const ClassDefinition kSystemClass = {
    kClassSystem, kSystemTable, std::size(kSystemTable), kSystemSplit, kSystemConstants.data(), kSystemConstants.size(),
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CISystem(x, d); },
};

namespace {

// Only the text is lowered, so the prefix must already be in lower case; "FILE:x" then matches
// "file:".
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// Uses TMPDIR when it is set and not empty, and /tmp otherwise.
std::string HostTempDirectory() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? NormaliseHostPath(dir) : "/tmp";
}

// A script address as UTF-8 for the address parser. A file address names a script path
// ("file://C:\games\a.htm"), which is mapped like every other path.
std::string AddressForHost(std::string_view address) {
    if (!StartsWithNoCase(address, "file:")) return AnsiToUtf8(address);
    std::string_view path = address.substr(5);
    // Leading slashes are dropped while a drive or another slash follows. "///C:/x" loses three
    // slashes and becomes "C:/x", "//C:/x" loses two, and "/x/y" keeps its slash.
    while (!path.empty() && (path[0] == '/' || path[0] == '\\') && path.size() >= 3 && (path[2] == ':' || path[1] == '/' || path[1] == '\\')) {
        path.remove_prefix(1);  // "file:///C:/x" and "file://C:/x" alike
    }
    const std::string host = ResolveHostPath(path);
    // A path that maps to no host path gives an empty address.
    if (host.empty()) return {};
    std::string out = "file://";
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Host bytes other than letters, digits and "/-._~" are percent-encoded, so a space becomes
    // %20.
    for (unsigned char c : host) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// A plain file name: no folder, no drive, not "." or "..".
bool PlainFileName(std::string_view name) {
    // A name with a separator, a drive colon, a zero byte, or one that is "." or "..", could reach
    // outside the target folder, so it is refused.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// True only when the file exists, holds exactly data.size() bytes and reads back equal. A file
// that does not open answers false.
bool SameContent(const std::string& hostPath, const std::vector<uint8_t>& data) {
    FileHandle file = OpenHostFile(hostPath, kOpenRead);
    if (file == kInvalidFile) return false;
    bool same = FileLength(file) == data.size();
    if (same && !data.empty()) {
        std::vector<uint8_t> existing(data.size());
        same = ReadExact(file, existing.data(), static_cast<uint32_t>(existing.size())) == kOk && existing == data;
    }
    CloseFile(file);
    return same;
}

// Makes each folder along the path in turn with mode 0700: "/home/u/lib" tries "/home", "/home/u"
// and "/home/u/lib", skipping the empty prefix before the first slash. A folder that already
// exists is not an error, and the answer is whether the path is a directory at the end.
bool MakeFolders(const std::string& hostPath) {
    std::string partial;
    size_t i = 0;
    while (i <= hostPath.size()) {
        const size_t slash = hostPath.find('/', i);
        partial = hostPath.substr(0, slash == std::string::npos ? hostPath.size() : slash);
        if (!partial.empty() && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
        i = slash + 1;
    }
    struct stat st;
    return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Replaces each %name% whose lookup succeeds with its value and copies the rest of the text as it
// is. With HOME set to "/h", "a%HOME%b" gives "a/hb", while "100%" stays "100%" because its % has
// no partner.
std::string ExpandPercentVariables(std::string_view text,
                                   const std::function<bool(const std::string&, std::string&)>& lookup) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find('%', i);
        if (open == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, open - i));
        const size_t close = text.find('%', open + 1);
        if (close == std::string_view::npos) {
            out.append(text.substr(open));
            break;
        }
        const std::string name(text.substr(open + 1, close - open - 1));
        std::string value;
        // An empty name, as in "%%", is never looked up.
        if (!name.empty() && lookup(name, value)) {
            out += value;
            i = close + 1;
        } else {
            // Not a variable: the first % stays, and the second may open the next name.
            out += '%';
            // With X unknown, "%X%" comes back unchanged: the scan restarts after the first %,
            // copies X, and then finds the second % unpaired.
            i = open + 1;
        }
    }
    return out;
}

// Downloaded files belong to this object and are deleted with it.
CISystem::~CISystem() {
    for (const std::string& path : m_downloads) unlink(path.c_str());
}

// Looks in three steps and sets *found to false only when all three fail. It tries the exact name,
// then any variable that differs only in case, then a few Windows variables answered from host
// values. The name is converted to UTF-8 for the lookup, and the value back to the script's code
// page.
std::string CISystem::EnvironmentValue(const std::string& programName, bool* found) {
    *found = true;
    const std::string name = AnsiToUtf8(programName);
    if (const char* value = std::getenv(name.c_str())) return Utf8ToAnsi(value);
    // Names are not case-sensitive on Windows: "Path" finds PATH.
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const char* eq = std::strchr(*e, '=');
        // Only an entry whose name has the same length can match, so PATHX is never taken for
        // PATH.
        if (eq == nullptr || static_cast<size_t>(eq - *e) != name.size()) continue;
        if (strncasecmp(*e, name.c_str(), name.size()) == 0) return Utf8ToAnsi(eq + 1);
    }
    // Windows' own variables that this host does not set, answered for the user's folders.
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "TEMP" || upper == "TMP") return ScriptFolder(HostTempDirectory(), false);
    if (upper == "WINDIR" || upper == "SYSTEMROOT") return ScriptFolder(WindowsDirectory(), false);
    if (upper == "USERPROFILE") return ScriptFolder(HomeDirectory(), false);
    if (upper == "USERNAME") return HostNameToAnsi(QueryUserName());
    if (upper == "COMPUTERNAME") return HostNameToAnsi(QueryComputerName());
    *found = false;
    return {};
}

// A default or empty address does nothing.
void CISystem::BrowseUrl() {
    CInterpretor& x = *m_interpreter;
    if (x.ArgIsDefault(0)) return;
    const std::string address = x.ArgText(0);
    if (address.empty()) return;
    // The address passes through AddressForHost, so a file address reaches the host as its mapped,
    // encoded path.
    const std::string canonical = CanonicalAddress(AddressForHost(address));
    Platform* host = x.Host();
    // NeedWindows comes before the desktop check, so even the first call finds the desktop if the
    // back end can start.
    if (host != nullptr) host->NeedWindows();
    if (canonical.empty() || host == nullptr || host->desktop == nullptr) return;
    host->desktop->OpenAddress(canonical);
}

void CISystem::DownloadFile() {
    CInterpretor& x = *m_interpreter;
    if (!ArgIsText(x, 0)) Raise(kErrArgumentType);
    const std::string address = x.Arg(0).StringData();
    // The result is set to empty text first, so every early return answers "".
    ResultText(x, "");
    if (address.empty()) return;
    std::string scheme;
    const std::string canonical = CanonicalAddress(AddressForHost(address), &scheme);
    // Only schemes that DownloadableScheme accepts are fetched.
    if (canonical.empty() || !DownloadableScheme(scheme)) return;
    // A new file of our own (made exclusively): nothing the script did not name is overwritten.
    std::string name;
    if (MakeTempFileName(nullptr, "kst", name, "dwn", true, 0) == 0xFFFFFFFFu) return;
    const std::string hostPath = ResolveHostPath(name);
    FileHandle file = OpenHostFile(hostPath, kOpenWrite);
    if (file == kInvalidFile) {
        unlink(hostPath.c_str());
        return;
    }
    bool quit = false;
    bool ok = false;
    {
        // The download writes into the open file, and leaving this block ends it; that is how a
        // quit abandons the transfer.
        CDownload download(canonical, file);
        // The windows stay alive while the data arrives; script events wait in the queue.
        IEventPump* pump = x.Host() != nullptr ? x.Host()->eventPump.get() : nullptr;
        // After each wait of 10, all pending events are dispatched. When DispatchOne answers
        // false, quit is set and both loops stop.
        while (!download.WaitFor(10)) {
            while (pump != nullptr && !quit && pump->HasPending()) {
                if (!pump->DispatchOne()) quit = true;
            }
            if (quit) break;  // the download is given up as the object goes
        }
        ok = !quit && download.Finished() && download.Succeeded();
    }
    CloseFile(file);
    // A quit during the download ends the script through a pending kErrEnd.
    if (quit) x.SetPendingError(kErrEnd);
    if (!ok) {
        unlink(hostPath.c_str());
        return;
    }
    // The path is kept so that the destructor can delete the file.
    m_downloads.push_back(hostPath);
    const size_t slash = hostPath.rfind('/');
    // The answer is the folder in script form followed by the file name.
    ResultText(x, ScriptFolder(hostPath.substr(0, slash + 1), true) + HostNameToAnsi(hostPath.substr(slash + 1)));
}

// Answers 1 when the target file holds the element's data, whether already or after writing, and 0
// on any failure. Only a wrong type for the first argument raises.
int32_t CISystem::InstallLibrary() {
    CInterpretor& x = *m_interpreter;
    const CValue& source = x.Arg(0);
    if (source.Type() != VALUE_STRING && source.Type() != VALUE_INTEGER && source.Type() != VALUE_FLOAT) {
        Raise(kErrArgumentType);
    }
    // An element that is not a binary element of the pack, or a second argument that is not text,
    // answers 0.
    CElement* element = BinaryElementOf(x, source);
    if (element == nullptr || !ArgIsText(x, 1)) return 0;
    const std::string name = x.Arg(1).StringData();
    // Only into the per-user folder of libraries, and only under a plain file name.
    if (!PlainFileName(name)) return 0;
    std::vector<uint8_t> data;
    if (!ReadElementData(*element, data)) return 0;
    const std::string folder = SystemLibraryDirectory();
    // The per-user library folder is created when it is missing.
    if (!MakeFolders(folder)) return 0;
    const std::string target = folder + "/" + AnsiToHostName(name);
    // An identical file is left untouched and counts as installed.
    if (SameContent(target, data)) return 1;
    // Written beside the target and renamed over it: a reader never sees half a library.
    std::string temporary = folder + "/.DLLXXXXXX";
    // mkstemp fills in the XXXXXX in place and creates the file exclusively. Because the file is
    // in the target's own folder, the rename below stays within one file system.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return 0;
    bool written = true;
    size_t done = 0;
    while (done < data.size() && written) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        // An interrupted write is retried. A write of zero bytes or an error stops the loop with
        // written false.
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<size_t>(n);
    }
    // The file is made executable by the user and flushed to disk before it replaces the target.
    written = written && fchmod(fd, 0700) == 0 && fsync(fd) == 0;
    close(fd);
    // On failure the temporary file is removed and the target keeps its old content.
    if (!written || rename(temporary.c_str(), target.c_str()) != 0) {
        unlink(temporary.c_str());
        return 0;
    }
    return 1;
}

void CISystem::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    Platform* host = x.Host();
    // The screen and the desktop start the window back end when they are first asked about.
    auto screenOf = [&]() -> IScreen* {
        if (host == nullptr) return nullptr;
        host->NeedWindows();
        IScreen* screen = host->screen.get();
        return screen != nullptr && screen->Available() ? screen : nullptr;
    };
    auto desktopOf = [&]() -> IDesktop* {
        if (host == nullptr) return nullptr;
        host->NeedWindows();
        return host->desktop.get();
    };
    // Answers 1 only when a desktop exists and accepts the request.
    auto endSession = [&](SessionEnd how) {
        IDesktop* desktop = desktopOf();
        ResultInt(x, desktop != nullptr && desktop->EndSession(how) ? 1 : 0);
    };
    switch (member) {
        case kGetByteOrdering: ResultInt(x, kLittleEndianOrder); return;
        case kGetOS: ResultInt(x, kOsLinux); return;
        case kGetOSRelease: ResultInt(x, QueryOsVersion().major); return;
        case kGetOSSubRelease: ResultInt(x, QueryOsVersion().minor); return;
        case kGetScreenWidth: {
            IScreen* screen = screenOf();
            ResultInt(x, screen != nullptr ? screen->Width() : 0);
            return;
        }
        case kGetScreenHeight: {
            IScreen* screen = screenOf();
            ResultInt(x, screen != nullptr ? screen->Height() : 0);
            return;
        }
        case kGetScreenDepth: {
            IScreen* screen = screenOf();
            ResultInt(x, screen != nullptr ? screen->ReportedBits() : 0);
            return;
        }
        // The computer name is cut to 15 characters, and the user name below is cut to 256.
        case kGetComputerName: ResultText(x, HostNameToAnsi(QueryComputerName()).substr(0, 15)); return;
        case kGetComputerIP: ResultText(x, QueryComputerAddress()); return;
        case kShutDown: endSession(SessionEnd::kShutDown); return;
        case kPowerOff: endSession(SessionEnd::kPowerOff); return;
        case kRestart: endSession(SessionEnd::kReboot); return;
        case kLogout: endSession(SessionEnd::kLogOut); return;
        case kGetDLLDirectory: ResultText(x, ScriptFolder(SystemLibraryDirectory(), false)); return;
        case kGetUserName: ResultText(x, HostNameToAnsi(QueryUserName()).substr(0, 256)); return;
        case kGetOSDirectory: ResultText(x, ScriptFolder(WindowsDirectory(), false)); return;
        case kGetTempDirectory: ResultText(x, ScriptFolder(HostTempDirectory(), true)); return;
        case kGetElapsedTime:
            // Without a host clock the answer is 0.
            ResultInt(x, host != nullptr && host->clock != nullptr ? static_cast<int32_t>(host->clock->NowMs()) : 0);
            return;
        case kGetCurrentMonth: ResultInt(x, QueryLocalTime().month); return;
        case kGetCurrentDay: ResultInt(x, QueryLocalTime().day); return;
        case kGetCurrentYear: ResultInt(x, QueryLocalTime().year); return;
        case kGetCurrentHour: ResultInt(x, QueryLocalTime().hour); return;
        case kGetCurrentMinute: ResultInt(x, QueryLocalTime().minute); return;
        case kGetCurrentSecond: ResultInt(x, QueryLocalTime().second); return;
        case kGetDayOfWeek: ResultInt(x, QueryLocalTime().dayOfWeek); return;
        case kGetCurrentMilliseconds: ResultInt(x, QueryLocalTime().milliseconds); return;
        case kBrowseURL: BrowseUrl(); return;
        case kInstallDLLFromBank: ResultInt(x, InstallLibrary()); return;
        case kGetSysColor: {
            // Anything but exactly one tagged integer is a wrong argument.
            const CValue& v = x.Arg(0);
            if (x.ArgCount() != 1 || v.Type() != VALUE_INTEGER) Raise(kErrArgumentType);
            // For example, SYSCOLOR_BUTTONFACE is ColorConstant<1>, the word 0xBABC0001, which
            // gives index 1. A plain RGB number, or an index at or beyond kSystemColorCount,
            // raises.
            const auto word = static_cast<uint32_t>(v.Int());
            const uint32_t index = word & 0xFFFF;
            if ((word & 0xFFFF0000u) != kColorTag || index >= static_cast<uint32_t>(kSystemColorCount)) {
                Raise(kErrArgumentType);
            }
            const auto role = static_cast<SystemColorRole>(index);
            IDesktop* desktop = desktopOf();
            // Without a desktop the role's classic colour is used, and only the low 24 bits are
            // answered.
            const uint32_t rgb = desktop != nullptr ? desktop->SystemColor(role) : ClassicSystemColor(role);
            ResultInt(x, static_cast<int32_t>(rgb & 0xFFFFFF));
            return;
        }
        // Always answers 0.
        case kIsGradientCaptionEnabled: ResultInt(x, 0); return;
        case kParseEnvironmentString: {
            // A default argument gives empty text, and any other value that is not text raises.
            if (x.ArgIsDefault(0)) {
                ResultText(x, "");
                return;
            }
            if (!ArgIsText(x, 0)) Raise(kErrArgumentType);
            const std::string text = x.Arg(0).StringData();
            ResultText(x, ExpandPercentVariables(text, [this](const std::string& name, std::string& value) {
                           bool found = false;
                           value = EnvironmentValue(name, &found);
                           return found;
                       }));
            return;
        }
        case kGetEnvironmentVariable: {
            // A missing or empty name raises, and an unknown name answers empty text.
            if (!ArgIsText(x, 0) || x.Arg(0).StringLength() == 0) Raise(kErrArgumentType);
            bool found = false;
            const std::string value = EnvironmentValue(x.Arg(0).StringData(), &found);
            ResultText(x, value);
            return;
        }
        case kDownloadFile: DownloadFile(); return;
        default: CIBaseClassImpl::Invoke(member); return;
    }
}

}  // namespace kestrel
