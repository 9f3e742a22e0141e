/*
 * Implements the input streams. CStream builds every typed and array read on Read, which calls the
 * subclass's ReadSome and discards the byte count, so each reader need only supply ReadSome, Tell,
 * Size and Seek. CFileStream reads a section of a file with positioned reads through its own
 * buffer. It keeps an absolute file position and a count of buffered bytes not yet handed out, and
 * Tell, Seek and Detach derive the logical position from these two. CMemoryStream walks a borrowed
 * block with a pointer, a position and a remaining count that Set and Seek keep consistent.
 */
#include "io/stream.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>

namespace kestrel {

// ---- CStream: the typed reads are built on Read ----

Status CStream::Read(void* buffer, uint32_t count) {
    // The count is dropped: callers learn of a short read only from kEndOfFile, but the bytes that
    // were available have already been copied.
    uint32_t got = 0;
    return ReadSome(buffer, count, &got);
}

Status CStream::ReadByte(uint8_t* out) { return Read(out, 1); }

Status CStream::ReadU16LE(uint16_t* out) {
    // Zeroed first, so a one-byte short read leaves the high byte 0 in the result while the status
    // still reports the shortfall.
    uint8_t b[2] = {0, 0};
    Status s = Read(b, 2);
    *out = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return s;
}

Status CStream::ReadU32LE(uint32_t* out) {
    uint16_t lo = 0, hi = 0;
    Status s = ReadU16LE(&lo);
    // The high half is read only if the low half arrived whole. Bytes 0x78 0x56 0x34 0x12 give
    // 0x12345678; a stream that ends after two bytes gives 0x5678 with kEndOfFile.
    if (s == kOk) s = ReadU16LE(&hi);
    *out = lo | (static_cast<uint32_t>(hi) << 16);
    return s;
}

Status CStream::ReadU16BE(uint16_t* out) {
    uint8_t b[2] = {0, 0};
    Status s = Read(b, 2);
    *out = static_cast<uint16_t>((b[0] << 8) | b[1]);
    return s;
}

Status CStream::ReadU32BE(uint32_t* out) {
    uint16_t hi = 0, lo = 0;
    Status s = ReadU16BE(&hi);
    if (s == kOk) s = ReadU16BE(&lo);
    *out = (static_cast<uint32_t>(hi) << 16) | lo;
    return s;
}

Status CStream::ReadI32LE(int32_t* out) {
    uint32_t v = 0;
    Status s = ReadU32LE(&v);
    *out = static_cast<int32_t>(v);
    return s;
}

Status CStream::ReadI32BE(int32_t* out) {
    uint32_t v = 0;
    Status s = ReadU32BE(&v);
    *out = static_cast<int32_t>(v);
    return s;
}

namespace {
// Items are read as little-endian bytes straight into host order.
static_assert(std::endian::native == std::endian::little, "the runtime targets little-endian hosts");
// Does nothing on the little-endian hosts the assert requires; the little-endian array readers
// call it where the big-endian ones call FromBig.
template <typename T>
void FromLittle(T*, uint32_t) {}
template <typename T>
void FromBig(T* items, uint32_t count) {
    auto* bytes = reinterpret_cast<uint8_t*>(items);
    // Reverses each item's bytes in place: a stored 0x12 0x34 becomes 0x34 0x12 in memory, which
    // reads as 0x1234 on a little-endian host.
    for (uint32_t i = 0; i < count; ++i) std::reverse(bytes + i * sizeof(T), bytes + (i + 1) * sizeof(T));
}
}  // namespace

Status CStream::ReadU16ArrayLE(uint16_t* buffer, uint32_t count) {
    Status s = Read(buffer, count * 2);
    FromLittle(buffer, count);
    return s;
}
Status CStream::ReadU32ArrayLE(uint32_t* buffer, uint32_t count) {
    Status s = Read(buffer, count * 4);
    FromLittle(buffer, count);
    return s;
}
Status CStream::ReadI32ArrayLE(int32_t* buffer, uint32_t count) {
    // int32_t has the size and representation of uint32_t, so the signed arrays reuse the unsigned
    // reader.
    return ReadU32ArrayLE(reinterpret_cast<uint32_t*>(buffer), count);
}
Status CStream::ReadU16ArrayBE(uint16_t* buffer, uint32_t count) {
    Status s = Read(buffer, count * 2);
    FromBig(buffer, count);
    return s;
}
Status CStream::ReadU32ArrayBE(uint32_t* buffer, uint32_t count) {
    Status s = Read(buffer, count * 4);
    FromBig(buffer, count);
    return s;
}
Status CStream::ReadI32ArrayBE(int32_t* buffer, uint32_t count) {
    return ReadU32ArrayBE(reinterpret_cast<uint32_t*>(buffer), count);
}

uint8_t* CStream::ReadAlloc(uint32_t count) {
    // At least one byte is allocated, so a zero count still gives a non-null block that FreeAlloc
    // can release.
    auto* bytes = new (std::nothrow) uint8_t[count == 0 ? 1 : count];
    if (bytes == nullptr) return nullptr;
    // A short read discards the whole block, but the stream has still advanced by whatever was
    // read.
    if (Read(bytes, count) != kOk) {
        delete[] bytes;
        return nullptr;
    }
    return bytes;
}

// Pairs with the new[] in ReadAlloc, so blocks from ReadAlloc must be released here.
void CStream::FreeAlloc(uint8_t* bytes) { delete[] bytes; }

// ---- CFileStream ----

CFileStream::~CFileStream() { Close(); }

void CFileStream::Close() {
    // A handle passed in through SetSection or Attach belongs to someone else and is left open.
    if (m_ownsHandle && m_file != kInvalidFile) CloseFile(m_file);
    m_file = kInvalidFile;
    m_ownsHandle = false;
    // Buffered bytes came from the old handle and must not be served after the next one is set;
    // the buffer memory itself is kept.
    m_bufferLeft = 0;
}

Status CFileStream::EnsureBuffer() {
    if (!m_buffer) {
        // Allocated once and kept across Close, so later sections reuse it.
        m_buffer.reset(new (std::nothrow) uint8_t[kBufferSize]);
        if (!m_buffer) return kNoMemory;
    }
    m_bufferPtr = m_buffer.get();
    // Drops any bytes still buffered from an earlier section.
    m_bufferLeft = 0;
    return kOk;
}

uint64_t CFileStream::SectionEnd() const {
    // A bounded section ends at start + length even when the file is shorter; reads then stop at
    // the real end because pread returns 0.
    if (m_sectionLength != 0) return m_sectionStart + m_sectionLength;
    uint32_t length = m_file == kInvalidFile ? 0 : FileLength(m_file);
    // An unbounded section ends at the file length, but never before its start, so Size gives 0
    // rather than wrapping around when the start lies past the end.
    return std::max<uint64_t>(length, m_sectionStart);
}

Status CFileStream::Open(std::string_view name) {
    Close();
    FileHandle file = OpenFile(name, kOpenRead);
    if (file == kInvalidFile) return kCannotOpen;
    // SetSection clears m_ownsHandle through Close, so ownership is claimed only after it
    // succeeds; on failure the new handle is closed here instead.
    if (Status s = SetSection(file, 0, 0)) {
        CloseFile(file);
        return s;
    }
    m_ownsHandle = true;
    return kOk;
}

Status CFileStream::SetSection(FileHandle file, uint32_t start, uint32_t length) {
    Close();
    if (Status s = EnsureBuffer()) return s;
    m_file = file;
    m_sectionStart = start;
    m_sectionLength = length;
    m_position = start;
    return kOk;
}

Status CFileStream::SetSectionReopen(std::string_view hostPath, uint32_t start, uint32_t length) {
    Close();
    FileHandle file = OpenHostFile(std::string(hostPath), kOpenRead);
    if (file == kInvalidFile) return kCannotOpen;
    if (Status s = SetSection(file, start, length)) {
        CloseFile(file);
        return s;
    }
    m_ownsHandle = true;
    return kOk;
}

Status CFileStream::Attach(FileHandle file) {
    Close();
    if (Status s = EnsureBuffer()) return s;
    uint32_t here = kestrel::Tell(file);
    // A handle position of 0xFFFFFFFF is treated as a failure, and nothing is attached.
    if (here == 0xFFFFFFFFu) return kReadFailed;
    m_file = file;
    m_sectionStart = here;
    m_sectionLength = FileLength(file);
    m_position = here;
    return kOk;
}

void CFileStream::Detach() {
    // Positioned reads never move the handle, so the handle is set to the section start, which
    // after Attach is where it was found.
    if (m_file != kInvalidFile) SeekTo(m_file, static_cast<int64_t>(m_sectionStart));
    m_bufferLeft = 0;
    m_position = m_sectionStart;
    m_file = kInvalidFile;
    m_ownsHandle = false;
}

int64_t CFileStream::ReadAt(uint8_t* out, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        // pread reads at an explicit offset and leaves the handle's file offset unchanged, which
        // is what lets several streams share one handle.
        ssize_t got = pread(m_file, out + done, count - done, static_cast<off_t>(m_position));
        if (got < 0) {
            // A read interrupted by a signal retries the same piece.
            if (errno == EINTR) continue;
            return -1;
        }
        // 0 means the file ended; the shorter count is returned and the caller turns it into
        // kEndOfFile.
        if (got == 0) break;
        done += static_cast<uint32_t>(got);
        m_position += static_cast<uint64_t>(got);
    }
    return done;
}

