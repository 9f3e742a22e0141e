/*
 * Serves the Disk class. Paths in drive-and-backslash script form are turned into host paths to
 * list, copy, append, delete, rename and create files and folders, and host paths are turned back
 * into script form for results. The static instance found through StaticObject keeps the count of
 * names last listed and the last disk error code, which StoreDiskError and StoreDiskErrno set from
 * here and from any other code linked to them. Listings are returned as arrays with an empty entry
 * after the last name. Member numbers above kDiskSplit are the class constants, served from
 * kDiskConstants in the same order.
 */
#include "classes/storage/disk_class.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <functional>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/core/program_class.h"
#include "classes/storage/storage_support.h"
#include "io/code_page.h"
#include "io/file.h"
#include "io/host_path.h"
#include "io/os_error.h"
#include "lang/error.h"
#include "platform/platform.h"
#include "storage/path_parts.h"
#include "storage/wildcard.h"

namespace kestrel {

// kDiskSplit is fixed at 30 so that the constants start at 31: member 31 reads kDiskConstants[0],
// and member 42 reads the separator.
enum DiskMember : uint32_t {
    kGetCurrentDirectory = 1, kGetNFilenames, kMakePath, kGetDrive, kGetDir, kGetName, kGetExtension,
    kSetCurrentDirectory, kSetName, kSetDir, kSetDrive, kSetExtension, kListFiles, kDelete, kRename, kGetFileSize,
    kMakeDirectory, kCopyFile, kAppendFile, kIsDirectory, kExist, kListDrives, kGetDriveType, kCreateTemporaryFile,
    kGetDiskFreeSpace, kGetLastDiskErrorCode, kGetLastDiskErrorString, kGetLongPathName, kGetShortPathName,
    kDiskSplit = 30,
    kSubdirsConstant = 31, kNodirsConstant, kNofilesConstant, kSortConstant, kShortnamesConstant, kFixedConstant,
    kRemovableConstant, kRemoteConstant, kCdromConstant, kRamdiskConstant, kUnknownConstant, kSeparatorConstant,
};

// Each flag differs from the others only in one low bit. ListFiles compares each numeric argument
// with the whole value, so flags are passed as separate arguments; two flags joined with OR match
// none of them and are ignored.
constexpr int32_t kSubdirs = static_cast<int32_t>(0xABCD0008u);
constexpr int32_t kNodirs = static_cast<int32_t>(0xABCD0002u);
constexpr int32_t kNofiles = static_cast<int32_t>(0xABCD0001u);
constexpr int32_t kSort = static_cast<int32_t>(0xABCD0004u);
constexpr int32_t kShortnames = static_cast<int32_t>(0xABCD0010u);
constexpr int32_t kFixed = static_cast<int32_t>(0xABCD0020u);
constexpr int32_t kRemovable = static_cast<int32_t>(0xABCD0040u);
constexpr int32_t kRemote = static_cast<int32_t>(0xABCD0080u);
constexpr int32_t kCdrom = static_cast<int32_t>(0xABCD0100u);
constexpr int32_t kRamdisk = static_cast<int32_t>(0xABCD0200u);
constexpr int32_t kUnknownDrive = static_cast<int32_t>(0xABCD0400u);

// Pastes k before the member name to get its number, and turns the name into its script text.
#define KESTREL_DISK_MEMBER(name) {k##name, #name, 0, 0}
constexpr MemberEntry kDiskTable[] = {
    {kClassDisk, "Disk", 0, 0},
    KESTREL_DISK_MEMBER(GetCurrentDirectory), KESTREL_DISK_MEMBER(GetNFilenames), KESTREL_DISK_MEMBER(MakePath),
    KESTREL_DISK_MEMBER(GetDrive), KESTREL_DISK_MEMBER(GetDir), KESTREL_DISK_MEMBER(GetName),
    KESTREL_DISK_MEMBER(GetExtension), KESTREL_DISK_MEMBER(SetCurrentDirectory), KESTREL_DISK_MEMBER(SetName),
    KESTREL_DISK_MEMBER(SetDir), KESTREL_DISK_MEMBER(SetDrive), KESTREL_DISK_MEMBER(SetExtension),
    KESTREL_DISK_MEMBER(ListFiles), KESTREL_DISK_MEMBER(Delete), KESTREL_DISK_MEMBER(Rename),
    KESTREL_DISK_MEMBER(GetFileSize), KESTREL_DISK_MEMBER(MakeDirectory), KESTREL_DISK_MEMBER(CopyFile),
    KESTREL_DISK_MEMBER(AppendFile), KESTREL_DISK_MEMBER(IsDirectory), KESTREL_DISK_MEMBER(Exist),
    KESTREL_DISK_MEMBER(ListDrives), KESTREL_DISK_MEMBER(GetDriveType), KESTREL_DISK_MEMBER(CreateTemporaryFile),
    KESTREL_DISK_MEMBER(GetDiskFreeSpace), KESTREL_DISK_MEMBER(GetLastDiskErrorCode),
    KESTREL_DISK_MEMBER(GetLastDiskErrorString), KESTREL_DISK_MEMBER(GetLongPathName),
    KESTREL_DISK_MEMBER(GetShortPathName),
    {kSubdirsConstant, "SUBDIRS", 0, kMemberConstant},
    {kNodirsConstant, "NODIRS", 0, kMemberConstant},
    {kNofilesConstant, "NOFILES", 0, kMemberConstant},
    {kSortConstant, "SORT", 0, kMemberConstant},
    {kShortnamesConstant, "SHORTNAMES", 0, kMemberConstant},
    {kFixedConstant, "FIXED", 0, kMemberConstant},
    {kRemovableConstant, "REMOVABLE", 0, kMemberConstant},
    {kRemoteConstant, "REMOTE", 0, kMemberConstant},
    {kCdromConstant, "CDROM", 0, kMemberConstant},
    {kRamdiskConstant, "RAMDISK", 0, kMemberConstant},
    {kUnknownConstant, "UNKNOWN", 0, kMemberConstant},
    {kSeparatorConstant, "DIRECTORY_SEPARATOR", 0, kMemberConstant},
};
#undef KESTREL_DISK_MEMBER

// The directory separator constant is text, not a number, so it needs its own function.
void SeparatorConstant(CInterpretor&, CValue& out) { out.SetString(std::string_view("\\")); }

// The order must follow the constant members from kSubdirsConstant to kSeparatorConstant, because
// Invoke indexes this array by member minus kDiskSplit minus 1.
constexpr ConstantFn kDiskConstants[] = {
    ConstantInt<kSubdirs>, ConstantInt<kNodirs>, ConstantInt<kNofiles>, ConstantInt<kSort>,
    ConstantInt<kShortnames>, ConstantInt<kFixed>, ConstantInt<kRemovable>, ConstantInt<kRemote>,
    ConstantInt<kCdrom>, ConstantInt<kRamdisk>, ConstantInt<kUnknownDrive>, SeparatorConstant,
};

extern const ClassDefinition kDiskClass = {
    kClassDisk, kDiskTable, std::size(kDiskTable), kDiskSplit, kDiskConstants, std::size(kDiskConstants),
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CIDisk(x, d); },
};

