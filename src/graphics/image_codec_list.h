// The codecs' entry points, for the registry's table (internal to the graphics library).
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/image_codec.h"

namespace kestrel::codecs {

bool RecogniseBmp(const uint8_t* head, size_t size);
std::unique_ptr<cImageDecoder> MakeBmpDecoder();
std::unique_ptr<cImageEncoder> MakeBmpEncoder();
bool RecogniseJpeg(const uint8_t* head, size_t size);
std::unique_ptr<cImageDecoder> MakeJpegDecoder();
std::unique_ptr<cImageEncoder> MakeJpegEncoder();
bool RecognisePng(const uint8_t* head, size_t size);
std::unique_ptr<cImageDecoder> MakePngDecoder();
std::unique_ptr<cImageEncoder> MakePngEncoder();
bool RecogniseTga(const uint8_t* head, size_t size);
std::unique_ptr<cImageDecoder> MakeTgaDecoder();
bool RecogniseAnm(const uint8_t* head, size_t size);
std::unique_ptr<cImageDecoder> MakeAnmDecoder();
std::unique_ptr<cImageEncoder> MakeAnmEncoder();
bool RecogniseFli(const uint8_t* head, size_t size);
std::unique_ptr<cImageDecoder> MakeFliDecoder();
bool RecognisePcx(const uint8_t* head, size_t size);
std::unique_ptr<cImageDecoder> MakePcxDecoder();

// Reads a whole stream into memory for the codecs that parse from a buffer; false when it is
// larger than the limit or cannot be read.
bool ReadWholeStream(CStream& in, std::vector<uint8_t>& out);

// Bounds-checked little-endian reading from a buffer: reads past the end give zeros and clear ok.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    explicit ByteReader(const std::vector<uint8_t>& v) : ByteReader(v.data(), v.size()) {}
    uint8_t U8() {
        if (m_pos >= m_size) {
            ok = false;
            return 0;
        }
        return m_data[m_pos++];
    }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    uint32_t U32() { return U16() | (static_cast<uint32_t>(U16()) << 16); }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    // A pointer to n bytes, or null (and ok cleared) when fewer remain.
    const uint8_t* Bytes(size_t n) {
        if (n > m_size - std::min(m_pos, m_size)) {
            ok = false;
            m_pos = m_size;
            return nullptr;
        }
        const uint8_t* p = m_data + m_pos;
        m_pos += n;
        return p;
    }
    void Seek(size_t pos) {
        if (pos > m_size) ok = false;
        m_pos = std::min(pos, m_size);
    }
    void Skip(size_t n) { Seek(n > m_size - m_pos ? m_size + 1 : m_pos + n); }
    size_t Pos() const { return m_pos; }
    size_t Size() const { return m_size; }
    size_t Left() const { return m_size - m_pos; }
    bool ok = true;

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

}  // namespace kestrel::codecs
