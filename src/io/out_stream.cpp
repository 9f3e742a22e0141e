/*
 * Implements two output streams: a buffered writer into a newly created file, and a writer into
 * memory that either grows or stays inside a block the caller owns. The little-endian helpers
 * split a value into bytes and pass them through the subclass's Write. The file stream holds
 * unflushed bytes in its buffer, so Tell, Size, Seek and Close must count or flush them. The
 * memory stream tracks its position and its high-water size separately, so seeking back and
 * overwriting never shrinks it.
 */
#include "io/out_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kestrel {

Status COutStream::WriteU16LE(uint16_t v) {
    // Low byte first: 0x1234 is written as 0x34, 0x12.
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    return Write(b, 2);
}

Status COutStream::WriteU32LE(uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    return Write(b, 4);
}

// ---- CFileOutStream ----

CFileOutStream::~CFileOutStream() { Close(); }

Status CFileOutStream::Create(std::string_view name, uint32_t bufferSize) {
    // Closing first flushes and releases any file and buffer left from an earlier Create, so one
    // stream object can be reused.
    Close();
    m_file = CreateNewFile(name);
    if (m_file == kInvalidFile) return kCannotCreate;
    if (bufferSize > 0) {
        m_buffer = static_cast<uint8_t*>(std::malloc(bufferSize));
        // A failed allocation is not an error: capacity stays 0 and Write falls back to writing
        // straight to the file.
        m_capacity = m_buffer != nullptr ? bufferSize : 0;
    }
    m_used = 0;
    return kOk;
}

Status CFileOutStream::Close() {
    Status s = kOk;
    if (m_file != kInvalidFile) {
        s = Flush();
        CloseFile(m_file);
        m_file = kInvalidFile;
    }
    // Runs on every call; std::free of null does nothing, so a second Close is harmless.
    std::free(m_buffer);
    m_buffer = nullptr;
    m_capacity = m_used = 0;
    return s;
}

Status CFileOutStream::Flush() {
    if (m_file == kInvalidFile || m_used == 0) return kOk;
    Status s = WriteExact(m_file, m_buffer, m_used);
    // The buffer is emptied even when the write fails, so those bytes are dropped rather than
    // retried by a later flush.
    m_used = 0;
    return s;
}

Status CFileOutStream::Write(const void* data, uint32_t count) {
    if (m_file == kInvalidFile) return kWriteFailed;
    if (m_capacity == 0) return WriteExact(m_file, data, count);
    const auto* in = static_cast<const uint8_t*>(data);
    while (count > 0) {
        // Copies as much as fits in the remaining room. With a 65536-byte buffer already holding
        // 65000 bytes, a 1000-byte write copies 536, flushes, then copies the other 464.
        uint32_t take = std::min(count, m_capacity - m_used);
        std::memcpy(m_buffer + m_used, in, take);
        m_used += take;
        in += take;
        count -= take;
        if (m_used == m_capacity) {
            if (Status s = Flush()) return s;
        }
    }
    return kOk;
}

uint32_t CFileOutStream::Tell() {
    if (m_file == kInvalidFile) return 0;
    // Buffered bytes have not reached the file yet, so they are added to the handle's position.
    return kestrel::Tell(m_file) + m_used;
}

uint32_t CFileOutStream::Size() {
    if (m_file == kInvalidFile) return 0;
    // The file length alone misses buffered bytes that would extend it, hence the larger of the
    // two.
    return std::max(FileLength(m_file), Tell());
}

uint32_t CFileOutStream::Seek(int64_t offset, int origin) {
    if (m_file == kInvalidFile) return 0;
    // Pending bytes must reach the file before the handle moves, or they would be written at the
    // new position.
    Flush();
    switch (origin) {
        case 1: return SeekBy(m_file, offset);
        case 2: return SeekFromEnd(m_file, offset);
        default: return SeekTo(m_file, offset);
    }
}

// ---- CMemoryOutStream ----

CMemoryOutStream::~CMemoryOutStream() {
    if (!m_fixed) std::free(m_data);
}

Status CMemoryOutStream::Write(const void* data, uint32_t count) {
    uint64_t end = static_cast<uint64_t>(m_position) + count;
    if (end > m_capacity) {
        if (m_fixed) return kMemoryFull;
        // Rounds the needed end up to the granularity: with 512, an end of 1000 asks for 1024.
        // With a capacity of 4096, the growth below then raises this to 6144.
        uint64_t wanted = (end + m_granularity - 1) / m_granularity * m_granularity;
        if (wanted > 0xFFFFFFFFull) return kNoMemory;
        // Grow at least geometrically so that long runs of small writes stay linear.
        wanted = std::max<uint64_t>(wanted, std::min<uint64_t>(0xFFFFFFFFull / m_granularity * m_granularity,
                                                               static_cast<uint64_t>(m_capacity) * 3 / 2));
        auto* grown = static_cast<uint8_t*>(std::realloc(m_data, wanted));
        if (grown == nullptr) return kNoMemory;
        m_data = grown;
        m_capacity = static_cast<uint32_t>(wanted);
    }
    if (count > 0) std::memcpy(m_data + m_position, data, count);
    m_position = static_cast<uint32_t>(end);
    m_size = std::max(m_size, m_position);
    return kOk;
}

uint32_t CMemoryOutStream::Seek(int64_t offset, int origin) {
    // Origin 1 counts from the position, 2 from the written size, anything else from the start;
    // clamping to m_size keeps a seek from moving past the data written so far.
    int64_t target = origin == 1 ? m_position + offset : origin == 2 ? m_size + offset : offset;
    target = std::clamp<int64_t>(target, 0, m_size);
    m_position = static_cast<uint32_t>(target);
    return m_position;
}

uint8_t* CMemoryOutStream::Release() {
    // A fixed block belongs to the caller, so there is nothing to hand over and the stream is left
    // unchanged.
    if (m_fixed) return nullptr;
    uint8_t* out = m_data;
    m_data = nullptr;
    m_capacity = m_position = m_size = 0;
    return out;
}

}  // namespace kestrel