Status CFileStream::ReadSome(void* buffer, uint32_t count, uint32_t* got) {
    auto* out = static_cast<uint8_t*>(buffer);
    *got = 0;
    // A stream with no file can still satisfy an empty read.
    if (m_file == kInvalidFile) return count == 0 ? kOk : kReadFailed;

    // 1. What the buffer holds.
    uint32_t take = std::min(count, m_bufferLeft);
    if (take > 0) {
        std::memcpy(out, m_bufferPtr, take);
        m_bufferPtr += take;
        m_bufferLeft -= take;
        *got = take;
        if (take == count) return kOk;
    }
    uint64_t end = SectionEnd();
    auto sectionLeft = [&]() -> uint64_t { return m_position < end ? end - m_position : 0; };
    // Nothing is left in the section, so the read succeeds only if the buffer covered all of it.
    if (sectionLeft() == 0) return count == *got ? kOk : kEndOfFile;

    // 2. Large requests go straight into the caller's buffer, a piece at a time.
    while (count - *got >= kBufferSize) {
        // Each piece is at most the buffer size and never crosses the section end.
        uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(kBufferSize, sectionLeft()));
        if (piece == 0) return kEndOfFile;
        int64_t n = ReadAt(out + *got, piece);
        if (n < 0) return kReadFailed;
        *got += static_cast<uint32_t>(n);
        // A piece shorter than the buffer ends the loop. Example: with 40000 bytes wanted and
        // 20000 left in the section, the first piece reads 16384, the second reads 3616, and the
        // call returns kEndOfFile with 20000 bytes delivered.
        if (static_cast<uint32_t>(n) < kBufferSize) return kEndOfFile;
    }
    if (count == *got) return kOk;

    // 3. Refill the buffer and serve the rest from it. Right after a jump the refill is small
    // (a directory walk reads a few bytes at each of many places); sequential reading doubles it
    // back to the whole buffer.
    const uint32_t wanted = std::max(count - *got, m_refillSize);
    m_refillSize = std::min(kBufferSize, m_refillSize * 2);
    uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(std::min(kBufferSize, wanted), sectionLeft()));
    // After step 2 the section can be exactly used up; then no read is made and the copy below
    // takes 0 bytes.
    int64_t n = piece == 0 ? 0 : ReadAt(m_buffer.get(), piece);
    if (n < 0) return kReadFailed;
    m_bufferPtr = m_buffer.get();
    // Only what the caller asked for is handed out; the rest of the fill stays buffered for the
    // next read.
    m_bufferLeft = static_cast<uint32_t>(n);
    take = std::min(count - *got, m_bufferLeft);
    std::memcpy(out + *got, m_bufferPtr, take);
    m_bufferPtr += take;
    m_bufferLeft -= take;
    *got += take;
    return *got == count ? kOk : kEndOfFile;
}

