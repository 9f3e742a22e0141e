// The program pack reader: finds the pack (appended to the runtime's own executable, or a file
// of its own), parses its chunks into modules and banks, and finds elements by name, number or
// path for every class that loads an item.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/image_codec.h"
#include "graphics/palette.h"
#include "io/file.h"
#include "io/status.h"
#include "io/stream.h"
#include "pack/bank.h"
#include "pack/element_hash.h"

namespace kestrel {

class CPackReader;

// One module of the pack: its settings and its banks.
class CPackModule {
public:
    CPackModule(CPackReader* reader, uint32_t version);
    ~CPackModule();
    CPackModule(const CPackModule&) = delete;
    CPackModule& operator=(const CPackModule&) = delete;

    // Parses the module's chunk sequence: from `in` (over the reader's file) when path is empty,
    // else from the start of the named file.
    Status Parse(const std::string& path, FileHandle packFile, const std::string& packPath, CFileStream& in);

    CPackReader* Reader() const { return m_reader; }
    const std::string& Name() const { return m_name; }
    const std::string& FilePath() const { return m_filePath; }
    uint32_t Version() const { return m_version; }
    uint32_t Flags() const { return m_flags; }
    const PaletteRef& Palette() const { return m_palette; }
    bool PaletteInUse() const { return (m_flags & 1) != 0; }
    const std::string& InitSource() const { return m_initSource; }
    const std::string& GameInputText() const { return m_gameInput; }
    uint16_t GameInputFlagA() const { return m_gameInputFlagA; }
    uint16_t CreateDefaultGameInput() const { return m_createDefaultGameInput; }
    uint32_t DefaultGameInputConfig() const { return m_defaultGameInputConfig; }
    uint16_t Speed() const { return m_speed; }
    uint32_t WindowColor() const { return m_windowColor; }
    uint16_t Release() const { return m_release; }
    uint16_t DirectSound3D() const { return m_directSound3D; }
    uint32_t Reserved() const { return m_reserved; }
    uint16_t ReservedA() const { return m_reservedA; }
    uint16_t ReservedB() const { return m_reservedB; }
    bool HasHeader() const { return m_hasHeader; }

    const std::vector<std::unique_ptr<CBank>>& Banks() const { return m_banks; }
    // The module's first bank of a kind, or null.
    CBank* FindBank(uint32_t kind) const;

private:
    Status ReadHeader(CStream& in);
    Status ReadGameInput(CStream& in);

    CPackReader* m_reader;
    std::string m_name;
    std::string m_filePath;
    FileHandle m_file = kInvalidFile;
    bool m_ownsFile = false;
    uint32_t m_version;
    uint32_t m_flags = 0;
    PaletteRef m_palette;
    std::string m_initSource;
    std::string m_gameInput;
    uint16_t m_gameInputFlagA = 0;
    uint16_t m_createDefaultGameInput = 0;
    uint32_t m_defaultGameInputConfig = 0;
    uint16_t m_speed = 100;
    uint32_t m_windowColor = 0x00FFFFFF;
    uint16_t m_release = 1;
    uint16_t m_directSound3D = 1;
    uint32_t m_reserved = 0;
    uint16_t m_reservedA = 1;
    uint16_t m_reservedB = 1;
    bool m_hasHeader = false;
    std::vector<std::unique_ptr<CBank>> m_banks;
};

// Where the running executable keeps its pack: its own path and the 4 bytes of its pack offset
// field (little-endian, in the executable's data).
struct SelfImage {
    std::string executablePath;
    volatile uint8_t* offsetField = nullptr;

    uint32_t ReadOffset() const;
    void WriteOffset(uint32_t offset) const;
};

class CPackReader {
public:
    explicit CPackReader(void* interpreter = nullptr);
    ~CPackReader();
    CPackReader(const CPackReader&) = delete;
    CPackReader& operator=(const CPackReader&) = delete;

    // The executable and offset field that Open(…, null) reads.
    void SetSelfImage(SelfImage self) { m_self = std::move(self); }