void StoreDiskError(CInterpretor& x, uint32_t code) {
    // When the static Disk object is missing or is not a CIDisk, the code is dropped without
    // error.
    if (auto* disk = dynamic_cast<CIDisk*>(x.StaticObject(kClassDisk))) disk->SetLastError(code);
}

void StoreDiskErrno(CInterpretor& x, int error, const std::string* hostPath) {
    // The host path, when given, goes along with errno to OsErrorFromErrno.
    StoreDiskError(x, OsErrorFromErrno(error, hostPath != nullptr ? hostPath->c_str() : nullptr));
}

std::string ScriptPathOf(const std::string& hostPath) {
    // The folder and the last name are converted separately: the folder through ScriptDirectory,
    // the name by code page only. A path whose slash is at 0, such as /tmp, uses / as its folder.
    // A path without any slash has only its name converted.
    const size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos) return HostNameToAnsi(hostPath);
    std::string folder = ScriptDirectory(slash == 0 ? "/" : hostPath.substr(0, slash));
    return HostNameToAnsi(folder) + HostNameToAnsi(hostPath.substr(slash + 1));
}

bool ListedPathLess(std::string_view a, std::string_view b) {
    size_t ia = 0, ib = 0;
    for (;;) {
        const size_t ea = a.find('\\', ia), eb = b.find('\\', ib);
        const bool moreA = ea != std::string_view::npos, moreB = eb != std::string_view::npos;
        if (moreA != moreB) return !moreA;
        std::string_view pa = a.substr(ia, moreA ? ea - ia : std::string_view::npos);
        std::string_view pb = b.substr(ib, moreB ? eb - ib : std::string_view::npos);
        const size_t n = std::min(pa.size(), pb.size());
        for (size_t i = 0; i < n; ++i) {
            const int ca = std::tolower(static_cast<unsigned char>(pa[i]));
            const int cb = std::tolower(static_cast<unsigned char>(pb[i]));
            if (ca != cb) return ca < cb;
        }
        if (pa.size() != pb.size()) return pa.size() < pb.size();
        if (!moreA) return false;
        ia = ea + 1;
        ib = eb + 1;
    }
}

