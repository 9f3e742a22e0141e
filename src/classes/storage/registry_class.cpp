// Registry: keys and values of the registry store (storage/registry_store.h). An object holds at
// most one open key, its current key. What the roots mean on this host is in docs/storage.md.
#include <cstring>

#include "classes/core/binary_class.h"
#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/storage/storage_support.h"
#include "lang/error.h"
#include "storage/registry_store.h"

namespace kestrel {

// Members run from 1 to 12, kRegistrySplit is 13, and the constants follow from 14. kRegistryTable
// and kRegistryConstants list these constants in the same order, so all three lists must change
// together.
enum RegistryMember : uint32_t {
    kCreateKey = 1, kDeleteKey, kOpenKey, kCloseKey, kGetCurrentKeyRoot, kGetSubKeyList, kGetValueList,
    kGetCurrentKeyName, kSetValue, kGetValue, kDeleteValue, kGetValueType, kRegistrySplit,
    kTypeBinaryConstant = 14, kTypeLongConstant, kTypeStringConstant, kTypeStringExpandConstant,
    kTypeStringArrayConstant, kTypeUnsupportedConstant, kAccessReadConstant, kAccessWriteConstant,
    kRootClassesConstant, kRootCurrentConfigConstant, kRootCurrentUserConstant, kRootLocalMachineConstant,
    kRootUsersConstant, kRootPerformanceConstant, kRootDynDataConstant, kRootUnknownConstant,
};

// The value-type numbers scripts see. SetValue and GetValueType map between these and the store's
// own types, which are never handed to scripts.
constexpr int32_t kTypeBinary = static_cast<int32_t>(0xABCD0001u);
constexpr int32_t kTypeLong = static_cast<int32_t>(0xABCD0002u);
constexpr int32_t kTypeString = static_cast<int32_t>(0xABCD0003u);
constexpr int32_t kTypeStringExpand = static_cast<int32_t>(0xABCD0004u);
constexpr int32_t kTypeStringArray = static_cast<int32_t>(0xABCD0005u);
constexpr int32_t kTypeUnsupported = static_cast<int32_t>(0xABCD0006u);
constexpr int32_t kAccess = static_cast<int32_t>(0xABCD2001u);  // read and write share one value
// Root constants are kRootConstant0 + 0 to + 6, in the order of kRootHandles. kRootUnknown is
// kRootConstant0 + 7, so RootArg's bound admits exactly the seven indexes of kRootHandles.
constexpr int32_t kRootConstant0 = static_cast<int32_t>(0xABCD1000u);
constexpr int32_t kRootUnknown = static_cast<int32_t>(0xABCD1007u);

constexpr MemberEntry kRegistryTable[] = {
    {kClassRegistry, "Registry", 0, 0},
    {kCreateKey, "CreateKey", 0, 0},
    {kDeleteKey, "DeleteKey", 0, 0},
    {kOpenKey, "OpenKey", 0, 0},
    {kCloseKey, "CloseKey", 0, 0},
    {kGetCurrentKeyRoot, "GetCurrentKeyRoot", 0, 0},
    {kGetSubKeyList, "GetSubKeyList", 0, 0},
    {kGetValueList, "GetValueList", 0, 0},
    {kGetCurrentKeyName, "GetCurrentKeyName", 0, 0},
    {kSetValue, "SetValue", 0, 0},
    {kGetValue, "GetValue", 0, 0},
    {kDeleteValue, "DeleteValue", 0, 0},
    {kGetValueType, "GetValueType", 0, 0},
    {kTypeBinaryConstant, "REG_VALUETYPE_BINARY", 0, kMemberConstant},
    {kTypeLongConstant, "REG_VALUETYPE_LONG", 0, kMemberConstant},
    {kTypeStringConstant, "REG_VALUETYPE_STRING", 0, kMemberConstant},
    {kTypeStringExpandConstant, "REG_VALUETYPE_STRING_EXPAND", 0, kMemberConstant},
    {kTypeStringArrayConstant, "REG_VALUETYPE_STRINGARRAY", 0, kMemberConstant},
    {kTypeUnsupportedConstant, "REG_VALUETYPE_UNSUPPORTED", 0, kMemberConstant},
    {kAccessReadConstant, "REG_ACCESS_READ", 0, kMemberConstant},
    {kAccessWriteConstant, "REG_ACCESS_WRITE", 0, kMemberConstant},
    {kRootClassesConstant, "ROOT_HKEY_CLASSES_ROOT", 0, kMemberConstant},
    {kRootCurrentConfigConstant, "ROOT_HKEY_CURRENT_CONFIG", 0, kMemberConstant},
    {kRootCurrentUserConstant, "ROOT_HKEY_CURRENT_USER", 0, kMemberConstant},
    {kRootLocalMachineConstant, "ROOT_HKEY_LOCAL_MACHINE", 0, kMemberConstant},
    {kRootUsersConstant, "ROOT_HKEY_USERS", 0, kMemberConstant},
    {kRootPerformanceConstant, "ROOT_HKEY_PERFORMANCE_DATA", 0, kMemberConstant},
    {kRootDynDataConstant, "ROOT_HKEY_DYN_DATA", 0, kMemberConstant},
    {kRootUnknownConstant, "ROOT_HKEY_UNKNOWN", 0, kMemberConstant},
};

// One function per constant entry, in table order, so 16 in all. REG_ACCESS_READ and
// REG_ACCESS_WRITE both yield kAccess.
constexpr ConstantFn kRegistryConstants[] = {
    ConstantInt<kTypeBinary>, ConstantInt<kTypeLong>, ConstantInt<kTypeString>, ConstantInt<kTypeStringExpand>,
    ConstantInt<kTypeStringArray>, ConstantInt<kTypeUnsupported>, ConstantInt<kAccess>, ConstantInt<kAccess>,
    ConstantInt<kRootConstant0 + 0>, ConstantInt<kRootConstant0 + 1>, ConstantInt<kRootConstant0 + 2>,
    ConstantInt<kRootConstant0 + 3>, ConstantInt<kRootConstant0 + 4>, ConstantInt<kRootConstant0 + 5>,
    ConstantInt<kRootConstant0 + 6>, ConstantInt<kRootUnknown>,
};

namespace {

// Root constants in their order (CLASSES_ROOT, CURRENT_CONFIG, CURRENT_USER, LOCAL_MACHINE,
// USERS, PERFORMANCE_DATA, DYN_DATA) and the predefined handles they stand for.
constexpr uint32_t kRootHandles[] = {0x80000000u, 0x80000005u, 0x80000001u, 0x80000002u,
                                     0x80000003u, 0x80000004u, 0x80000006u};

// m_key is the current key, with 0 meaning none. m_root and m_name are set only by OpenKey. After
// CreateKey they stay 0 and empty, so GetCurrentKeyRoot gives kRootUnknown and GetCurrentKeyName
// gives an empty text.
class CIRegistry final : public CIBaseClassImpl {
public:
    CIRegistry(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    void Invoke(uint32_t member) override;

private:
    // The root handle and key name of the first two arguments (errors 14).
    uint32_t RootArg();
    std::string NameArg(int i);
    // Argument 2 must be an integer that agrees with kAccess in all but its low 12 bits. Both
    // access constants pass this check.
    void CheckAccess() {
        CInterpretor& x = *m_interpreter;
        const CValue& a = x.Arg(2);
        if (!(a.Type() == VALUE_INTEGER) || (static_cast<uint32_t>(a.Int()) & 0xFFFFF000u) != 0xABCD2000u)
            Raise(kErrAccessArgument);
    }
    // Resets all three fields together. The guard in Invoke then treats the object as having no
    // current key.
    void Close() {
        m_key = 0;
        m_root = 0;
        m_name.clear();
    }
    void ResultTexts(const std::vector<std::string>& texts);
    void SetValue(RegistryStore& store);
    void GetValue(RegistryStore& store);

    // While this is 0, every member from GetCurrentKeyRoot to GetValueType raises
    // kErrNoCurrentKey.
    RegistryKey m_key = 0;
    uint32_t m_root = 0;
    std::string m_name;
};

// Accepts integers from kRootConstant0 up to, but not including, kRootUnknown. So
// ROOT_HKEY_UNKNOWN itself raises kErrArgumentType. For example, kRootConstant0 + 2 returns
// kRootHandles[2].
uint32_t CIRegistry::RootArg() {
    const CValue& a = m_interpreter->Arg(0);
    if (a.Type() != VALUE_INTEGER) Raise(kErrArgumentType);
    const uint32_t v = static_cast<uint32_t>(a.Int());
    if (v < static_cast<uint32_t>(kRootConstant0) || v >= static_cast<uint32_t>(kRootUnknown)) Raise(kErrArgumentType);
    return kRootHandles[v - static_cast<uint32_t>(kRootConstant0)];
}

// A default argument gives an empty name, and any other non-text raises. The copy uses the stored
// length, so zero bytes inside the text are kept.
std::string CIRegistry::NameArg(int i) {
    const CValue& a = m_interpreter->Arg(i);
    if (a.IsDefault()) return {};
    if (a.Type() != VALUE_STRING) Raise(kErrArgumentType);
    return std::string(a.StringData(), a.StringLength());
}

// Always sets an array as the result, even for an empty list. Element i holds texts[i].
void CIRegistry::ResultTexts(const std::vector<std::string>& texts) {
    CInterpretor& x = *m_interpreter;
    CValue list;
    list.SetArray(x.Arrays().Create());
    CArrayValue* array = list.Array();
    if (!texts.empty()) {
        int32_t last = static_cast<int32_t>(texts.size()) - 1;
        array->Element(&last, 1);
        for (int32_t i = 0; i <= last; ++i) {
            CValue& e = array->Element(&i, 1);
            e.SetString(std::string_view(texts[static_cast<size_t>(i)]));
            array->NoteStored(e);
        }
    }
    x.Result() = std::move(list);
}

// Argument 1 (the value) is required, and argument 2 optionally names a type. The store type
// follows the script type of the value, and a given type must agree with it. For example, an
// integer with REG_VALUETYPE_STRING raises kErrValueTypeMismatch. The result is 1 or 0, depending
// on the store.
void CIRegistry::SetValue(RegistryStore& store) {
    CInterpretor& x = *m_interpreter;
    const std::string name = NameArg(0);
    if (x.ArgCount() < 2 || x.ArgIsDefault(1)) Raise(kErrArgumentType);
    const CValue& value = x.Arg(1);
    const bool typed = !x.ArgIsDefault(2);
    const int32_t type = typed ? NumberArg(x, 2) : 0;
    std::vector<uint8_t> data;
    uint32_t regType = kRegNone;
    switch (value.Type()) {
        case VALUE_INTEGER:
        case VALUE_FLOAT: {
            if (typed && type != kTypeLong) Raise(kErrValueTypeMismatch);
            // Numbers, including floats through GetInt, are stored as 4 little-endian bytes. For
            // example, 0x01020304 is stored as 04 03 02 01.
            const uint32_t v = static_cast<uint32_t>(value.GetInt());
            data = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
            regType = kRegDword;
            break;
        }
        case VALUE_STRING: {
            if (typed && type != kTypeString && type != kTypeStringExpand) Raise(kErrValueTypeMismatch);
            // Without a type, an existing expand-string value keeps its type, so rewriting it does
            // not turn it into a plain string. The text is stored with a terminating zero.
            if (typed) {
                regType = type == kTypeStringExpand ? kRegExpandSz : kRegSz;
            } else {
                std::optional<RegistryStore::Value> existing = store.GetValue(m_key, name);
                regType = existing && existing->type == kRegExpandSz ? kRegExpandSz : kRegSz;
            }
            const char* s = value.StringData();
            data.assign(s, s + value.StringLength());
            data.push_back(0);
            break;
        }
        case VALUE_OBJECT: {
            auto* binary = dynamic_cast<CIBinary*>(value.Object());
            if (binary == nullptr) Raise(kErrArgumentType);
            if (typed && type != kTypeBinary) Raise(kErrValueTypeMismatch);
            data = binary->Data();
            regType = kRegBinary;
            break;
        }
        case VALUE_ARRAY: {
            CArrayValue* array = value.Array();
            if (array == nullptr || array->Dimensions() != 1) Raise(kErrArgumentType);
            // Every element is checked to be a text before the type argument is compared. A
            // non-text element therefore raises kErrArgumentType even when the type also
            // mismatches.
            for (uint32_t i = 0; i < array->Size(0); ++i) {
                const CValue& e = array->At(i);
                if (e.Type() != VALUE_STRING) Raise(kErrArgumentType);
            }
            if (typed && type != kTypeStringArray) Raise(kErrValueTypeMismatch);
            // Each text is followed by a zero, and one more zero ends the list. For example, {"a",
            // ""} is stored as 'a' 0 0 0, and an empty array as a single 0.
            for (uint32_t i = 0; i < array->Size(0); ++i) {
                const CValue& e = array->At(i);
                data.insert(data.end(), e.StringData(), e.StringData() + e.StringLength());
                data.push_back(0);
            }
            data.push_back(0);
            regType = kRegMultiSz;
            break;
        }
        default: Raise(kErrArgumentType);
    }
    ResultInt(x, store.SetValue(m_key, name, regType, data.data(), data.size()) ? 1 : 0);
}

// When the value cannot be read, the result is left as it was.
void CIRegistry::GetValue(RegistryStore& store) {
    CInterpretor& x = *m_interpreter;
    const std::string name = NameArg(0);
    std::optional<RegistryStore::Value> value = store.GetValue(m_key, name);
    if (!value) return;  // cannot be queried: no result
    const std::vector<uint8_t>& d = value->data;
    switch (value->type) {
        case kRegSz:
        case kRegExpandSz: {
            size_t n = 0;
            while (n < d.size() && d[n] != 0) ++n;
            ResultText(x, std::string_view(reinterpret_cast<const char*>(d.data()), n));
            return;
        }
        case kRegDword: {
            uint32_t v = 0;
            // Reads up to 4 bytes, little-endian. Shorter data gives a partial value: the bytes 2A
            // 01 give 298.
            for (size_t i = 0; i < 4 && i < d.size(); ++i) v |= static_cast<uint32_t>(d[i]) << (8 * i);
            ResultInt(x, static_cast<int32_t>(v));
            return;
        }
        case kRegBinary: {
            // Makes a new Binary through its descriptor's factory, copies the data in and
            // registers the object. If that class has no factory, no result is set.
            ClassDescriptor* descriptor = x.Descriptor(kClassBinary);
            if (descriptor == nullptr || descriptor->create == nullptr) return;
            auto* binary = static_cast<CIBinary*>(descriptor->create(x, *descriptor));
            binary->MutableData() = d;
            binary->Register();
            x.Result().SetObject(binary);
            return;
        }
        case kRegMultiSz: {
            // Each text ends with a zero and the list with one more. Every text up to that final
            // zero counts, empty ones included, so a list written here reads back whole.
            std::vector<std::string> texts;
            // Drops only the list's final zero. For example, 'a' 0 0 0 gives end 3: first the text
            // "a" and i 2, then "" and i 3, giving {"a", ""}. A lone 0 gives an empty list, and
            // 'a' 'b' without zeros gives {"ab"}.
            size_t end = d.size();
            if (end > 0 && d[end - 1] == 0) --end;
            size_t i = 0;
            while (i < end) {
                size_t j = i;
                while (j < end && d[j] != 0) ++j;
                texts.emplace_back(reinterpret_cast<const char*>(d.data()) + i, j - i);
                i = j + 1;
            }
            ResultTexts(texts);
            return;
        }
        // Store types outside these five raise here, while GetValueType reports them as
        // kTypeUnsupported.
        default: Raise(kErrUnsupportedValueType);
    }
}

void CIRegistry::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    // This range covers members 5 to 12, including SetValue, GetValue and DeleteValue. CreateKey,
    // DeleteKey, OpenKey and CloseKey work without a current key.
    if (member >= kGetCurrentKeyRoot && member <= kGetValueType && m_key == 0) Raise(kErrNoCurrentKey);
    // When this is null, members report failure (0, an empty list, kTypeUnsupported) or do
    // nothing. Arguments are still checked first where a member checks them.
    RegistryStore* store = UserRegistry();
    switch (member) {
        case kCreateKey:
        case kOpenKey: {
            // Root, name and access are all checked before the store is touched. The result is set
            // to 0 first, so every early return reports failure.
            const uint32_t root = RootArg();
            std::string name = NameArg(1);
            CheckAccess();
            ResultInt(x, 0);
            if (store == nullptr) return;
            const RegistryKey key = member == kCreateKey ? store->CreateKey(RegistryStore::Root(root), name)
                                                         : store->OpenKey(RegistryStore::Root(root), name);
            // A failed create or open keeps the previous current key. Only success replaces it.
            if (key == 0) return;
            Close();
            m_key = key;
            if (member == kOpenKey) {
                m_root = root;
                m_name = std::move(name);
            }
            ResultInt(x, 1);
            return;
        }
        case kDeleteKey: {
            const uint32_t root = RootArg();
            const std::string name = NameArg(1);
            // Works from a root and a name, so it needs no current key and leaves the current key
            // alone.
            ResultInt(x, store != nullptr && store->DeleteTree(RegistryStore::Root(root), name) ? 1 : 0);
            return;
        }
        case kCloseKey: Close(); return;
        case kGetCurrentKeyRoot: {
            // Looks m_root up in kRootHandles. No handle there is 0, so a key made by CreateKey
            // reports kRootUnknown.
            int32_t result = kRootUnknown;
            for (int i = 0; i < 7; ++i) {
                if (kRootHandles[i] == m_root) result = kRootConstant0 + i;
            }
            ResultInt(x, result);
            return;
        }
        case kGetCurrentKeyName: ResultText(x, m_name); return;
        case kGetSubKeyList:
        case kGetValueList: {
            std::optional<std::vector<std::string>> names;
            if (store != nullptr) names = member == kGetSubKeyList ? store->SubKeys(m_key) : store->ValueNames(m_key);
            // A listing the store cannot give comes out as an empty array, the same as a key with
            // no entries.
            ResultTexts(names ? *names : std::vector<std::string>{});
            return;
        }
        case kGetValueType: {
            const std::string name = NameArg(0);
            std::optional<RegistryStore::Value> value;
            if (store != nullptr) value = store->GetValue(m_key, name);
            // A missing value or an unrecognised store type both give kTypeUnsupported.
            int32_t result = kTypeUnsupported;
            if (value) {
                switch (value->type) {
                    case kRegSz: result = kTypeString; break;
                    case kRegExpandSz: result = kTypeStringExpand; break;
                    case kRegBinary: result = kTypeBinary; break;
                    case kRegDword: result = kTypeLong; break;
                    case kRegMultiSz: result = kTypeStringArray; break;
                    default: break;
                }
            }
            ResultInt(x, result);
            return;
        }
        case kSetValue:
            // With no store, the result is 0 and the arguments go unchecked.
            if (store == nullptr) {
                ResultInt(x, 0);
                return;
            }
            SetValue(*store);
            return;
        case kGetValue:
            if (store != nullptr) GetValue(*store);
            return;
        case kDeleteValue: {
            // The name must be a text. No result is set, whether or not the deletion happens.
            if (x.Arg(0).Type() != VALUE_STRING) Raise(kErrArgumentType);
            if (store != nullptr) store->DeleteValue(m_key, NameArg(0));
            return;
        }
        default: return;
    }
}

}  // namespace

// Registers 16 constants, served by kRegistryConstants in table order.
extern const ClassDefinition kRegistryClass = {
    kClassRegistry, kRegistryTable, std::size(kRegistryTable), kRegistrySplit, kRegistryConstants,
    std::size(kRegistryConstants),
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CIRegistry(x, d); },
};

}  // namespace kestrel
