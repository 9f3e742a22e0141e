/*
 * Gives scripts the host clipboard: text, images through Surface objects, binary blocks keyed by
 * MIME type, and sounds through a conversion bridge. Invoke wraps Dispatch and turns allocation
 * failures into error 15. Each call fetches the board through Board(). When that is null, Has
 * members give 0, Get members give 0 or an empty text, and PutData and Cleanup change nothing,
 * though arguments are still checked.
 */
#include "classes/system/clipboard_class.h"

#include <new>

#include "classes/core/binary_class.h"
#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/graphics/surface_class.h"
#include "classes/system/class_helpers.h"
#include "graphics/bitmap.h"
#include "platform/platform.h"

namespace kestrel {

enum ClipboardMember : uint32_t {
    kHasText = 1, kHasImage, kGetText, kGetImage, kPutData, kHasSound, kGetSound, kHasBinary, kGetBinary, kCleanup,
    kClipboardSplit,
};

constexpr uint32_t kClassClipboard = 50;

constexpr MemberEntry kClipboardTable[] = {
    {kClassClipboard, "Clipboard", 0, 0},
    {kHasText, "HasText", 0, 0},
    {kHasImage, "HasImage", 0, 0},
    {kGetText, "GetText", 0, 0},
    {kGetImage, "GetImage", 0, 0},
    {kPutData, "PutData", 0, 0},
    {kHasSound, "HasSound", 0, 0},
    {kGetSound, "GetSound", 0, 0},
    {kHasBinary, "HasBinary", 0, 0},
    {kGetBinary, "GetBinary", 0, 0},
    {kCleanup, "Cleanup", 0, 0},
};

extern const ClassDefinition kClipboardClass = {
    kClassClipboard, kClipboardTable, std::size(kClipboardTable), kClipboardSplit, nullptr, 0,
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CIClipboard(x, d); },
};

