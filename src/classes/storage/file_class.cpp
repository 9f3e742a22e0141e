// File: sequential and random access to one disk file: texts and lines written, lines and
// separator-delimited tokens read, the position moved. Failures of the host are stored in the
// Disk singleton's last error.
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/storage/disk_class.h"
#include "classes/storage/storage_support.h"
#include "io/file.h"
#include "io/host_path.h"
#include "io/os_error.h"
#include "lang/error.h"

namespace kestrel {

// Member codes 1 to 13 are methods and 14 to 19 are constants, listed in the same order as the
// entries of kFileConstants; kFileSplit takes the next value after kIsOpened.
enum FileMember : uint32_t {
    kOpen = 1, kCreate, kClose, kReadLn, kWriteLn, kSetPosition, kGetPosition, kGetLength, kRead, kWrite,
    kGetFilePath, kIsOpened, kFileSplit,
    kReadOnlyConstant = 14, kWriteOnlyConstant, kReadWriteConstant, kSkipSpacesConstant, kHandleQuotesConstant,
    kReturnQuotesConstant,
};

// These mode and option values are compared only by exact equality (in TakeNameAndMode and
// ReadToken), so any other number given where a mode or option is expected raises
// kErrArgumentType.
constexpr int32_t kReadOnly = static_cast<int32_t>(0xABCD0001u);
constexpr int32_t kWriteOnly = static_cast<int32_t>(0xABCD0002u);
constexpr int32_t kReadWrite = static_cast<int32_t>(0xABCD0000u);
constexpr int32_t kSkipSpaces = static_cast<int32_t>(0xABCD0003u);
constexpr int32_t kHandleQuotes = static_cast<int32_t>(0xABCD0004u);
constexpr int32_t kReturnQuotes = static_cast<int32_t>(0xABCD0005u);

// The first entry names the class itself; the six entries flagged kMemberConstant are the
// script-visible names of the values above.
constexpr MemberEntry kFileTable[] = {
    {kClassFile, "File", 0, 0},
    {kOpen, "Open", 0, 0},
    {kCreate, "Create", 0, 0},
    {kClose, "Close", 0, 0},
    {kReadLn, "ReadLn", 0, 0},
    {kWriteLn, "WriteLn", 0, 0},
    {kSetPosition, "SetPosition", 0, 0},
    {kGetPosition, "GetPosition", 0, 0},
    {kGetLength, "GetLength", 0, 0},
    {kRead, "Read", 0, 0},
    {kWrite, "Write", 0, 0},
    {kGetFilePath, "GetFilePath", 0, 0},
    {kIsOpened, "IsOpened", 0, 0},
    {kReadOnlyConstant, "READONLY", 0, kMemberConstant},
    {kWriteOnlyConstant, "WRITEONLY", 0, kMemberConstant},
    {kReadWriteConstant, "READWRITE", 0, kMemberConstant},
    {kSkipSpacesConstant, "SKIPSPACES", 0, kMemberConstant},
    {kHandleQuotesConstant, "HANDLEQUOTES", 0, kMemberConstant},
    {kReturnQuotesConstant, "RETURNQUOTES", 0, kMemberConstant},
};

// The position in this array follows the order of the constant members 14 to 19, from READONLY to
// RETURNQUOTES.
constexpr ConstantFn kFileConstants[] = {
    ConstantInt<kReadOnly>, ConstantInt<kWriteOnly>, ConstantInt<kReadWrite>,
    ConstantInt<kSkipSpaces>, ConstantInt<kHandleQuotes>, ConstantInt<kReturnQuotes>,
};

namespace {

// Names of this length or longer are refused rather than cut, so that no other file than the
// one named is ever opened.
constexpr size_t kNameLimit = 258;
// The read-ahead buffer is allocated at this size on the first ByteAt, and each refill reads up to
// this many bytes, starting exactly at the requested offset.
constexpr size_t kReadAhead = 65536;

// The first line end (CR, LF or a zero byte) in [p, end), or end; sixteen bytes at a time where
// the processor allows.
const uint8_t* FindLineEnd(const uint8_t* p, const uint8_t* end) {
#if defined(__SSE2__)
    // Each comparison marks matching bytes with all ones; movemask packs one bit per byte, so the
    // lowest set bit is the first line end. For example, if byte 5 is LF and bytes 0 to 4 are
    // plain, the mask's lowest bit is 5 and p + 5 is returned.
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, zero));
        if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0) return p + __builtin_ctz(mask);
        p += 16;
    }
#endif
    while (p < end && *p != '\r' && *p != '\n' && *p != 0) ++p;
    // This is end when no CR, LF or zero byte was found; the scalar loop also covers the final
    // fewer-than-16 bytes.
    return p;
}

