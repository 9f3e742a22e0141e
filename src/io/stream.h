// Input streams: one interface for every decoder, whatever the bytes come from: a section of an
// open file (an element inside the program pack), a whole disk file, or a block of memory.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "io/file.h"
#include "io/status.h"

namespace kestrel {

enum SeekOrigin : int { kSeekStart = 0, kSeekCurrent = 1, kSeekEnd = 2 };

class CStream {
public:
    virtual ~CStream() = default;

    // Transfers up to count bytes and reports how many in *got; kEndOfFile when fewer than count
    // were available.
    virtual Status ReadSome(void* buffer, uint32_t count, uint32_t* got) = 0;
    virtual Status Read(void* buffer, uint32_t count);
    virtual Status ReadByte(uint8_t* out);
    virtual Status ReadU16LE(uint16_t* out);
    virtual Status ReadU32LE(uint32_t* out);
    virtual Status ReadU16BE(uint16_t* out);
    virtual Status ReadU32BE(uint32_t* out);
    virtual Status ReadI32LE(int32_t* out);
    virtual Status ReadI32BE(int32_t* out);
    virtual Status ReadU16ArrayLE(uint16_t* buffer, uint32_t count);
    virtual Status ReadU32ArrayLE(uint32_t* buffer, uint32_t count);
    virtual Status ReadI32ArrayLE(int32_t* buffer, uint32_t count);
    virtual Status ReadU16ArrayBE(uint16_t* buffer, uint32_t count);
    virtual Status ReadU32ArrayBE(uint32_t* buffer, uint32_t count);
    virtual Status ReadI32ArrayBE(int32_t* buffer, uint32_t count);
    virtual uint32_t Tell() = 0;
    virtual uint32_t Size() = 0;
    // Moves within the stream; the result is clamped to [0, Size()].
    virtual uint32_t Seek(int64_t offset, int origin) = 0;
    virtual Status Attach(FileHandle) { return kCannotOpen; }
    virtual void Detach() {}
    // Allocates count bytes and fills them; null when that fails (nothing is kept).
    virtual uint8_t* ReadAlloc(uint32_t count);
    virtual void FreeAlloc(uint8_t* bytes);

    // Bytes between the position and the end.
    uint32_t Remaining() { return Size() - Tell(); }
};

// A stream over a section of an open file, read through a 16384-byte buffer. Reads use the
// stream's own position (positioned reads), so several streams may share one handle.
class CFileStream final : public CStream {
public:
    static constexpr uint32_t kBufferSize = 16384;

    CFileStream() = default;
    ~CFileStream() override;
    CFileStream(const CFileStream&) = delete;
    CFileStream& operator=(const CFileStream&) = delete;

    // Over a named disk file, from its start; the stream owns the handle.
    Status Open(std::string_view name);
    // Over [start, start + length) of a shared handle; length 0 means up to the end of the file.
    Status SetSection(FileHandle file, uint32_t start, uint32_t length);
    // Over [start, start + length) of the file at a host path, opened again so that the stream
    // owns an independent handle.
    Status SetSectionReopen(std::string_view name, uint32_t start, uint32_t length);

    Status ReadSome(void* buffer, uint32_t count, uint32_t* got) override;
    uint32_t Tell() override;
    uint32_t Size() override;
    uint32_t Seek(int64_t offset, int origin) override;
    // Starts at the handle's current position; the section runs for the length of the file.
    Status Attach(FileHandle file) override;
    void Detach() override;

    FileHandle Handle() const { return m_file; }
    uint32_t AbsolutePosition() const { return static_cast<uint32_t>(m_position - m_bufferLeft); }

private:
    Status EnsureBuffer();
    uint64_t SectionEnd() const;
    // Reads at the file position into out, at most count bytes; advances the position.
    int64_t ReadAt(uint8_t* out, uint32_t count);
    void Close();

    FileHandle m_file = kInvalidFile;
    uint64_t m_position = 0;  // absolute file position of the next byte to fetch from the file
    std::unique_ptr<uint8_t[]> m_buffer;
    uint8_t* m_bufferPtr = nullptr;
    uint32_t m_bufferLeft = 0;
    bool m_ownsHandle = false;
    uint64_t m_sectionStart = 0;
    uint64_t m_sectionLength = 0;  // 0: not limited
    static constexpr uint32_t kJumpRefill = 512;
    uint32_t m_refillSize = kBufferSize;
};

// A stream over a block of memory that somebody else owns.
class CMemoryStream final : public CStream {
public:
    CMemoryStream() = default;
    CMemoryStream(const void* block, uint32_t length) { Set(block, length); }
    void Set(const void* block, uint32_t length);

    Status ReadSome(void* buffer, uint32_t count, uint32_t* got) override;
    Status ReadByte(uint8_t* out) override;
    uint32_t Tell() override { return m_position; }
    uint32_t Size() override { return m_position + m_left; }
    uint32_t Seek(int64_t offset, int origin) override;

    const uint8_t* Current() const { return m_current; }

private:
    const uint8_t* m_block = nullptr;
    const uint8_t* m_current = nullptr;
    uint32_t m_position = 0;
    uint32_t m_left = 0;
};

}  // namespace kestrel