uint32_t CFileStream::Tell() {
    // m_position is where file reading stopped, so the unserved buffered bytes and the section
    // start are subtracted. Example: start 1000, 512 bytes fetched and 12 handed out gives 1512 -
    // 500 - 1000 = 12.
    return static_cast<uint32_t>(m_position - m_bufferLeft - m_sectionStart);
}

// Counts from the section start, so an unbounded section starting past the end of the file has
// size 0.
uint32_t CFileStream::Size() { return static_cast<uint32_t>(SectionEnd() - m_sectionStart); }

uint32_t CFileStream::Seek(int64_t offset, int origin) {
    uint64_t end = SectionEnd();
    int64_t target;
    switch (origin) {
        case kSeekCurrent: {
            // Forward moves that stay within the buffered bytes keep the buffer; backward or
            // longer moves fall through and discard it.
            if (offset >= 0 && static_cast<uint64_t>(offset) <= m_bufferLeft) {
                // Inside what is buffered: only the buffer pointer moves.
                m_bufferPtr += offset;
                m_bufferLeft -= static_cast<uint32_t>(offset);
                return Tell();
            }
            // The base is the logical position, not m_position, because the buffer has read ahead
            // of it.
            target = static_cast<int64_t>(m_position - m_bufferLeft) + offset;
            break;
        }
        case kSeekEnd: target = static_cast<int64_t>(end) + offset; break;
        default: target = static_cast<int64_t>(m_sectionStart) + offset; break;
    }
    // Clamping into the section keeps Tell within [0, Size()].
    target = std::clamp<int64_t>(target, static_cast<int64_t>(m_sectionStart), static_cast<int64_t>(end));
    m_bufferLeft = 0;
    // A jump sets the small refill size, so scattered reads fetch 512 bytes at each place instead
    // of a full buffer.
    m_refillSize = kJumpRefill;
    m_position = static_cast<uint64_t>(target);
    return Tell();
}