// Every transfer is positional (pread, pwrite at the object's position), so the handle's own file
// pointer is never needed and never moved.
class CIFile final : public CIBaseClassImpl {
public:
    CIFile(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    // Closes any handle that is still open, so a script that never calls Close does not leave the
    // file open.
    ~CIFile() override { CloseHandle(); }
    void Construct() override;
    void Invoke(uint32_t member) override;

private:
    // Clearing m_bufferLength empties the read-ahead window, so bytes of a previously opened file
    // are never served from the buffer after a reopen.
    void CloseHandle() {
        if (m_file != kInvalidFile) CloseFile(m_file);
        m_file = kInvalidFile;
        m_bufferLength = 0;
    }
    // Takes the name and mode arguments; false with nothing open when the name is too long.
    bool TakeNameAndMode();
    void RequireOpen() const {
        if (m_file == kInvalidFile) Raise(kErrNoOpenFile);
    }
    // The byte at a file offset through the read-ahead buffer; -1 at the end of the file.
    int ByteAt(uint32_t offset);
    bool Write(bool newLine);
    void ReadLine();
    void ReadToken();
    // The name is resolved to its host path so that the Disk error can name the folder involved.
    void StoreError(int error) {
        std::string host = ResolveHostPath(m_name);
        StoreDiskErrno(*m_interpreter, error, &host);
    }

    FileHandle m_file = kInvalidFile;
    // The mode is only replaced when a mode argument is given, so a later Open without one reuses
    // the last mode chosen.
    uint32_t m_mode = kOpenReadWrite;
    std::string m_name;
    uint32_t m_position = 0;
    // The length is read from the file when it is opened and afterwards only raised by this
    // object's own writes; it is not re-read.
    uint32_t m_length = 0;
    // Bytes of the file from m_bufferStart, valid while nothing was written through this object.
    std::vector<uint8_t> m_buffer;
    uint32_t m_bufferStart = 0;
    uint32_t m_bufferLength = 0;
};

bool CIFile::TakeNameAndMode() {
    CInterpretor& x = *m_interpreter;
    CloseHandle();
    m_name.clear();
    // With no arguments this returns true with an empty name and nothing open.
    if (x.ArgCount() == 0) return true;
    const std::string name = x.ArgIsDefault(0) ? std::string() : std::string(x.ArgText(0));
    if (x.ArgCount() == 2) {
        const CValue& mode = x.Arg(1);
        // Non-numeric mode values count as 0, which matches none of the three modes and so raises.
        const int32_t m = mode.Type() == VALUE_INTEGER || mode.Type() == VALUE_FLOAT ? mode.GetInt() : 0;
        if (m == kReadWrite) {
            m_mode = kOpenReadWrite;
        } else if (m == kReadOnly) {
            m_mode = kOpenRead;
        } else if (m == kWriteOnly) {
            m_mode = kOpenWrite;
        } else {
            Raise(kErrArgumentType);
        }
    }
    if (name.empty()) Raise(kErrEmptyName);
    // For example, a 258-byte name is refused: kOsFilenameTooLong goes to the Disk last error, and
    // m_name stays empty with the previous file already closed.
    if (name.size() >= kNameLimit) {
        StoreDiskError(x, kOsFilenameTooLong);
        return false;
    }
    m_name = name;
    return true;
}

void CIFile::Construct() {
    CInterpretor& x = *m_interpreter;
    if (x.ArgCount() > 0) {
        if (!TakeNameAndMode()) Raise(static_cast<int>(kOsFilenameTooLong | 0x80000000u));
        // This probes whether the file exists and can be opened either read-write or read-only. If
        // it can, the file is reopened with the requested mode; otherwise it is created. A missing
        // file is therefore created even when READONLY was asked for.
        FileHandle probe = OpenFile(m_name, kOpenReadWrite);
        if (probe == kInvalidFile) probe = OpenFile(m_name, kOpenRead);
        if (probe != kInvalidFile) {
            CloseFile(probe);
            m_file = OpenFile(m_name, m_mode);
        } else {
            m_file = CreateNewFile(m_name);
        }
        if (m_file == kInvalidFile) {
            const std::string host = ResolveHostPath(m_name);
            // A directory is reported as EISDIR rather than the errno the failed open left.
            const int error = IsDirectory(m_name) ? EISDIR : errno;
            Raise(static_cast<int>(OsErrorFromErrno(error, host.c_str()) | 0x80000000u));
        }
        m_length = FileLength(m_file);
        m_position = 0;
    }
    // Register runs whether or not arguments were given; without arguments the object starts with
    // no file open.
    Register();
}

int CIFile::ByteAt(uint32_t offset) {
    // The byte is widened from uint8_t, so valid results are 0 to 255 and cannot collide with the
    // -1 end marker.
    if (offset >= m_bufferStart && offset - m_bufferStart < m_bufferLength) return m_buffer[offset - m_bufferStart];
    if (m_buffer.empty()) m_buffer.resize(kReadAhead);
    m_bufferStart = offset;
    m_bufferLength = 0;
    // A miss moves the window to start at the offset. For example, with 65536 bytes buffered from
    // 0, ByteAt(65536) refills from 65536. A read of zero or less (end of file or an error) leaves
    // the window empty and returns -1.
    const ssize_t got = pread(m_file, m_buffer.data(), m_buffer.size(), offset);
    if (got <= 0) return -1;
    m_bufferLength = static_cast<uint32_t>(got);
    return m_buffer[0];
}

void CIFile::ReadLine() {
    CInterpretor& x = *m_interpreter;
    uint32_t at = m_position;
    // The usual case: the whole line and its end lie in the buffer; the text goes straight from
    // the buffer into the result.
    if (at >= m_bufferStart && at - m_bufferStart < m_bufferLength) {
        const uint8_t* begin = m_buffer.data() + (at - m_bufferStart);
        const uint8_t* end = m_buffer.data() + m_bufferLength;
        const uint8_t* p = FindLineEnd(begin, end);
        // The fast path is taken only when the byte after the line end is also buffered, so the
        // paired CR or LF can be checked without a refill. For example, with "ab\r\ncd" from
        // offset 0, p is at index 2, p[1] is LF, and the position becomes 0 + 2 + 2 = 4.
        if (p + 1 < end) {
            const uint32_t length = static_cast<uint32_t>(p - begin);
            m_position = at + length + ((p[1] == '\r' || p[1] == '\n') ? 2 : 1);
            x.Result().SetString(std::string_view(reinterpret_cast<const char*>(begin), length));
            return;
        }
    }
    std::string line;
    for (;;) {
        // Scan what the buffer holds in one go.
        if (!(at >= m_bufferStart && at - m_bufferStart < m_bufferLength)) {
            // If nothing was gathered, the result is an empty string and the position is
            // unchanged.
            if (ByteAt(at) < 0) break;  // the end of the file: what was gathered
        }
        const uint8_t* begin = m_buffer.data() + (at - m_bufferStart);
        const uint8_t* end = m_buffer.data() + m_bufferLength;
        const uint8_t* p = FindLineEnd(begin, end);
        line.append(reinterpret_cast<const char*>(begin), static_cast<size_t>(p - begin));
        at += static_cast<uint32_t>(p - begin);
        // No line end is in the window, so the next pass finds at outside the window and refills
        // from there.
        if (p == end) continue;
        // A line end: CR, LF or NUL, with a second CR or LF after it counted in.
        ++at;
        // This may refill the window when the line end was the last byte buffered.
        const int next = ByteAt(at);
        if (next == '\r' || next == '\n') ++at;
        break;
    }
    m_position = at;
    x.Result().SetString(std::string_view(line));
}

void CIFile::ReadToken() {
    CInterpretor& x = *m_interpreter;
    bool separators[256] = {};
    bool anySeparator = false, skipSpaces = false, handleQuotes = false, returnQuotes = false;
    for (int i = 0; i < x.ArgCount(); ++i) {
        const CValue& a = x.Arg(i);
        if (a.Type() == VALUE_STRING) {
            const char* s = a.StringData();
            // Every byte of every string argument becomes a separator; an empty string still
            // counts as given, so the comma default below is not applied.
            for (uint32_t k = 0; k < a.StringLength(); ++k) separators[static_cast<uint8_t>(s[k])] = true;
            anySeparator = true;
            continue;
        }
        const int32_t option = a.Type() == VALUE_INTEGER || a.Type() == VALUE_FLOAT ? a.GetInt() : 0;
        if (option == kSkipSpaces) {
            skipSpaces = true;
        } else if (option == kHandleQuotes) {
            handleQuotes = true;
        } else if (option == kReturnQuotes) {
            returnQuotes = true;
        } else {
            Raise(kErrArgumentType);
        }
    }
    if (!anySeparator) separators[static_cast<uint8_t>(',')] = true;

    uint32_t at = m_position;
    int c = ByteAt(at);
    // At the end of the file no result is set and the position does not move.
    if (c < 0) return;  // nothing to read: no result
    if (skipSpaces) {
        while (c == ' ' || c == '\t') c = ByteAt(++at);
    }
    std::string token;
    for (;;) {
        if (c < 0) break;
        if (c == 0) {
            ++at;
            break;
        }
        // Line ends are tested before separators, so listing CR, LF or a zero byte as a separator
        // changes nothing. Only the opposite character is paired: CR LF or LF CR.
        if (c == '\r' || c == '\n') {
            const int pair = c == '\r' ? '\n' : '\r';
            ++at;
            if (ByteAt(at) == pair) ++at;
            break;
        }
        if (separators[c]) {
            ++at;
            break;
        }
        // A quote is recognised at any point in the token. Text gathered before it is kept, and
        // the token ends after the quoted text: ab"cd" yields abcd.
        if (handleQuotes && c == '"') {
            if (returnQuotes) token += '"';
            c = ByteAt(++at);
            // Stops at the end of the file (-1) and at a zero byte, as well as at a quote or a
            // line end.
            while (c > 0 && c != '"' && c != '\r' && c != '\n') {
                token += static_cast<char>(c);
                c = ByteAt(++at);
            }
            if (c == '"') {
                if (returnQuotes) {
                    token += '"';
                    ++at;
                    if (ByteAt(at) >= 0) ++at;  // the character after the closing quote
                } else {
                    ++at;
                }
            } else if (c >= 0) {
                ++at;  // the CR, LF or zero byte that ended the quoted text
            }
            break;
        }
        token += static_cast<char>(c);
        c = ByteAt(++at);
    }
    if (skipSpaces) {
        while (token.size() > 1 && (token.back() == ' ' || token.back() == '\t')) token.pop_back();
    }
    m_position = at;
    x.Result().SetString(std::string_view(token));
}

bool CIFile::Write(bool newLine) {
    CInterpretor& x = *m_interpreter;
    // The written bytes may lie inside the read-ahead window, so the window is dropped before any
    // write.
    m_bufferLength = 0;  // what was read ahead may change now
    auto put = [&](const char* data, size_t size) {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(m_file, data + done, size - done, static_cast<off_t>(m_position));
            // Interrupted calls are retried. Bytes written before a failure stay in the file, and
            // the position and length already count them.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                StoreError(n == 0 ? ENOSPC : errno);
                return false;
            }
            done += static_cast<size_t>(n);
            m_position += static_cast<uint32_t>(n);
            m_length = std::max(m_length, m_position);
        }
        return true;
    };
    for (int i = 0; i < x.ArgCount(); ++i) {
        if (x.ArgIsDefault(i)) continue;
        const CValue& a = x.Arg(i);
        if (a.Type() == VALUE_STRING) {
            if (!put(a.StringData(), a.StringLength())) return false;
        } else {
            // Non-string values are converted to text, and their length is taken up to the first
            // zero byte.
            const char* text = x.ArgText(i);
            if (!put(text, std::strlen(text))) return false;
        }
    }
    // Nothing is written after the first failure; that includes later arguments and the CR LF of
    // WriteLn.
    if (newLine && !put("\r\n", 2)) return false;
    return true;
}