namespace {

// A text argument, or "" when it is omitted.
std::string TextOrEmpty(CInterpretor& x, int i) { return x.ArgIsDefault(i) ? std::string() : std::string(x.ArgText(i)); }

// A path argument that must not be empty (error 29).
std::string RequiredPath(CInterpretor& x, int i) {
    std::string path = TextOrEmpty(x, i);
    if (path.empty()) Raise(kErrEmptyName);
    return path;
}

std::string CurrentHostDirectory() {
    // The buffer doubles from 4096 bytes while getcwd reports ERANGE, up to a last try of 2 MiB.
    // Any other failure, or a longer path, gives /.
    std::vector<char> buf(4096);
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE || buf.size() > (1u << 20)) return "/";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

// The drive form of a host folder without a trailing backslash (unless it is a drive's root).
std::string ScriptFolderOf(const std::string& host) {
    std::string out = HostNameToAnsi(ScriptDirectory(host));
    if (out.size() > 3 && out.back() == '\\') out.pop_back();
    return out;
}

// Splits a comma list of patterns, trimming spaces and tabs and dropping empty pieces: " *.txt ,
// ,*.doc" gives *.txt and *.doc. The <= bound lets the piece after the last comma through. An
// empty or all-blank list gives no patterns.
std::vector<std::string> PatternList(const std::string& list) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i <= list.size()) {
        size_t j = list.find(',', i);
        if (j == std::string::npos) j = list.size();
        std::string p = list.substr(i, j - i);
        while (!p.empty() && (p.front() == ' ' || p.front() == '\t')) p.erase(0, 1);
        while (!p.empty() && (p.back() == ' ' || p.back() == '\t')) p.pop_back();
        if (!p.empty()) out.push_back(std::move(p));
        i = j + 1;
    }
    return out;
}

// An empty list matches nothing, so having no exclusions excludes nothing.
bool MatchesAny(const std::vector<std::string>& patterns, std::string_view path) {
    for (const std::string& p : patterns) {
        if (FileNameMatches(p, path)) return true;
    }
    return false;
}

