/*
 * Opens a pack, either appended to the running executable at an offset kept in its own data (or in
 * an 8-byte trailer) or as a file of its own, and walks its chunk sequence. Open or OpenHandle
 * first resets everything through Close. OpenFrom then takes the handle, and ParseTopLevel reads
 * the top-level chunks: version, pack header, kind data, tool data and modules. Each module chunk
 * goes to a CPackModule, which reads its own chunk sequence from the same stream or from a
 * separate file and builds its banks. Element lookups then go through the current module (the
 * first by default) and the reader's element hash.
 */
#include "pack/pack_reader.h"

#include <algorithm>
#include <cstring>

#include "io/host_path.h"
#include "pack/pack_format.h"
#include "pack/pack_io.h"

namespace kestrel {
namespace {

// Mirrors the 8-byte chunk header: a u16 type, a u16 that is read and dropped, then the u32
// payload size counted from the end of the header.
struct ChunkHeader {
    uint16_t type = 0;
    uint32_t size = 0;
};

// Reads the fields in order and stops at the first failed read, returning its status;
// Writer::BeginChunk emits the same layout.
Status ReadChunkHeader(CStream& in, ChunkHeader& chunk) {
    uint16_t reserved = 0;
    Status s = in.ReadU16LE(&chunk.type);
    if (s == kOk) s = in.ReadU16LE(&reserved);
    if (s == kOk) s = in.ReadU32LE(&chunk.size);
    return s;
}

}  // namespace

// ---- CPackModule ----

CPackModule::CPackModule(CPackReader* reader, uint32_t version) : m_reader(reader), m_version(version) {}

CPackModule::~CPackModule() {
    m_banks.clear();  // banks unregister their elements while the module still has its name
    // Only a file opened by Parse for a named module is closed; a module read inline shares the
    // reader's handle.
    if (m_ownsFile) CloseFile(m_file);
}

// Linear scan in parse order, so when two banks share a kind the first one parsed wins.
CBank* CPackModule::FindBank(uint32_t kind) const {
    for (const auto& bank : m_banks) {
        if (bank->Kind() == kind) return bank.get();
    }
    return nullptr;
}

// Loops until CHUNK_END. A failed header read, such as the stream ending before an end marker,
// returns that status, and the caller then drops the module. With an empty path this advances the
// caller's own stream, which the caller repositions to its chunk end afterwards.
Status CPackModule::Parse(const std::string& path, FileHandle packFile, const std::string& packPath, CFileStream& in) {
    m_palette = cPalette::CreateDefault();
    CFileStream ownStream;
    CFileStream* stream = &in;
    if (path.empty()) {
        m_file = packFile;
        m_filePath = packPath;
    } else {
        m_file = OpenFile(path, kOpenRead);
        if (m_file == kInvalidFile) return kCannotOpen;
        m_ownsFile = true;
        m_filePath = ResolveHostPath(path);
        if (Status s = ownStream.SetSection(m_file, 0, 0)) return s;
        stream = &ownStream;
    }

    for (;;) {
        ChunkHeader chunk;
        if (Status s = ReadChunkHeader(*stream, chunk)) return s;
        // The end is taken right after the header, so the seek at the loop's bottom reaches the
        // next chunk however much of the payload a case consumed or failed to read.
        const uint64_t payloadEnd = static_cast<uint64_t>(stream->Tell()) + chunk.size;
        if (chunk.type == CHUNK_END) break;
        if (chunk.size == 0) continue;
        // A failure inside a payload drops that chunk; parsing goes on with the next one.
        switch (chunk.type) {
            case CHUNK_VERSION: {
                uint16_t low = 0;
                // Only the low 16 bits change: 0x00050003 with a low word of 7 becomes 0x00050007.
                if (stream->ReadU16LE(&low) == kOk) m_version = (m_version & 0xFFFF0000u) | low;
                break;
            }
            case CHUNK_MODULE_HEADER: ReadHeader(*stream); break;
            case CHUNK_BANK: {
                std::string bankPath;
                if (ReadCountedName(*stream, bankPath) != kOk) break;
                std::unique_ptr<CBank> bank;
                // An empty name means the bank follows inline in this chunk, read through the
                // module's stream and handle, which the bank does not own.
                if (bankPath.empty()) {
                    bank = CBank::Create(this, m_file, false, m_filePath, *stream);
                } else {
                    FileHandle file = OpenFile(bankPath, kOpenRead);
                    if (file == kInvalidFile) {
                        // The failure is recorded on the reader and only this bank is skipped.
                        m_reader->SetLastBankError(kCannotOpen);
                        break;
                    }
                    CFileStream bankStream;
                    if (bankStream.SetSection(file, 0, 0) != kOk) {
                        CloseFile(file);
                        break;
                    }
                    bank = CBank::Create(this, file, true, ResolveHostPath(bankPath), bankStream);
                }
                if (bank) {
                    // An inline bank ends where its enclosing chunk ends; a bank in its own file
                    // ends at that file's length.
                    bank->SetEnd(bankPath.empty() ? static_cast<uint32_t>(payloadEnd) : FileLength(bank->File()));
                    m_banks.push_back(std::move(bank));
                }
                break;
            }
            case CHUNK_INIT_SOURCE: {
                std::vector<uint8_t> block;
                // The block carries an added 0, so it is taken as a C string; anything after an
                // embedded NUL is dropped.
                if (ReadCompressedBlock(*stream, block) == kOk) m_initSource = reinterpret_cast<const char*>(block.data());
                break;
            }
            case CHUNK_GAME_INPUT: ReadGameInput(*stream); break;
            default: break;
        }
        stream->Seek(static_cast<int64_t>(payloadEnd), kSeekStart);
    }
    return kOk;
}

// All fields go into locals and are committed only when every read succeeded, so a short chunk
// leaves the earlier game input settings unchanged.
Status CPackModule::ReadGameInput(CStream& in) {
    uint16_t flagA = 0, create = 0;
    uint32_t config = 0;
    std::vector<uint8_t> block;
    Status s = in.ReadU16LE(&flagA);
    if (s == kOk) s = in.ReadU16LE(&create);
    if (s == kOk) s = in.ReadU32LE(&config);
    if (s == kOk) s = ReadCompressedBlock(in, block);
    if (s != kOk) return s;
    m_gameInputFlagA = flagA;
    m_createDefaultGameInput = create;
    m_defaultGameInputConfig = config;
    // Drops the terminator ReadCompressedBlock appends; embedded NULs are kept.
    m_gameInput.assign(reinterpret_cast<const char*>(block.data()), block.size() - 1);
    return kOk;
}

// The layout depends on m_version, so the version must be set first. Name, flags and palette are
// applied before the version-dependent tail is read, so a later failure still leaves them changed
// and HasHeader true.
Status CPackModule::ReadHeader(CStream& in) {
    std::string name;
    if (Status s = ReadCountedName(in, name)) return s;
    uint32_t flags = 0;
    if (Status s = in.ReadU32LE(&flags)) return s;
    uint8_t palette[1024];
    if (Status s = in.Read(palette, sizeof palette)) return s;

    // Elements already registered under the old module name move to the new one.
    const bool renamed = name != m_name && !m_banks.empty();
    auto forEachElement = [&](auto&& action) {
        for (auto& bank : m_banks) {
            for (int32_t i = 0; i < bank->ElementCount(); ++i) {
                if (CElement* e = bank->ElementAt(i)) action(e);
            }
        }
    };
    // The two passes bracket the name change, because FindElement builds element paths that start
    // with the module name.
    if (renamed) forEachElement([&](CElement* e) { m_reader->UnregisterElement(e); });
    m_name = std::move(name);
    if (renamed) forEachElement([&](CElement* e) { m_reader->RegisterElement(e); });
    m_flags = flags;
    m_palette = cPalette::FromBytes(palette);
    m_hasHeader = true;

    Status s = kOk;
    // Before version 4 the init source and game input sit inside the header; later packs put them
    // in their own chunks.
    if (m_version < kPackVersion4) s = ReadCountedString(in, m_initSource);
    if (s == kOk) s = in.ReadU32LE(&m_reserved);
    if (s == kOk && m_version < kPackVersion4) {
        uint32_t length = 0;
        s = in.ReadU16LE(&m_gameInputFlagA);
        if (s == kOk) s = in.ReadU16LE(&m_createDefaultGameInput);
        if (s == kOk) s = in.ReadU32LE(&m_defaultGameInputConfig);
        if (s == kOk) s = in.ReadU32LE(&length);
        // The length is checked against what the stream still holds before the string is sized, so
        // a corrupt length fails with end of file instead of allocating.
        if (s == kOk && length > in.Remaining()) s = kEndOfFile;
        if (s == kOk) {
            m_gameInput.assign(length, '\0');
            s = in.Read(m_gameInput.data(), length);
        }
    }
    if (s == kOk) s = in.ReadU16LE(&m_speed);
    if (s == kOk && m_version < kPackVersion4) {
        uint16_t unused = 0;
        s = in.ReadU16LE(&unused);
    }
    if (s == kOk) s = in.ReadU32LE(&m_windowColor);
    if (s == kOk) s = in.ReadU16LE(&m_release);
    if (s == kOk) s = in.ReadU16LE(&m_directSound3D);
    if (s == kOk) s = in.ReadU16LE(&m_reservedA);
    if (s == kOk && m_version >= kPackVersion0) s = in.ReadU16LE(&m_reservedB);
    return s;
}

// ---- SelfImage ----

uint32_t SelfImage::ReadOffset() const {
    if (offsetField == nullptr) return 0;
    // Little-endian. The top byte is widened before its shift so a value of 0x80 or more does not
    // shift into int's sign bit.
    return offsetField[0] | (offsetField[1] << 8) | (offsetField[2] << 16) |
           (static_cast<uint32_t>(offsetField[3]) << 24);
}

void SelfImage::WriteOffset(uint32_t offset) const {
    if (offsetField == nullptr) return;
    // Lowest byte first, the inverse of ReadOffset.
    for (int i = 0; i < 4; ++i) offsetField[i] = static_cast<uint8_t>(offset >> (8 * i));
}

// ---- CPackReader ----

CPackReader::CPackReader(void* interpreter) : m_interpreter(interpreter) {}

CPackReader::~CPackReader() { Close(); }

const cImageCodecRegistry& CPackReader::ImageCodecs() const {
    if (m_codecs != nullptr) return *m_codecs;
    // The member is mutable so this const accessor can create it; a registry set later through
    // SetImageCodecs takes precedence.
    if (!m_ownCodecs) m_ownCodecs = std::make_unique<cImageCodecRegistry>();
    return *m_ownCodecs;
}

// Returns the reader to its constructed state so Open can run again. The modules, and with them
// their banks, are released while m_hash still exists, and the hash is cleared after.
void CPackReader::Close() {
    m_current = nullptr;
    m_modules.clear();
    m_hash.Clear();
    m_palette.reset();
    m_paletteInUse = false;
    if (m_ownsFile) CloseFile(m_file);
    m_file = kInvalidFile;
    m_ownsFile = false;
    if (m_deleteOnClose && !m_packPath.empty()) DeletePath(m_packPath);
    m_deleteOnClose = false;
    m_sourceName.clear();
    m_packPath.clear();
    m_usedClasses.clear();
    m_version = 0;
    m_programKind = 1;
    m_checkWord = 0;
    m_kindDataPosition = 0;
    m_kindDataSeen = false;
    m_packOffset = 0;
    m_recordedCodePage = 0;
}

Status CPackReader::Open(const char* sourceName, const char* packPath) {
    Close();
    m_palette = cPalette::CreateDefault();
    if (sourceName != nullptr) m_sourceName = sourceName;

    std::string path;
    uint32_t offset = 0;
    if (packPath != nullptr) {
        path = packPath;
    } else {
        path = m_self.executablePath;
        offset = m_self.ReadOffset();
        // A zero offset field means nothing is appended to the executable.
        if (offset == 0) return kNoPack;
    }
    // The pack path comes from the command line or the executable itself: a host path.
    FileHandle file = OpenHostFile(path, kOpenRead);
    if (file == kInvalidFile) return kCannotOpen;
    m_packPath = NormaliseHostPath(path);

    // kOffsetInTrailer marks that the real offset must be read from the file's end.
    if (offset == kOffsetInTrailer) {
        // The last 8 bytes: a u32 that is ignored, then the pack offset. Read once per process.
        uint8_t trailer[8];
        if (SeekFromEnd(file, -8) == 0xFFFFFFFFu) {
            CloseFile(file);
            return kEndOfFile;
        }
        if (Status s = ReadExact(file, trailer, 8)) {
            CloseFile(file);
            return s;
        }
        offset = trailer[4] | (trailer[5] << 8) | (trailer[6] << 16) | (static_cast<uint32_t>(trailer[7]) << 24);
        // Caching the value means the next Open of the executable finds a real offset and skips
        // the trailer.
        if (packPath == nullptr) m_self.WriteOffset(offset);
        SeekTo(file, 0);
        // Nothing is appended: the handle is closed and Open reports success with no modules.
        if (offset == 0) {
            CloseFile(file);
            return kOk;
        }
    }
    // From here the reader owns the handle even if parsing fails; Close releases it.
    return OpenFrom(file, offset);
}

Status CPackReader::OpenHandle(FileHandle file, const std::string& path, uint32_t offset) {
    Close();
    m_palette = cPalette::CreateDefault();
    m_packPath = NormaliseHostPath(path);
    return OpenFrom(file, offset);
}

Status CPackReader::OpenFrom(FileHandle file, uint32_t offset) {
    m_file = file;
    m_ownsFile = true;
    m_packOffset = offset;
    if (Status s = ParseTopLevel(offset)) return s;
    // Program kind 4 requires the kind data; every other kind forbids it.
    if ((m_programKind == 4) != m_kindDataSeen) return kPackInvalid;
    return kOk;
}

Status CPackReader::ParseTopLevel(uint32_t offset) {
    CFileStream in;
    if (Status s = in.SetSection(m_file, 0, 0)) return s;
    in.Seek(offset, kSeekStart);
    // A seek past the end leaves Tell short of the offset.
    if (in.Tell() != offset) return kEndOfFile;

    // The modules need the pack's path to reopen it; a handle without a file name on disk
    // (an in-memory pack) is reopened through the process's descriptor table.
    std::string reopenPath = HostFileExists(m_packPath) ? m_packPath : "/proc/self/fd/" + std::to_string(m_file);

    // Only version, header, kind-data and module chunks count, so a stream with none of them
    // reports kPackInvalid rather than a read error.
    int counted = 0;
    bool versionSeen = false;
    bool headerSeen = false;
    uint32_t moduleVersion = 0;
    Status status = kOk;
    for (;;) {
        ChunkHeader chunk;
        if (Status s = ReadChunkHeader(in, chunk)) {
            status = s;
            break;
        }
        const uint64_t payloadEnd = static_cast<uint64_t>(in.Tell()) + chunk.size;
        if (chunk.type == CHUNK_END) break;
        if (chunk.size == 0) continue;
        switch (chunk.type) {
            case CHUNK_VERSION: {
                ++counted;
                uint32_t version = 0;
                if (in.ReadU32LE(&version) != kOk) break;
                // The first version chunk fixes the pack version; each one also sets the version
                // given to the modules after it.
                if (!versionSeen) m_version = version;
                versionSeen = true;
                moduleVersion = version;
                break;
            }
            case CHUNK_PACK_HEADER:
                ++counted;
                // ReadPackHeader reads m_version, so the version chunk must precede the header;
                // only the first header is read.
                if (!headerSeen) ReadPackHeader(in);
                headerSeen = true;
                break;
            case CHUNK_KIND_DATA:
                ++counted;
                // Only the payload position is kept; the kind data itself is not read here.
                m_kindDataPosition = in.Tell();
                m_kindDataSeen = true;
                break;
            case CHUNK_MODULE: {
                ++counted;
                std::string path;
                if (ReadCountedName(in, path) != kOk) break;
                auto module = std::make_unique<CPackModule>(this, moduleVersion);
                // A module that fails to parse is dropped, and the modules already parsed are
                // kept.
                if (module->Parse(path, m_file, reopenPath, in) == kOk) m_modules.push_back(std::move(module));
                break;
            }
            case CHUNK_TOOL_DATA: ReadToolData(in, chunk.size); break;
            default: break;
        }
        in.Seek(static_cast<int64_t>(payloadEnd), kSeekStart);
    }
    if (!headerSeen) {
        for (std::string_view name : DefaultUsedClassList()) m_usedClasses.emplace_back(name);
    }
    if (counted == 0) return kPackInvalid;
    // Modules parsed before a read error stay in m_modules until Close.
    if (status != kOk) return status;
    if (!m_modules.empty()) {
        m_current = m_modules.front().get();
        m_palette = m_current->Palette();
        m_paletteInUse = m_current->PaletteInUse();
    }
    return kOk;
}

// The fields are gated by version: program kind above version 0, check word from version 3, class
// list from version 6. Read failures return at once. An invalid kind or a nonzero check word is
// only remembered, and is returned after the rest has been read.
Status CPackReader::ReadPackHeader(CStream& in) {
    uint32_t unused = 0;
    Status status = kOk;
    if (Status s = in.ReadU32LE(&unused)) return s;
    if (m_version > kPackVersion0) {
        uint32_t field = 0;
        if (Status s = in.ReadU32LE(&field)) return s;
        if (m_version >= kPackVersion5) {
            m_programKind = field;
        } else if (field == 0 || field == 1) {
            // Older packs store 0 or 1: a stored 1 gives kind 2.
            m_programKind = field + 1;
        } else {
            status = kPackInvalid;  // the kind stays 1; the rest of the header is still read
        }
    }
    if (m_version >= kPackVersion3) {
        if (Status s = in.ReadU32LE(&m_checkWord)) return s;
        if (m_checkWord != 0) status = kPackInvalid;
    }
    if (m_version >= kPackVersion6) {
        std::vector<uint8_t> block;
        if (Status s = ReadCompressedBlock(in, block)) return s;
        const size_t size = block.size() - 1;  // without the added terminator
        if (size >= 4) {
            // The block holds a u32 count and then NUL-terminated names: 02 00 00 00 'A' 00 'B' 00
            // yields A and B.
            uint32_t count = block[0] | (block[1] << 8) | (block[2] << 16) | (static_cast<uint32_t>(block[3]) << 24);
            size_t at = 4;
            // Stops at count names or at the block's end; strnlen keeps an unterminated last name
            // within the block.
            for (uint32_t i = 0; i < count && at < size; ++i) {
                const char* name = reinterpret_cast<const char*>(block.data() + at);
                size_t length = strnlen(name, size - at);
                m_usedClasses.emplace_back(name, length);
                at += length + 1;
            }
        }
    } else {
        for (std::string_view name : DefaultUsedClassList()) m_usedClasses.emplace_back(name);
    }
    return status;
}

CPackModule* CPackReader::SetCurrentModule(CPackModule* module) {
    CPackModule* previous = m_current;
    m_current = module != nullptr ? module : (m_modules.empty() ? nullptr : m_modules.front().get());
    return previous;
}

CBank* CPackReader::FindBank(const CPackModule* module, uint32_t kind) const {
    return module != nullptr ? module->FindBank(kind) : nullptr;
}

CElement* CPackReader::FindElement(const char* name, uint32_t kind) const {
    if (name == nullptr) return nullptr;
    if (std::strchr(name, ':') != nullptr) return m_hash.Find(name);
    CBank* bank = CurrentBank(kind);
    if (bank == nullptr) return nullptr;
    std::string path = m_current->Name();
    path += "://";
    path += bank->Name();
    path += '/';
    path += name;
    return m_hash.Find(path);
}

CElement* CPackReader::ElementByNumber(int32_t number, uint32_t kind) const {
    CBank* bank = CurrentBank(kind);
    return bank != nullptr ? bank->ElementAt(number) : nullptr;
}

std::unique_ptr<CStream> CPackReader::OpenElementStream(const char* name, uint32_t kind, int option) {
    if (CElement* element = FindElement(name, kind)) return element->OpenStream(option);
    // The fallback opens the name as given, without passing it through ResolvePath.
    if (name == nullptr) return nullptr;
    auto stream = std::make_unique<CFileStream>();
    if (stream->Open(name) != kOk) return nullptr;
    return stream;
}

// Accepts at most 4096 bytes, and only text starting with the tool prefix. It then finds a line
// beginning with kToolCodePageKey and parses the decimal number after it; a short read is fine.
void CPackReader::ReadToolData(CFileStream& in, uint32_t size) {
    // Only our own tool text is read, and only a bounded amount of it.
    std::string text(std::min<uint32_t>(size, 4096), '\0');
    uint32_t got = 0;
    if (in.ReadSome(text.data(), static_cast<uint32_t>(text.size()), &got) != kOk) return;
    text.resize(got);
    if (text.rfind("kestrel", 0) != 0) return;
    const std::string key = std::string("\n") + kToolCodePageKey;
    const size_t at = text.find(key);
    if (at == std::string::npos) return;
    int codePage = 0;
    // Digits stop at a non-digit, or once the value reaches 100000, so int cannot overflow: the
    // key followed by 1252 gives 1252, and no digits give 0.
    for (size_t i = at + key.size(); i < text.size() && text[i] >= '0' && text[i] <= '9' && codePage < 100000; ++i)
        codePage = codePage * 10 + (text[i] - '0');
    m_recordedCodePage = codePage;
}

std::string CPackReader::ResolvePath(std::string_view name) const {
    if (name.find(':') != std::string_view::npos) return std::string(name);
    return HostPathToProgram(DirectoryOf(m_packPath)) + std::string(name);
}

// Copies at most size - 1 bytes and always NUL-terminates; size 0 writes nothing, and a null name
// yields just the directory.
void CPackReader::ResolvePath(char* buffer, size_t size, const char* name) const {
    if (size == 0) return;
    std::string out = ResolvePath(name != nullptr ? std::string_view(name) : std::string_view());
    size_t n = std::min(out.size(), size - 1);
    std::memcpy(buffer, out.data(), n);
    buffer[n] = '\0';
}

}  // namespace kestrel
