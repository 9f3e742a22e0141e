// Timer: an object that raises OnTimeElapsed every interval while it is started. Elapsed periods
// are noticed whenever the host's messages are pumped (every 50 ms while statements run, all the
// time inside Wait), like system timers whose messages wait in the queue; several periods that
// pass before the event is delivered give one call.
#pragma once
#include <cstdint>
#include <vector>

#include "lang/interpreter.h"
#include "lang/object.h"

namespace kestrel {

class CITimer;

// The interpreter's running timers: one service that checks them at every pump.
class CTimerTable final : public IService {
public:
    explicit CTimerTable(CInterpretor& x) : m_x(x) {}
    void Add(CITimer* timer);
    void Remove(CITimer* timer);
    void Turn() override;
    size_t Count() const { return m_timers.size(); }

private:
    CInterpretor& m_x;
    std::vector<CITimer*> m_timers;  // in the order they were started
};

class CITimer final : public CIBaseClassImpl {
public:
    CITimer(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    ~CITimer() override;
    void Construct() override;
    void Invoke(uint32_t member) override;

    bool Started() const { return m_started; }
    // Called by the table with the current time: posts the event when a period has passed.
    void Check(uint32_t now);

private:
    void Start();
    void Stop();

    uint32_t m_interval = 0;
    bool m_started = false;
    uint32_t m_period = 0;   // the interval the running timer uses
    uint32_t m_due = 0;      // when the next period ends
    CValue m_privateData;
    FunctionInfo* m_handler = nullptr;
};

// The table of the interpreter (made on first use, owned by the interpreter's services).
CTimerTable& TimerTableOf(CInterpretor& x);

}  // namespace kestrel