    // Opens the pack: from packPath at offset 0 when given, else from the running executable
    // at the position its offset field gives. 0 on success, else a status.
    Status Open(const char* sourceName, const char* packPath);
    // Opens a pack held by an already open handle (which the reader takes over), starting at
    // `offset`; `path` names it for element paths resolved next to the pack.
    Status OpenHandle(FileHandle file, const std::string& path, uint32_t offset);
    void Close();

    const std::vector<std::unique_ptr<CPackModule>>& Modules() const { return m_modules; }
    CPackModule* CurrentModule() const { return m_current; }
    // Returns the previous current module; null makes the first module current again.
    CPackModule* SetCurrentModule(CPackModule* module);
    CBank* FindBank(const CPackModule* module, uint32_t kind) const;
    CBank* CurrentBank(uint32_t kind) const { return FindBank(m_current, kind); }

    // By element name (short names search the current module's first bank of the kind; a name
    // with a colon is an element path).
    CElement* FindElement(const char* name, uint32_t kind) const;
    CElement* ElementByNumber(int32_t number, uint32_t kind) const;
    // The element's stream, else a stream over the disk file of that name, else null.
    std::unique_ptr<CStream> OpenElementStream(const char* name, uint32_t kind, int option);
    // A name with a colon unchanged, else the pack file's directory followed by the name.
    std::string ResolvePath(std::string_view name) const;
    void ResolvePath(char* buffer, size_t size, const char* name) const;

    void RegisterElement(CElement* element) { m_hash.Register(element); }
    void UnregisterElement(CElement* element) { m_hash.Unregister(element); }

    Status LastBankError() const { return m_lastBankError; }
    void SetLastBankError(Status status) const { m_lastBankError = status; }

    void* Interpreter() const { return m_interpreter; }

    // The depth image elements are converted to (the screen's; 32 until the interpreter says).
    int ScreenDepth() const { return m_screenDepth; }
    void SetScreenDepth(int depth) { m_screenDepth = depth; }
    // The image codec registry that decodes encoded pictures: the interpreter's, or one of the
    // reader's own made when first needed (tools).
    void SetImageCodecs(const cImageCodecRegistry* codecs) { m_codecs = codecs; }
    const cImageCodecRegistry& ImageCodecs() const;
    const std::string& SourceName() const { return m_sourceName; }
    const std::string& PackFilePath() const { return m_packPath; }
    FileHandle PackFile() const { return m_file; }
    uint32_t PackOffset() const { return m_packOffset; }
    uint32_t Version() const { return m_version; }
    uint32_t ProgramKind() const { return m_programKind; }
    uint32_t HeaderCheckWord() const { return m_checkWord; }
    uint32_t KindDataPosition() const { return m_kindDataPosition; }
    const std::vector<std::string>& UsedClasses() const { return m_usedClasses; }
    // The code page our pack tool recorded for the program, or 0.
    int RecordedCodePage() const { return m_recordedCodePage; }
    const PaletteRef& Palette() const { return m_palette; }
    bool PaletteInUse() const { return m_paletteInUse; }

private:
    Status OpenFrom(FileHandle file, uint32_t offset);
    Status ParseTopLevel(uint32_t offset);
    Status ReadPackHeader(CStream& in);
    void ReadToolData(CFileStream& in, uint32_t size);

    std::vector<std::string> m_usedClasses;
    void* m_interpreter;
    std::string m_sourceName;
    std::string m_packPath;
    FileHandle m_file = kInvalidFile;
    bool m_ownsFile = false;
    bool m_deleteOnClose = false;
    uint32_t m_kindDataPosition = 0;
    bool m_kindDataSeen = false;
    int m_recordedCodePage = 0;
    uint32_t m_programKind = 1;
    uint32_t m_checkWord = 0;
    uint32_t m_version = 0;
    uint32_t m_packOffset = 0;
    PaletteRef m_palette;
    bool m_paletteInUse = false;
    std::vector<std::unique_ptr<CPackModule>> m_modules;
    CPackModule* m_current = nullptr;
    CElementHash m_hash;
    mutable Status m_lastBankError = kOk;
    int m_screenDepth = 32;
    const cImageCodecRegistry* m_codecs = nullptr;
    mutable std::unique_ptr<cImageCodecRegistry> m_ownCodecs;
    SelfImage m_self;
};

}  // namespace kestrel