// ---- CMemoryStream ----

void CMemoryStream::Set(const void* block, uint32_t length) {
    m_block = static_cast<const uint8_t*>(block);
    m_current = m_block;
    m_position = 0;
    m_left = length;
}

Status CMemoryStream::ReadSome(void* buffer, uint32_t count, uint32_t* got) {
    // A short read copies what is left and returns kEndOfFile with *got set, just as CFileStream
    // does.
    uint32_t take = std::min(count, m_left);
    if (take > 0) std::memcpy(buffer, m_current, take);
    m_current += take;
    m_position += take;
    m_left -= take;
    *got = take;
    return take == count ? kOk : kEndOfFile;
}

Status CMemoryStream::ReadByte(uint8_t* out) {
    // Serves a single byte without going through ReadSome; at the end of the block *out is left
    // untouched.
    if (m_left == 0) return kEndOfFile;
    *out = *m_current++;
    ++m_position;
    --m_left;
    return kOk;
}

uint32_t CMemoryStream::Seek(int64_t offset, int origin) {
    int64_t size = Size();
    // Size is the position plus the remaining count, which is the length given to Set; targets
    // outside [0, size] are clamped.
    int64_t target = origin == kSeekCurrent ? m_position + offset : origin == kSeekEnd ? size + offset : offset;
    target = std::clamp<int64_t>(target, 0, size);
    m_position = static_cast<uint32_t>(target);
    // The pointer and the remaining count are rebuilt from the clamped target, so all three fields
    // stay consistent.
    m_current = m_block + m_position;
    m_left = static_cast<uint32_t>(size - target);
    return m_position;
}

}  // namespace kestrel
