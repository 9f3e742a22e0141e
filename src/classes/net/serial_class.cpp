// Serial: typed items over a serial port (net/serial.h), framed or raw.
#include "classes/core/binary_class.h"
#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "io/code_page.h"
#include "lang/interpreter.h"
#include "net/serial.h"

namespace kestrel {

namespace {

// Class id of Serial, also the first entry of its member table.
constexpr uint32_t kClassSerial = 54;

// Members run from 1 to 15, and kSerialSplit is 16; the three mode constants follow it as members
// 17 to 19, with the values 0, 1 and 2 from kSerialConstants.
enum SerialMember : uint32_t {
    kOpenPort = 1, kClosePort, kSetRate, kGetRate, kSend, kReceiveLong, kReceiveDouble, kReceiveString,
    kReceiveBinary, kSetMode, kGetMode, kIsOpen, kGetPortName, kSetTimeOut, kGetTimeOut, kSerialSplit,
    kModeUnknown = kSerialSplit + 1, kModeRaw, kModeKestrel
};

// Each object owns one port; its mode and timeout stay in the object and apply to each later send
// or receive, and the timeout is applied again whenever a port opens.
class CISerial final : public CIBaseClassImpl {
public:
    CISerial(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    void Invoke(uint32_t member) override;

private:
    void OpenPort();
    void Send();
    void ReceiveBinary();

    net::CSerialPort m_port;
    std::string m_name;
    // Only net::kSerialRaw or net::kSerialFramed; SetMode rejects any other value.
    int32_t m_mode = net::kSerialFramed;
    // Receive timeout in ms, kept while the port is closed.
    uint32_t m_timeout = 5000;
};

void CISerial::OpenPort() {
    CInterpretor& x = *m_interpreter;
    // An open port is not reopened, and the call reports 0.
    if (m_port.IsOpen()) {
        ResultInt(x, 0);
        return;
    }
    std::string name;
    const CValue& a = x.Arg(0);
    // A default argument opens COM1, and a number n opens "COMn", so 3 opens COM3; any other type
    // raises.
    if (a.IsDefault()) name = "COM1";
    else if (a.Type() == VALUE_INTEGER || a.Type() == VALUE_FLOAT) name = "COM" + std::to_string(a.GetInt());
    else if (a.Type() == VALUE_STRING) name.assign(a.StringData(), a.StringLength());
    else Raise(kErrArgumentType);
    // A device path is a host file name: it travels through the code-page layer.
    const std::string device = net::SerialDevicePath(name);
    // On failure the name is cleared, so GetPortName reports nothing.
    if (!m_port.Open(AnsiToHostName(device))) {
        m_name.clear();
        ResultInt(x, 0);
        return;
    }
    // Applies the timeout already stored, including one set before the port was first opened.
    m_port.SetTimeOut(m_timeout);
    m_name = name;
    ResultInt(x, 1);
}

void CISerial::Send() {
    CInterpretor& x = *m_interpreter;
    // The bytes are encoded by the current mode; a float is sent as its integer value, and a
    // Binary keeps its byte ordering.
    RequireCount(x, 1);
    const CValue& v = x.Arg(0);
    std::vector<uint8_t> bytes;
    switch (v.Type()) {
        case VALUE_INTEGER:
        case VALUE_FLOAT: bytes = net::EncodeSerialInteger(m_mode, v.GetInt()); break;
        case VALUE_STRING: bytes = net::EncodeSerialText(m_mode, std::string(v.StringData(), v.StringLength())); break;
        case VALUE_OBJECT:
            if (v.IsObjectOfClass(kClassBinary)) {
                auto* b = static_cast<CIBinary*>(v.Object());
                bytes = net::EncodeSerialBinary(m_mode, b->Ordering(), b->Data().data(), b->Data().size());
                break;
            }
            Raise(kErrArgumentType);
        default: Raise(kErrArgumentType);
    }
    // The value is encoded even when the port is closed; the result is then 0.
    ResultInt(x, m_port.IsOpen() && m_port.Write(bytes.data(), bytes.size()) ? 1 : 0);
}

// Takes at most two arguments in any order, a Binary to fill and a size; default arguments are
// skipped, and a second Binary or second number raises.
void CISerial::ReceiveBinary() {
    CInterpretor& x = *m_interpreter;
    if (x.ArgCount() > 2) Raise(kErrArgumentCount);
    CIBinary* target = nullptr;
    int64_t size = -1;
    for (int i = 0; i < x.ArgCount(); ++i) {
        const CValue& a = x.Arg(i);
        if (a.IsDefault()) continue;
        if (a.IsObjectOfClass(kClassBinary) && target == nullptr) target = static_cast<CIBinary*>(a.Object());
        else if ((a.Type() == VALUE_INTEGER || a.Type() == VALUE_FLOAT) && size < 0) size = std::max(0, a.GetInt());
        else Raise(kErrArgumentType);
    }
    // Without a Binary argument a new one is made through its class descriptor and registered.
    if (target == nullptr) {
        ClassDescriptor* d = x.Descriptor(kClassBinary);
        if (d == nullptr || d->create == nullptr) Raise(kErrNoMemory);
        target = static_cast<CIBinary*>(d->create(x, *d));
        target->Register();
    }
    // The target is emptied first, so a closed port or failed read returns it empty.
    target->MutableData().clear();
    if (m_port.IsOpen()) {
        // The buffer's ordering goes in and may come back changed by the read.
        int32_t ordering = target->Ordering();
        std::vector<uint8_t> data;
        if (net::ReceiveSerialBinary(m_port, m_mode, size, ordering, data)) {
            target->MutableData() = std::move(data);
            // Only the three orderings a buffer knows are taken; another word leaves it as it was.
            if (ordering >= kBigEndian && ordering <= kPdpEndian) target->SetOrdering(ordering);
        }
    }
    // The result is the filled Binary, or the empty one.
    x.Result().SetObject(target);
}

void CISerial::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    switch (member) {
        case kOpenPort: OpenPort(); return;
        case kClosePort:
            m_port.Close();
            m_name.clear();
            return;
        case kSetRate: {
            RequireCount(x, 1);
            const int32_t baud = NumberArg(x, 0);
            // A closed port reports 0 before the rate is checked, so an unsupported rate raises
            // only on an open port.
            if (!m_port.IsOpen()) {
                ResultInt(x, 0);
                return;
            }
            if (!net::CSerialPort::IsSupportedRate(baud)) Raise(kErrArgumentType);
            ResultInt(x, m_port.SetRate(baud) ? 1 : 0);
            return;
        }
        case kGetRate: ResultInt(x, m_port.GetRate()); return;
        case kSend: Send(); return;
        case kReceiveLong: {
            // v starts at 0, so a closed port gives 0.
            int32_t v = 0;
            if (m_port.IsOpen()) net::ReceiveSerialInteger(m_port, m_mode, v);
            ResultInt(x, v);
            return;
        }
        case kReceiveDouble: {
            double v = 0;
            // A failed or closed read gives integer 0, not a float.
            if (m_port.IsOpen() && net::ReceiveSerialDouble(m_port, m_mode, v)) ResultFloat(x, v);
            else ResultInt(x, 0);
            return;
        }
        case kReceiveString: {
            std::string text;
            if (m_port.IsOpen()) net::ReceiveSerialText(m_port, m_mode, text);
            ResultText(x, text);
            return;
        }
        case kReceiveBinary: ReceiveBinary(); return;
        case kSetMode: {
            RequireCount(x, 1);
            // A default argument resets the mode to framed.
            if (x.ArgIsDefault(0)) {
                m_mode = net::kSerialFramed;
            } else {
                const int32_t mode = NumberArg(x, 0);
                if (mode != net::kSerialRaw && mode != net::kSerialFramed) Raise(kErrArgumentType);
                m_mode = mode;
            }
            ResultInt(x, 1);
            return;
        }
        case kGetMode: ResultInt(x, m_mode); return;
        case kIsOpen: ResultInt(x, m_port.IsOpen() ? 1 : 0); return;
        case kGetPortName: ResultText(x, m_name); return;
        case kSetTimeOut: {
            RequireCount(x, 1);
            const int32_t ms = NumberArg(x, 0);
            // A closed port reports 0 and keeps the old timeout.
            if (!m_port.IsOpen()) {
                ResultInt(x, 0);
                return;
            }
            // A negative timeout counts as 0.
            m_timeout = static_cast<uint32_t>(std::max(0, ms));
            m_port.SetTimeOut(m_timeout);
            ResultInt(x, 1);
            return;
        }
        case kGetTimeOut: ResultInt(x, static_cast<int32_t>(m_timeout)); return;
        // Unknown members go to the base class.
        default: CIBaseClassImpl::Invoke(member); return;
    }
}

// The last three entries are the mode constants, valued in order by kSerialConstants.
constexpr MemberEntry kSerialTable[] = {
    {kClassSerial, "Serial", 0, 0},
    {kOpenPort, "OpenPort", 0, 0},
    {kClosePort, "ClosePort", 0, 0},
    {kSetRate, "SetRate", 0, 0},
    {kGetRate, "GetRate", 0, 0},
    {kSend, "Send", 0, 0},
    {kReceiveLong, "ReceiveLong", 0, 0},
    {kReceiveDouble, "ReceiveDouble", 0, 0},
    {kReceiveString, "ReceiveString", 0, 0},
    {kReceiveBinary, "ReceiveBinary", 0, 0},
    {kSetMode, "SetMode", 0, 0},
    {kGetMode, "GetMode", 0, 0},
    {kIsOpen, "IsOpen", 0, 0},
    {kGetPortName, "GetPortName", 0, 0},
    {kSetTimeOut, "SetTimeOut", 0, 0},
    {kGetTimeOut, "GetTimeOut", 0, 0},
    {kModeUnknown, "TRANSFER_MODE_UNKNOWN", 0, kMemberConstant},
    {kModeRaw, "TRANSFER_MODE_RAW", 0, kMemberConstant},
    {kModeKestrel, "TRANSFER_MODE_KESTREL", 0, kMemberConstant},
};

constexpr ConstantFn kSerialConstants[] = {ConstantInt<0>, ConstantInt<1>, ConstantInt<2>};

}  // namespace

// Links the table, split point and constants to a factory that makes a CISerial.
extern const ClassDefinition kSerialClass = {
    kClassSerial, kSerialTable, std::size(kSerialTable), kSerialSplit, kSerialConstants, std::size(kSerialConstants),
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CISerial(x, d); },
};

}  // namespace kestrel