// A name that is already a short (8.3) name: up to 8 characters, an optional period and up to
// 3 more, none of the characters short names exclude.
bool IsShortName(std::string_view name) {
    if (name == "." || name == "..") return true;
    const size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    // A second period fails because the extension may not contain one, so a.b.c is not a short
    // name; . and .. already passed above.
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string_view::npos) return false;
    for (char c : name) {
        if (c == ' ' || c == '+' || c == ',' || c == ';' || c == '=' || c == '[' || c == ']' ||
            static_cast<unsigned char>(c) < 0x20) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The array has one element more than there are names. With two names, elements 0 and 1 hold them
// and element 2 holds an empty text that marks the end. m_nameCount keeps the count without that
// entry, for GetNFilenames.
void CIDisk::ResultNames(const std::vector<std::string>& names) {
    CInterpretor& x = *m_interpreter;
    CValue list;
    list.SetArray(x.Arrays().Create());
    CArrayValue* array = list.Array();
    int32_t last = static_cast<int32_t>(names.size());
    array->Element(&last, 1);  // shaped once to its final size
    for (int32_t i = 0; i <= last; ++i) {
        CValue& e = array->Element(&i, 1);
        e.SetString(i < last ? std::string_view(names[static_cast<size_t>(i)]) : std::string_view());
        array->NoteStored(e);
    }
    m_nameCount = static_cast<uint32_t>(names.size());
    x.Result() = std::move(list);
}

// Arguments may come in any order. The first three texts are, in turn, the folder, the include
// patterns and the exclude patterns; later texts are ignored. Numbers are matched against the flag
// constants. Files and folders are both listed unless NOFILES or NODIRS is given.
void CIDisk::ListFiles() {
    CInterpretor& x = *m_interpreter;
    std::string texts[3];
    bool given[3] = {false, false, false};
    int textCount = 0;
    bool files = true, dirs = true, subdirs = false, sort = false, shortNames = false;
    for (int i = 0; i < x.ArgCount(); ++i) {
        const CValue& a = x.Arg(i);
        if (a.Type() == VALUE_STRING) {
            if (textCount < 3) {
                texts[textCount].assign(a.StringData(), a.StringLength());
                given[textCount] = true;
            }
            ++textCount;
        } else if (a.Type() == VALUE_INTEGER || a.Type() == VALUE_FLOAT) {
            switch (a.GetInt()) {
                case kNofiles: files = false; break;
                case kNodirs: dirs = false; break;
                case kSubdirs: subdirs = true; break;
                case kSort: sort = true; break;
                case kShortnames: shortNames = true; break;
                default: break;
            }
        }
    }
    // The folder is cut to 259 characters and given a trailing separator. With no folder, the
    // search starts at the current directory and names carry no folder prefix.
    std::string directory = given[0] ? texts[0].substr(0, 259) : std::string();
    if (!directory.empty() && directory.back() != '\\' && directory.back() != '/') directory += '\\';
    std::vector<std::string> include = given[1] ? PatternList(texts[1]) : std::vector<std::string>{"*.*"};
    // A pattern text with no patterns in it still means every file.
    if (given[1] && include.empty()) include.push_back("*.*");
    const std::vector<std::string> exclude = given[2] ? PatternList(texts[2]) : std::vector<std::string>{};

    std::vector<std::string> names;
    // Holding Escape abandons a long listing: the call then gives no names.
    Platform* host = x.Host();
    IWindowSystem* keys = host != nullptr ? host->windows.get() : nullptr;
    bool abandoned = false;
    auto escapeDown = [&] {
        if (!abandoned && keys != nullptr && keys->IsKeyDown(27)) abandoned = true;
        return abandoned;
    };
    // Folders already entered (device and inode), so that a link back up cannot loop forever.
    std::vector<std::pair<dev_t, ino_t>> visited;
    // Each folder's entries are read in full and the folder is closed before any descent, so only
    // one directory handle is open at a time. Folders are tested against the exclude patterns,
    // which skips them and all they hold, but never against the include patterns, which apply to
    // files only. Names are relative to the starting folder, or bare with SHORTNAMES, and folder
    // names end in a backslash.
    std::function<void(const std::string&)> search = [&](const std::string& dir) {
        const std::string host = dir.empty() ? CurrentHostDirectory() : ResolveHostPath(dir);
        struct stat self;
        if (host.empty() || stat(host.c_str(), &self) != 0) return;
        for (const auto& v : visited) {
            // This also means that a folder reached twice through different paths is listed only
            // once.
            if (v.first == self.st_dev && v.second == self.st_ino) return;
        }
        visited.emplace_back(self.st_dev, self.st_ino);
        DIR* d = opendir(host.c_str());
        if (d == nullptr) return;
        std::vector<std::pair<std::string, bool>> entries;
        while (dirent* entry = readdir(d)) {
            std::string_view name(entry->d_name);
            if (name == "." || name == "..") continue;
            bool isDir = entry->d_type == DT_DIR;
            // When readdir gives no type or reports a link, stat follows the entry to see whether
            // it leads to a folder.
            if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
                struct stat st;
                const std::string child = host == "/" ? "/" + std::string(name) : host + "/" + std::string(name);
                isDir = stat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            entries.emplace_back(HostNameToAnsi(name), isDir);
        }
        closedir(d);
        // Escape is checked after each folder is read and before each entry.
        if (escapeDown()) return;
        for (auto& [name, isDir] : entries) {
            if (escapeDown()) return;
            std::string full = dir + name;
            if (isDir) {
                if (MatchesAny(exclude, full)) continue;
                full += '\\';
                if (dirs) names.push_back(shortNames ? name + "\\" : full);
                if (subdirs) search(full);
            } else if (files && !MatchesAny(exclude, full) && MatchesAny(include, full)) {
                names.push_back(shortNames ? name : full);
            }
        }
    };
    search(directory);
    if (abandoned) names.clear();
    // Without SORT, the order is whatever the host's directory reading gives.
    if (sort) std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return ListedPathLess(a, b);
    });
    ResultNames(names);
}

