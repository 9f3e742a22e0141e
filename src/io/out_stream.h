// Output streams: data written to a new file through a buffer, or into a block of memory that
// grows (or a fixed block the caller owns).
#pragma once
#include <cstdint>
#include <string_view>

#include "io/file.h"
#include "io/status.h"

namespace kestrel {

class COutStream {
public:
    virtual ~COutStream() = default;
    virtual Status Write(const void* data, uint32_t count) = 0;
    virtual uint32_t Tell() = 0;
    virtual uint32_t Size() = 0;
    virtual uint32_t Seek(int64_t offset, int origin) = 0;
    virtual Status Flush() { return kOk; }

    Status WriteU8(uint8_t v) { return Write(&v, 1); }
    Status WriteU16LE(uint16_t v);
    Status WriteU32LE(uint32_t v);
};

class CFileOutStream final : public COutStream {
public:
    CFileOutStream() = default;
    ~CFileOutStream() override;
    CFileOutStream(const CFileOutStream&) = delete;
    CFileOutStream& operator=(const CFileOutStream&) = delete;

    // Creates (or truncates) the file; kCannotCreate when that fails. Without a buffer (size 0
    // or no memory for it) every write goes straight to the file.
    Status Create(std::string_view name, uint32_t bufferSize = 65536);
    // Flushes and closes; the status of the last flush.
    Status Close();

    Status Write(const void* data, uint32_t count) override;
    uint32_t Tell() override;
    uint32_t Size() override;
    uint32_t Seek(int64_t offset, int origin) override;
    Status Flush() override;

private:
    FileHandle m_file = kInvalidFile;
    uint8_t* m_buffer = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_used = 0;
};

class CMemoryOutStream final : public COutStream {
public:
    // A growable block that enlarges to the next multiple of the granularity.
    explicit CMemoryOutStream(uint32_t granularity = 512) : m_granularity(granularity ? granularity : 512) {}
    // A fixed block owned by the caller; writes past its end report kMemoryFull.
    CMemoryOutStream(void* block, uint32_t capacity)
        : m_data(static_cast<uint8_t*>(block)), m_capacity(capacity), m_fixed(true) {}
    ~CMemoryOutStream() override;
    CMemoryOutStream(const CMemoryOutStream&) = delete;
    CMemoryOutStream& operator=(const CMemoryOutStream&) = delete;

    Status Write(const void* data, uint32_t count) override;
    uint32_t Tell() override { return m_position; }
    uint32_t Size() override { return m_size; }
    uint32_t Seek(int64_t offset, int origin) override;

    const uint8_t* Data() const { return m_data; }
    // Hands the growable block to the caller (free it with std::free); the stream is empty after.
    uint8_t* Release();

private:
    uint8_t* m_data = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_position = 0;
    uint32_t m_size = 0;
    uint32_t m_granularity = 512;
    bool m_fixed = false;
};

}  // namespace kestrel