void CIFile::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    switch (member) {
        case kOpen:
        case kCreate: {
            // A refused name yields 0, and whatever was open before has already been closed.
            if (!TakeNameAndMode()) {
                ResultInt(x, 0);
                return;
            }
            // Create ignores the stored mode and always uses CreateNewFile.
            m_file = member == kOpen ? OpenFile(m_name, m_mode) : CreateNewFile(m_name);
            if (m_file == kInvalidFile) {
                StoreError(IsDirectory(m_name) ? EISDIR : errno);
                ResultInt(x, 0);
                return;
            }
            m_position = 0;
            m_length = member == kOpen ? FileLength(m_file) : 0;
            ResultInt(x, 1);
            return;
        }
        case kClose:
            CloseHandle();
            // Forgetting the name makes GetFilePath return empty text after a Close.
            m_name.clear();
            return;
        case kReadLn: RequireOpen(); ReadLine(); return;
        case kRead: RequireOpen(); ReadToken(); return;
        case kWrite:
        case kWriteLn: RequireOpen(); ResultInt(x, Write(member == kWriteLn) ? 1 : 0); return;
        case kSetPosition: {
            RequireOpen();
            if (!ArgIsNumber(x, 0) || x.ArgIsDefault(0) || x.ArgInt(0) < 0) Raise(kErrArgumentType);
            // The position is clamped to the known length. For example, with a length of 100,
            // SetPosition(250) moves to 100 and returns 100.
            m_position = std::min(static_cast<uint32_t>(x.ArgInt(0)), m_length);
                    ResultInt(x, static_cast<int32_t>(m_position));
            return;
        }
        case kGetPosition: RequireOpen(); ResultInt(x, static_cast<int32_t>(m_position)); return;
        case kGetLength: RequireOpen(); ResultInt(x, static_cast<int32_t>(m_length)); return;
        // This works whether or not a file is open and reports the name as given, not the host
        // path.
        case kGetFilePath: ResultText(x, m_name); return;
        case kIsOpened: ResultInt(x, m_file != kInvalidFile ? 1 : 0); return;
        // Unknown member codes are ignored without a result.
        default: return;
    }
}

}  // namespace

extern const ClassDefinition kFileClass = {
    kClassFile, kFileTable, std::size(kFileTable), kFileSplit, kFileConstants, std::size(kFileConstants),
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CIFile(x, d); },
};

}  // namespace kestrel
