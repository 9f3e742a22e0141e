#include "classes/core/timer_class.h"

#include <algorithm>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "platform/platform.h"

namespace kestrel {

enum TimerMember : uint32_t {
    kStart = 1, kStop, kIsStarted, kSetInterval, kGetInterval, kOnTimeElapsed, kSetPrivateData, kGetPrivateData,
    kTimerSplit,
};

constexpr MemberEntry kTimerTable[] = {
    {kClassTimer, "Timer", 0, 0},
    {kStart, "Start", 0, 0},
    {kStop, "Stop", 0, 0},
    {kIsStarted, "IsStarted", 0, 0},
    {kSetInterval, "SetInterval", 0, 0},
    {kGetInterval, "GetInterval", 0, 0},
    {kOnTimeElapsed, "OnTimeElapsed", 0, 0},
    {kSetPrivateData, "SetPrivateData", 0, 0},
    {kGetPrivateData, "GetPrivateData", 0, 0},
};

extern const ClassDefinition kTimerClass = {
    kClassTimer, kTimerTable, std::size(kTimerTable), kTimerSplit, nullptr, 0,
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CITimer(x, d); },
};

namespace {
uint32_t Now(CInterpretor& x) {
    Platform* p = x.Host();
    return p != nullptr && p->clock ? p->clock->NowMs() : 0;
}
}  // namespace

// ---- the table ----

CTimerTable& TimerTableOf(CInterpretor& x) {
    auto* table = static_cast<CTimerTable*>(x.Extension("timers"));
    if (table == nullptr) {
        auto owned = std::make_unique<CTimerTable>(x);
        table = owned.get();
        x.AddService(table);
        x.SetExtension("timers", std::move(owned));
    }
    return *table;
}

void CTimerTable::Add(CITimer* timer) { m_timers.push_back(timer); }

void CTimerTable::Remove(CITimer* timer) {
    // Later entries move down and keep their order.
    m_timers.erase(std::remove(m_timers.begin(), m_timers.end(), timer), m_timers.end());
}

void CTimerTable::Turn() {
    if (m_timers.empty()) return;
    const uint32_t now = Now(m_x);
    // A handler may start or stop timers: walk a copy and skip those gone meanwhile.
    std::vector<CITimer*> timers = m_timers;
    for (CITimer* t : timers) {
        if (std::find(m_timers.begin(), m_timers.end(), t) != m_timers.end()) t->Check(now);
    }
}

// ---- CITimer ----

CITimer::~CITimer() {
    if (m_started) Stop();
}

void CITimer::Construct() {
    CInterpretor& x = *m_interpreter;
    if (x.ArgCount() > 1) Raise(kErrArgumentCount);
    if (x.ArgCount() == 1) {
        if (!ArgIsNumber(x, 0)) Raise(kErrArgumentType);
        m_interval = static_cast<uint32_t>(x.ArgInt(0));
    }
    Register();
}

// The period a system timer runs with: like the host timers programs were written for, at
// least 10 ms and at most 0x7FFFFFFF ms (a negative interval set by a script is such a huge
// one, not a period that has always passed already).
constexpr uint32_t kMinimumPeriod = 10;
constexpr uint32_t kMaximumPeriod = 0x7FFFFFFF;

void CITimer::Start() {
    if (m_started || m_interval == 0) return;
    m_started = true;
    m_period = std::clamp(m_interval, kMinimumPeriod, kMaximumPeriod);
    m_due = Now(*m_interpreter) + m_period;
    TimerTableOf(*m_interpreter).Add(this);
}

void CITimer::Stop() {
    if (!m_started) return;
    m_started = false;
    TimerTableOf(*m_interpreter).Remove(this);
}

void CITimer::Check(uint32_t now) {
    if (static_cast<int32_t>(now - m_due) < 0) return;
    // Periods that passed meanwhile are not made up: the next one starts now.
    m_due = now + m_period;
    if (m_handler == nullptr) return;
    CValue self;
    self.SetObject(this);
    const CValue* args[1] = {&self};
    m_interpreter->PostEventCoalesced(m_handler, this, args, 1);
}

void CITimer::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    switch (member) {
        case kStart: Start(); return;
        case kStop: Stop(); return;
        case kIsStarted: ResultInt(x, m_started ? 1 : 0); return;
        case kSetInterval:
            RequireCount(x, 1);
            if (!ArgIsNumber(x, 0)) Raise(kErrArgumentType);
            m_interval = static_cast<uint32_t>(x.ArgInt(0));
            return;
        case kGetInterval: ResultInt(x, static_cast<int32_t>(m_interval)); return;
        case kOnTimeElapsed: m_handler = x.TakeHandlerAssignment(); return;
        case kSetPrivateData: m_privateData.Assign(x.Arg(0)); return;
        case kGetPrivateData: x.Result().CopyFrom(m_privateData); return;
        default: return;
    }
}

}  // namespace kestrel