namespace {

// Empty until SetClipboardSoundBridge fills it. toWave and fromWave are checked for null before
// each use.
ClipboardSoundBridge g_soundBridge;

// A second wave type, accepted when reading sounds in addition to kClipboardWaveType.
constexpr std::string_view kOtherWaveType = "audio/x-wav";

bool MimeTokenChar(unsigned char c) {
    return std::isalnum(c) || c == '!' || c == '#' || c == '$' || c == '&' || c == '-' || c == '^' || c == '_' ||
           c == '.' || c == '+';
}

// Needs a slash that is neither first nor last, with token characters elsewhere. Only the first
// slash is exempt from the token check. So "text/plain" passes, while "a/b/c" and "/x" fail.
bool IsMimeType(std::string_view name) {
    const size_t slash = name.find('/');
    if (slash == 0 || slash == std::string_view::npos || slash + 1 >= name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (i != slash && !MimeTokenChar(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

}  // namespace

// MIME names are only lowercased: "Text/HTML" becomes "text/html". Any other name is prefixed and
// escaped. Lowercase ASCII letters, digits, '-', '.' and '+' are kept, and every other byte
// becomes '_' plus two hex digits. So "My Data" becomes "application/x-kestrel-my_20data", and '_'
// itself becomes "_5f", which keeps distinct names apart.
std::string ClipboardFormatType(std::string_view name) {
    std::string out;
    if (IsMimeType(name)) {
        for (char c : name) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    }
    out = "application/x-kestrel-";
    static constexpr char kHex[] = "0123456789abcdef";
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(ch)));
        if ((c < 0x80 && std::isalnum(c)) || c == '-' || c == '.' || c == '+') {
            out += static_cast<char>(c);
        } else {
            out += '_';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

void SetClipboardSoundBridge(const ClipboardSoundBridge& bridge) { g_soundBridge = bridge; }

// NeedWindows is called on every fetch. The result is null when there is no host or no clipboard,
// or when the clipboard reports itself unavailable.
IClipboard* CIClipboard::Board() const {
    Platform* host = m_interpreter->Host();
    if (host != nullptr) host->NeedWindows();
    IClipboard* board = host != nullptr ? host->clipboard.get() : nullptr;
    return board != nullptr && board->Available() ? board : nullptr;
}

// A format name argument: a text other than the default text (error 14).
std::string CIClipboard::FormatArg(int i) {
    CInterpretor& x = *m_interpreter;
    if (!ArgIsText(x, i)) Raise(kErrArgumentType);
    // StringData is read as a C string, so the name ends at its first zero byte.
    return ClipboardFormatType(x.Arg(i).StringData());
}

// Takes one or two arguments. The data can be a text, a Surface, a Binary (with its format name as
// argument 2) or the bridge's sound class. Any other value raises kErrArgumentType.
void CIClipboard::PutData() {
    CInterpretor& x = *m_interpreter;
    if (x.ArgCount() < 1 || x.ArgCount() > 2) Raise(kErrArgumentCount);
    // Everything is checked before the clipboard changes: a refused call keeps what it held.
    const CValue& data = x.Arg(0);
    IClipboard* board = Board();
    if (data.Type() == VALUE_STRING) {
        if (board != nullptr) board->SetText(data.StringData());
        return;
    }
    CIBaseClassImpl* object = data.Type() == VALUE_OBJECT ? data.Object() : nullptr;
    if (object == nullptr) Raise(kErrArgumentType);
    const uint32_t code = object->ClassCode();
    if (code == kClassSurface) {
        auto* surface = static_cast<CISurface*>(object);
        const cBitmapRef& pixels = surface->Pixels();
        if (pixels.IsEmpty() || board == nullptr) return;
        const int w = pixels->Width(), h = pixels->Height();
        // Copying into a 32-bit bitmap lets every row be read as uint32 whatever the surface
        // depth. The top byte is then masked off, and the depth travels separately.
        cBitmap copy(w, h, 32);
        if (!copy.Valid()) Raise(15);
        pixels->Copy(copy, 0, 0, 0, 0, w, h);
        ClipboardImage image;
        image.width = w;
        image.height = h;
        image.depth = surface->Depth();
        // Pixels are row-major, at index y * w + px.
        image.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        copy.Lock();
        for (int y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(copy.Row(y));
            for (int px = 0; px < w; ++px) image.pixels[static_cast<size_t>(y) * w + px] = row[px] & 0xFFFFFF;
        }
        copy.Unlock();
        board->SetImage(image);
        return;
    }
    if (code == kClassBinary) {
        const std::string type = FormatArg(1);
        if (board != nullptr) board->SetData(type, static_cast<CIBinary*>(object)->Data());
        return;
    }
    // Sounds are recognised by the class code the bridge names. If no converter is set or the
    // conversion fails, the clipboard is left as it was.
    if (code == g_soundBridge.soundClass) {
        std::vector<uint8_t> wave;
        if (g_soundBridge.toWave == nullptr || !g_soundBridge.toWave(*object, wave)) return;
        if (board != nullptr) board->SetData(kClipboardWaveType, std::move(wave));
        return;
    }
    Raise(kErrArgumentType);
}

// An image with no size, or fewer pixels than width × height, gives 0. Otherwise a Surface of the
// same width, height and depth is made, and the pixels are copied in through a bitmap that wraps
// them with a stride of width × 4.
void CIClipboard::GetImage() {
    CInterpretor& x = *m_interpreter;
    IClipboard* board = Board();
    std::optional<ClipboardImage> image = board != nullptr ? board->Image() : std::nullopt;
    if (!image || image->width <= 0 || image->height <= 0 ||
        image->pixels.size() < static_cast<size_t>(image->width) * static_cast<size_t>(image->height)) {
        ResultInt(x, 0);
        return;
    }
    CValue made;
    NewObjectWith(x, kClassSurface, {CValue(image->width), CValue(image->height), CValue(image->depth)}, made);
    auto* surface = made.Type() == VALUE_OBJECT ? static_cast<CISurface*>(made.Object()) : nullptr;
    if (surface == nullptr || surface->Pixels().IsEmpty()) Raise(15);
    cBitmap source(reinterpret_cast<uint8_t*>(image->pixels.data()), image->width, image->height, 32,
                   image->width * 4);
    source.Copy(*surface->Pixels(), 0, 0, 0, 0, image->width, image->height);
    x.Result() = std::move(made);
}

// Only std::bad_alloc is converted. Other exceptions, including script errors, pass through.
void CIClipboard::Invoke(uint32_t member) {
    try {
        Dispatch(member);
    } catch (const std::bad_alloc&) {
        Raise(15);  // a picture or a block of data too large for the memory left
    }
}

void CIClipboard::Dispatch(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    IClipboard* board = Board();
    switch (member) {
        case kHasText: ResultInt(x, board != nullptr && board->HasText() ? 1 : 0); return;
        case kHasImage: ResultInt(x, board != nullptr && board->HasImage() ? 1 : 0); return;
        case kGetText: {
            std::optional<std::string> text = board != nullptr ? board->Text() : std::nullopt;
            ResultText(x, text ? *text : std::string());
            return;
        }
        case kGetImage: GetImage(); return;
        case kPutData: PutData(); return;
        case kHasSound:
            // Either wave type counts as a sound.
            ResultInt(x, board != nullptr && (board->HasData(kClipboardWaveType) || board->HasData(kOtherWaveType)) ? 1 : 0);
            return;
        case kGetSound: {
            std::optional<std::vector<uint8_t>> wave;
            // kClipboardWaveType is tried first, and the other type only when the first is absent.
            if (board != nullptr) wave = board->Data(kClipboardWaveType);
            if (board != nullptr && !wave) wave = board->Data(kOtherWaveType);
            CValue made;
            // Without data, a fromWave function, or a successful conversion, the result is 0.
            if (wave && g_soundBridge.fromWave != nullptr && g_soundBridge.fromWave(x, *wave, made)) {
                x.Result() = std::move(made);
            } else {
                ResultInt(x, 0);
            }
            return;
        }
        case kHasBinary: {
            const std::string type = FormatArg(0);
            ResultInt(x, board != nullptr && board->HasData(type) ? 1 : 0);
            return;
        }
        case kGetBinary: {
            const std::string type = FormatArg(0);
            std::optional<std::vector<uint8_t>> bytes = board != nullptr ? board->Data(type) : std::nullopt;
            if (!bytes) {
                ResultInt(x, 0);
                return;
            }
            CValue made;
            // A Binary made with no arguments, which then takes the clipboard bytes by move.
            NewObjectWith(x, kClassBinary, {}, made);
            auto* binary = made.Type() == VALUE_OBJECT ? static_cast<CIBinary*>(made.Object()) : nullptr;
            if (binary == nullptr) Raise(15);
            binary->MutableData() = std::move(*bytes);
            x.Result() = std::move(made);
            return;
        }
        case kCleanup:
            if (board != nullptr) board->Clear();
            return;
        // Unknown member codes go to the base class.
        default: CIBaseClassImpl::Invoke(member); return;
    }
}

}  // namespace kestrel
