// Builds pack bytes by hand, field by field, independently of the pack writer, so tests can make
// exactly the (odd, old or broken) packs they need.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::test {

class Bytes {
public:
    Bytes& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Bytes& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
    Bytes& u32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
    Bytes& raw(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& raw(const std::vector<uint8_t>& v) {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    Bytes& raw(const Bytes& other) { return raw(other.b); }
    Bytes& str(const std::string& s) { return u16(static_cast<uint16_t>(s.size())).raw(s); }
    Bytes& chunk(uint16_t type, const Bytes& payload) { return u16(type).u16(0).u32(static_cast<uint32_t>(payload.size())).raw(payload); }
    Bytes& end() { return u16(0x7F7F).u16(0).u32(0); }
    // Size, packed size, data: zlib when compress is set.
    Bytes& packed(const std::string& data, bool compress) {
        u32(static_cast<uint32_t>(data.size()));
        if (!compress) return u32(0).raw(data);
        std::vector<uint8_t> z = Deflate(data);
        return u32(static_cast<uint32_t>(z.size())).raw(z);
    }
    void patch32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    size_t size() const { return b.size(); }

    static std::vector<uint8_t> Deflate(const std::string& data) {
        uLongf n = compressBound(static_cast<uLong>(data.size()));
        std::vector<uint8_t> z(n);
        compress2(z.data(), &n, reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 9);
        z.resize(n);
        return z;
    }

    std::vector<uint8_t> b;
};

// A module header in the current format (module version 0x44550004 and later).
inline Bytes ModuleHeader(const std::string& name, uint16_t speed = 100, uint32_t flags = 0) {
    Bytes h;
    h.str(name).u32(flags);
    for (int i = 0; i < 256; ++i) h.u8(static_cast<uint8_t>(i)).u8(0).u8(0).u8(0);
    h.u32(0).u16(speed).u32(0x00FFFFFF).u16(1).u16(1).u16(1).u16(1);
    return h;
}

// A bank of binary-style elements (kind given), element number i at the i-th entry; an empty
// name leaves that number without an element.
struct ElementFixture {
    std::string name;
    std::string folder;
    std::string data;
    bool compress = false;
};

inline Bytes BinaryBank(uint32_t kind, const std::string& name, const std::vector<ElementFixture>& elements,
                        uint32_t magic = 0x16740002, bool writeMagic = true) {
    Bytes bank;
    bank.u32(kind).str(name);
    if (writeMagic) bank.u32(magic);
    bank.u32(static_cast<uint32_t>(elements.size()));
    size_t table = bank.size();
    for (size_t i = 0; i < elements.size(); ++i) bank.u32(0);
    for (size_t i = 0; i < elements.size(); ++i) {
        if (elements[i].name.empty()) continue;
        bank.patch32(table + i * 4, static_cast<uint32_t>(bank.size()));
        bank.str(elements[i].name).str(elements[i].folder);
        if (kind == 2 && writeMagic && magic >= 0x16740002) bank.u16(3).u16(4);
        bank.packed(elements[i].data, elements[i].compress);
    }
    return bank;
}

// version chunk, pack header (version 6: with a used-class list of the given names).
inline Bytes PackStart(uint32_t version = 0x44550006, uint32_t kindField = 1, std::vector<std::string> classes = {"Math"}) {
    Bytes p;
    p.chunk(0x1400, Bytes().u32(version));
    Bytes header;
    header.u32(0);
    if (version > 0x44550000) header.u32(kindField);
    if (version >= 0x44550003) header.u32(0);
    if (version >= 0x44550006) {
        std::string list;
        uint32_t n = static_cast<uint32_t>(classes.size());
        list.push_back(static_cast<char>(n));
        list.append(3, '\0');
        for (const auto& c : classes) {
            list += c;
            list.push_back('\0');
        }
        header.packed(list, true);
    }
    p.chunk(0x1300, header);
    return p;
}

inline Bytes ModuleChunk(const Bytes& inside) { return Bytes().chunk(0x1200, Bytes().str("").raw(inside)); }

}  // namespace kestrel::test