void CIDisk::ListDrives() {
    std::vector<std::string> roots;
    // Lists the drive letters A to Z for which DriveRoot succeeds, each as letter, colon and
    // backslash, such as C:\.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (DriveRoot(letter)) roots.push_back(std::string(1, letter) + ":\\");
    }
    ResultNames(roots);
}

void CIDisk::CopyOrAppend(bool append) {
    CInterpretor& x = *m_interpreter;
    // Argument 0 is the destination and argument 1 the source. Result 0 is set first so that every
    // early return reports failure.
    const std::string destination = RequiredPath(x, 0);
    const std::string source = RequiredPath(x, 1);
    ResultInt(x, 0);
    const std::string sourceHost = ResolveHostPath(source);
    FileHandle in = OpenFile(source, kOpenRead);
    if (in == kInvalidFile) {
        // When the open fails on a folder, the error is recorded as EISDIR rather than whatever
        // errno the open left.
        StoreDiskErrno(x, IsDirectory(source) ? EISDIR : errno, &sourceHost);
        return;
    }
    // The same file on both sides would be truncated or read while it grows: refused as a
    // file in use, as a host that locks open files refuses it.
    const std::string destinationHost = ResolveHostPath(destination);
    struct stat a, b;
    if (fstat(in, &a) == 0 && stat(destinationHost.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
        CloseFile(in);
        StoreDiskError(x, kOsSharingViolation);
        return;
    }
    // Copy creates a new destination, while append opens an existing one and writes at its end.
    FileHandle out = append ? OpenFile(destination, kOpenWrite) : CreateNewFile(destination);
    if (out == kInvalidFile) {
        // errno is saved before CloseFile can change it.
        const int error = errno;
        CloseFile(in);
        StoreDiskErrno(x, error, &destinationHost);
        return;
    }
    if (append) SeekFromEnd(out, 0);
    // Copies in 32 KiB blocks. A read or write failure records errno and stops, leaving what was
    // already written in the destination.
    std::vector<uint8_t> block(32768);
    bool ok = true;
    IEventPump* pump = x.Host() != nullptr ? x.Host()->eventPump.get() : nullptr;
    for (;;) {
        const int64_t got = ReadUpTo(in, block.data(), static_cast<uint32_t>(block.size()));
        if (got < 0) {
            ok = false;
            StoreDiskErrno(x, errno, nullptr);
            break;
        }
        if (got == 0) break;
        if (WriteExact(out, block.data(), static_cast<uint32_t>(got)) != kOk) {
            ok = false;
            StoreDiskErrno(x, errno, nullptr);
            break;
        }
        // Windows stay responsive while a long copy runs; script events wait in the queue.
        for (int n = 0; pump != nullptr && n < 64 && pump->HasPending(); ++n) {
            // At most 64 pending events are handled per block, so the copy keeps moving while
            // events keep coming.
            if (!pump->DispatchOne()) break;
        }
    }
    CloseFile(in);
    CloseFile(out);
    ResultInt(x, ok ? 1 : 0);
}

// The optional argument is the extension. It must be text, a leading period is dropped, and an
// empty result or a lone period falls back to tmp. Result "" is set first for the failure paths.
void CIDisk::CreateTemporaryFile() {
    CInterpretor& x = *m_interpreter;
    std::string extension = "tmp";
    if (!x.ArgIsDefault(0)) {
        if (!ArgIsText(x, 0)) Raise(kErrArgumentType);
        extension = x.Arg(0).StringData();
        if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
        if (extension.empty()) extension = "tmp";
    }
    ResultText(x, "");
    std::string name;
    if (MakeTempFileName(nullptr, "kt", name, extension.c_str(), true, 0) == 0xFFFFFFFFu) {
        StoreDiskErrno(x, errno, nullptr);
        return;
    }
    const std::string host = ResolveHostPath(name);
    // The new file is opened read/write once to prove it is usable. If it is not, it is deleted
    // and the call gives "". A usable file is recorded with the interpreter's temporary files and
    // returned in script form.
    FileHandle check = OpenHostFile(host, kOpenReadWrite);
    if (check == kInvalidFile) {
        StoreDiskErrno(x, errno, &host);
        unlink(host.c_str());
        return;
    }
    CloseFile(check);
    TemporaryFiles(x).Add(host);
    ResultText(x, ScriptPathOf(host));
}

// Both forms start by checking that the path exists; a missing path or an empty argument gives "".
// The result is the path rebuilt from its host form, with a trailing separator kept when the
// argument had one.
void CIDisk::LongOrShortPath(bool shortForm) {
    CInterpretor& x = *m_interpreter;
    ResultText(x, "");
    const std::string path = TextOrEmpty(x, 0);
    if (path.empty()) return;
    const std::string host = ResolveHostPath(path);
    struct stat st;
    if (host.empty() || stat(host.c_str(), &st) != 0) return;  // a component cannot be found
    const bool trailing = path.back() == '\\' || path.back() == '/';
    std::string out = ScriptPathOf(host);
    if (shortForm) {
        // This host keeps no second, short name: a name that is a short name already serves as
        // its own; any other has none.
        const PathParts parts = SplitPath(out);
        // The drive part is skipped, then every component must pass IsShortName; one that fails
        // leaves the result "". For example, C:\Program Files\x fails at Program Files, which is
        // longer than eight characters.
        std::string_view rest = std::string_view(out).substr(parts.drive.size());
        size_t i = 0;
        while (i < rest.size()) {
            size_t j = rest.find('\\', i);
            if (j == std::string_view::npos) j = rest.size();
            if (j > i && !IsShortName(rest.substr(i, j - i))) return;
            i = j + 1;
        }
    }
    if (trailing && out.back() != '\\') out += '\\';
    ResultText(x, out);
}

void CIDisk::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    switch (member) {
        // The result is cut to 260 characters.
        case kGetCurrentDirectory: ResultText(x, ScriptFolderOf(CurrentHostDirectory()).substr(0, 260)); return;
        case kGetNFilenames: ResultInt(x, static_cast<int32_t>(m_nameCount)); return;
        case kMakePath: {
            PathParts parts{TextOrEmpty(x, 0), TextOrEmpty(x, 1), TextOrEmpty(x, 2), TextOrEmpty(x, 3)};
            ResultText(x, ComposePath(parts));
            return;
        }
        case kGetDrive: ResultText(x, SplitPath(TextOrEmpty(x, 0)).drive); return;
        case kGetDir: ResultText(x, SplitPath(TextOrEmpty(x, 0)).dir); return;
        case kGetName: ResultText(x, SplitPath(TextOrEmpty(x, 0)).name); return;
        case kGetExtension: ResultText(x, SplitPath(TextOrEmpty(x, 0)).extension); return;
        case kSetName:
        case kSetDir:
        case kSetDrive:
        case kSetExtension: {
            // Each Set member splits argument 0, replaces one part with argument 1 and composes
            // the path again.
            PathParts parts = SplitPath(TextOrEmpty(x, 0));
            std::string part = TextOrEmpty(x, 1);
            if (member == kSetName) parts.name = std::move(part);
            if (member == kSetDir) parts.dir = std::move(part);
            if (member == kSetDrive) parts.drive = std::move(part);
            if (member == kSetExtension) parts.extension = std::move(part);
            ResultText(x, ComposePath(parts));
            return;
        }
        case kSetCurrentDirectory: {
            const std::string host = ResolveHostPath(TextOrEmpty(x, 0));
            if (!host.empty() && chdir(host.c_str()) == 0) {
                ResultInt(x, 1);
                return;
            }
            // A path that resolves to nothing is recorded as ENOENT.
            StoreDiskErrno(x, host.empty() ? ENOENT : errno, nullptr);
            ResultInt(x, 0);
            return;
        }
        case kListFiles: ListFiles(); return;
        case kListDrives: ListDrives(); return;
        case kDelete: {
            const std::string path = RequiredPath(x, 0);
            const std::string host = ResolveHostPath(path);
            if (DeletePath(path)) {
                ResultInt(x, 1);
                return;
            }
            StoreDiskErrno(x, errno, &host);
            ResultInt(x, 0);
            return;
        }
        case kRename: {
            const std::string from = RequiredPath(x, 0);
            const std::string to = RequiredPath(x, 1);
            ResultInt(x, MovePath(from, to) ? 1 : 0);
            return;
        }
        case kGetFileSize: ResultInt(x, static_cast<int32_t>(FileSize(TextOrEmpty(x, 0)))); return;
        case kMakeDirectory: {
            const std::string path = RequiredPath(x, 0);
            const std::string host = ResolveHostPath(path);
            if (MakeDirectory(path)) {
                ResultInt(x, 1);
                return;
            }
            StoreDiskErrno(x, errno, &host);
            ResultInt(x, 0);
            return;
        }
        case kCopyFile: CopyOrAppend(false); return;
        case kAppendFile: CopyOrAppend(true); return;
        case kIsDirectory: {
            const std::string path = TextOrEmpty(x, 0);
            ResultInt(x, !path.empty() && IsDirectory(path) ? 1 : 0);
            return;
        }
        case kExist: {
            const std::string path = TextOrEmpty(x, 0);
            ResultInt(x, !path.empty() && FileExists(path) ? 1 : 0);
            return;
        }
        case kGetDriveType: {
            // DriveType's codes 2 to 6 map onto the class's drive constants, and every other code
            // gives UNKNOWN.
            switch (DriveType(TextOrEmpty(x, 0))) {
                case 2: ResultInt(x, kRemovable); return;
                case 3: ResultInt(x, kFixed); return;
                case 4: ResultInt(x, kRemote); return;
                case 5: ResultInt(x, kCdrom); return;
                case 6: ResultInt(x, kRamdisk); return;
                default: ResultInt(x, kUnknownDrive); return;
            }
        }
        case kCreateTemporaryFile: CreateTemporaryFile(); return;
        case kGetDiskFreeSpace: {
            // For example, 3,000,000,000 KB free is reported as 2,147,483,647.
            const uint32_t kb = FreeDiskSpaceKB(TextOrEmpty(x, 0), nullptr);
            // Unknown gives 0; more than a script integer holds gives the largest one.
            ResultInt(x, kb == 0xFFFFFFFFu ? 0 : static_cast<int32_t>(std::min<uint32_t>(kb, 0x7FFFFFFFu)));
            return;
        }
        case kGetLastDiskErrorCode: ResultInt(x, static_cast<int32_t>(m_lastError)); return;
        case kGetLastDiskErrorString: ResultText(x, OsErrorMessage(m_lastError)); return;
        case kGetLongPathName: LongOrShortPath(false); return;
        case kGetShortPathName: LongOrShortPath(true); return;
        default:
            // The singleton serves its constants through its members too.
            if (member > kDiskSplit && member - kDiskSplit - 1 < std::size(kDiskConstants)) {
                kDiskConstants[member - kDiskSplit - 1](x, x.Result());
            }
            return;
    }
}

}  // namespace kestrel
