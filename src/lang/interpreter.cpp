/*
 * Loads a compiled pack, gathers script sources into a fresh compiler, compiles and lowers them,
 * then runs the program's main body, and keeps the runtime state that body works on. Run drives
 * the cycle: CompileOnly collects modules from the pack, or from the modules added with AddModule,
 * and Execute builds one global per symbol before running statements. AfterStatement, Periodic and
 * Wait share one set of state: the event queue, timers, the refresh list, temporary texts and a
 * pending error code, and m_attention tells the statement loop whether any of them needs work.
 * Objects sit in per-class intrusive lists, frames come from reusable memory blocks, and unwound
 * calls are noted so that errors can carry a call trace.
 */
#include "lang/interpreter.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>

#include "lang/eval_nodes.h"
#include "pack/pack_format.h"
#include "pack/pack_reader.h"
#include "platform/platform.h"
#include "platform/screen_depth.h"

namespace kestrel {

// A compiler exists from construction on, so ModuleLine, SymbolName and FindGlobal have one to ask
// before any compile.
CInterpretor::CInterpretor(CLaunchContext* context, Platform* platform) : m_context(context), m_platform(platform) {
    m_interpreter = this;  // the interpreter is its own owner
    m_compiler = std::make_unique<CTokenInfos>();
    m_defaultValue.SetDefault();
    m_globalLog.entries = nullptr;
    m_slots = nullptr;
}

CInterpretor::~CInterpretor() { Unload(); }

// ---- load and run ----

bool CInterpretor::Load(std::unique_ptr<CPackReader> reader) {
    // A null reader or a pack without modules is refused and leaves the previous state; the run
    // speed comes from the first module only.
    if (!reader || reader->Modules().empty()) return false;
    m_reader = std::move(reader);
    m_programKind = m_reader->ProgramKind();
    m_speed = m_reader->Modules().front()->Speed();
    m_loaded = true;
    return true;
}

void CInterpretor::AddModule(std::string name, std::string text, uint32_t flags, uint32_t tag) {
    // Once any module is added this way, CollectModules uses only these modules and ignores the
    // pack entirely.
    m_useExtraModules = true;
    m_extraModules.push_back(ScriptModule{std::move(name), std::move(text), flags, tag});
}

void CInterpretor::CollectModules() {
    // Each collect starts a new compiler, so a restart compiles from nothing; class names fall
    // back to an empty set when none were given.
    m_compiler = std::make_unique<CTokenInfos>();
    m_compiler->SetClassNames(m_classNames != nullptr ? m_classNames : &m_noClassNames);
    if (m_useExtraModules) {
        for (const ScriptModule& m : m_extraModules) m_compiler->AddModule(m.name, m.text, m.flags, m.tag);
        return;
    }
    if (!m_reader) return;
    const auto& modules = m_reader->Modules();
    // The init source goes first, with flags 6 and tag 0, and only when the program is not hosted
    // in a parent window.
    const bool hosted = m_context != nullptr && m_context->parentWindow != nullptr;
    if (!hosted && !modules.empty() && !modules.front()->InitSource().empty())
        m_compiler->AddModule("InitSource", modules.front()->InitSource(), 6, 0);
    const bool screenSaver = m_context != nullptr && m_context->screenSaverMode && !m_context->setupDialogMode;
    bool first = true;
    for (uint32_t tag = 0; tag < modules.size(); ++tag) {
        CPackModule* module = modules[tag].get();
        // In screen saver mode, unless the setup dialog is shown, the walk stops at the setup
        // module named here, so neither it nor any later module adds sources.
        if (screenSaver && EqualsNoCase(module->Name(), "LarkspireScreenSaverSetup")) break;
        CBank* sources = module->FindBank(kBankSources);
        if (sources == nullptr) continue;
        for (int32_t i = 0; i < sources->ElementCount(); ++i) {
            CElement* element = sources->ElementAt(i);
            // Each element is loaded only while its bytes are copied into a string and is unloaded
            // right after; the first source of the whole program gets flags 10, all others 2, and
            // the tag is the module's index.
            if (element == nullptr || !sources->LoadElement(i, 0)) continue;
            auto* binary = static_cast<CBinaryElement*>(element);
            std::string text(reinterpret_cast<const char*>(binary->Data()), binary->Size());
            m_compiler->AddModule(element->Path(), std::move(text), first ? 10 : 2, tag);
            first = false;
            sources->UnloadElement(i);
        }
    }
}

// Compile errors come from the compiler's own report, while lowering errors arrive as a thrown
// CIError; in both cases the failing source line is attached.
bool CInterpretor::CompileOnly(CIError& error, bool lower) {
    CollectModules();
    if (!m_compiler->Compile()) {
        error = m_compiler->Error();
        AddSourceLine(error);
        return false;
    }
    if (!lower) return true;
    try {
        m_program = LowerProgram(*m_compiler, *this);
    } catch (const CIError& e) {
        error = e;
        AddSourceLine(error);
        return false;
    }
    return true;
}

// Line numbers count from zero; a negative line, an unknown module or a line past the end gives an
// empty string.
std::string CInterpretor::ModuleLine(const std::string& moduleName, int line) const {
    if (line < 0) return {};
    for (const ScriptModule& module : m_compiler->Modules()) {
        if (module.name != moduleName) continue;
        // Lines end at CR, LF, CR LF or LF CR, as the compiler counts them.
        const std::string& text = module.text;
        size_t at = 0;
        for (int n = 0; n < line && at < text.size(); ++n) {
            while (at < text.size() && text[at] != '\r' && text[at] != '\n') ++at;
            if (at < text.size()) {
                const char c = text[at++];
                if (at < text.size() && (text[at] == '\r' || text[at] == '\n') && text[at] != c) ++at;
            }
        }
        size_t end = at;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n' && text[end] != '\0') ++end;
        return text.substr(at, end - at);
    }
    return {};
}

void CInterpretor::AddSourceLine(CIError& error) const {
    error.sourceLine = ModuleLine(error.moduleName, error.ShownLine());
}

void CInterpretor::NoteUnwoundCall(FunctionInfo* function, uint32_t position, int32_t depth, bool handler) {
    // Notes left by an error that something took have a depth at or below this one.
    if (m_unwoundCount > 0 && m_unwoundDepth <= depth) m_unwoundCount = 0;
    // Only the first kUnwoundKept calls are stored, but all are counted, so ErrorAt can report how
    // many were left out.
    if (m_unwoundCount < kUnwoundKept) m_unwound[m_unwoundCount] = UnwoundCall{function, position, depth, handler};
    ++m_unwoundCount;
    m_unwoundDepth = depth;
}

CIError CInterpretor::ErrorAt(int code, int argument, uint32_t position) const {
    // An end request is returned bare, with no source line and no call trace.
    if (code == kErrEnd) return CIError{code, argument, {}, 0, -1};
    CIError error = m_compiler->MakeError(code, argument, position);
    AddSourceLine(error);
    const uint32_t kept = std::min(m_unwoundCount, kUnwoundKept);
    for (uint32_t i = 0; i < kept; ++i) {
        const UnwoundCall& u = m_unwound[i];
        CallSite site;
        site.function = u.function != nullptr ? u.function->name : std::string("?");
        site.handler = u.handler;
        if (u.position != kNoPosition) {
            CIError at = m_compiler->MakeError(code, 0, u.position);
            site.moduleName = at.moduleName;
            site.line = at.line;
            // The compiler's column is converted to a character column within the source line and
            // made zero-based.
            site.column = CharacterColumn(ModuleLine(at.moduleName, at.line), at.column) - 1;
        }
        error.calls.push_back(std::move(site));
    }
    error.callsLeft = static_cast<int>(m_unwoundCount - kept);
    return error;
}

bool CInterpretor::Run(ProgramResult& result, bool) {
    // A restart goes round the loop, collecting and compiling again from the modules; a compile
    // failure sets m_running to 3 and gives no result from the run.
    for (;;) {
        result = ProgramResult{};
        CIError error;
        if (!CompileOnly(error)) {
            m_running = 3;
            result.hasError = true;
            result.error = error;
            return false;
        }
        bool ok = Execute(result);
        if (ok && result.error.code == kErrRestart && !result.hasError) {
            // Restart: the program is compiled and run again from the pack.
            continue;
        }
        return ok;
    }
}

namespace {

// The lowest address this thread's stack may reach, with room for the runtime's own calls.
char* StackLimit() {
    pthread_attr_t attr;
    char* here = static_cast<char*>(__builtin_frame_address(0));
    // The fallback is 4 MiB below the current frame when the thread's stack bounds cannot be read.
    char* limit = here - (4 << 20);  // a safe guess when the bounds cannot be asked
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* low = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &low, &size) == 0 && low != nullptr) {
            // The limit is the low end of the stack plus a quarter of its size, capped at 512 KiB.
            // Example: an 8 MiB stack has a 2 MiB quarter, which the cap reduces to 512 KiB.
            limit = static_cast<char*>(low) + std::min<size_t>(size / 4, 512 * 1024);
        }
        pthread_attr_destroy(&attr);
    }
    return limit;
}

}  // namespace

bool CInterpretor::Execute(ProgramResult& result) {
    Program& program = *m_program;
    // Globals: one variable per symbol; every function becomes a global holding it (a later
    // definition of the same name replaces an earlier one).
    m_globalStorage.clear();
    // m_globalSlots points into m_globalStorage, so the storage must not be resized while the
    // program runs.
    m_globalStorage.resize(program.symbolCount);
    m_globals = m_globalStorage.data();
    m_globalCount = program.symbolCount;
    m_globalSlots.resize(program.symbolCount);
    for (uint32_t i = 0; i < program.symbolCount; ++i) m_globalSlots[i] = &m_globals[i];
    m_globalLogEntries.assign(program.symbolCount + 1, nullptr);
    m_globalLog = VariableLog{m_globalLogEntries.data(), 0};
    for (auto& f : program.functions) {
        // Globals are indexed by the name's dense number, so two functions with the same name
        // share one slot and the later one in the list wins.
        Variable& v = m_globals[f->nameId];
        v.value.SetFunction(f.get());
        v.exists = true;
        v.depth = 0;
    }

    m_slots = m_globalSlots.data();
    m_log = &m_globalLog;
    m_objectScope = nullptr;
    m_depth = 0;
    m_argLevel = 0;
    m_statementCounter = 0;
    m_pendingError = -1;
    m_eventsEnabled = true;
    m_inHandler = 0;
    m_createdObjects = 0;
    m_statementsRun = 0;
    m_collectThreshold = 1000;
    m_currentModuleTag = 0;
    // The limit is measured on the calling thread, so the program must run on the thread that
    // called Execute.
    m_stackLimit = StackLimit();
    m_unwoundCount = 0;
    const uint32_t now = m_platform != nullptr && m_platform->clock ? m_platform->clock->CoarseNowMs() : 0;
    // Unsigned subtraction makes now minus m_lastTick equal the interval exactly, so the first
    // TickTimers call finds timers due even if the clock has just wrapped.
    m_lastTick = now - m_timerInterval;  // every timer starts as due
    m_lastRefresh = now;
    m_lastPump = now;
    m_autoRefresh = true;
    // m_running stays 1 until the body ends; Unload does nothing while it is nonzero.
    m_running = 1;
    UpdateAttention();
    if (m_support != nullptr) m_support->StartRun(*this);

    bool ok = true;
    try {
        RunSequence(*this, program.main->body.data(), program.main->body.size());
        result.error = CIError{};  // the main body ended (a Return in a top-level block)
    } catch (const ScriptRaise& raised) {
        // End and restart are normal endings, not errors; Run recompiles only when a restart comes
        // back without an error.
        if (raised.code == kErrEnd || raised.code == kErrRestart) {
            result.error = CIError{raised.code, raised.argument, {}, 0, -1};
        } else {
            result.hasError = true;
            result.error = ErrorAt(raised.code, raised.argument, m_position);
            ok = false;
        }
    } catch (const std::bad_alloc&) {
        result.hasError = true;
        result.error = ErrorAt(kErrNoMemory, 0, m_position);
        ok = false;
    }
    // m_running is cleared before onRunEnd, and the screen is refreshed on an error before EndRun;
    // after that, events and temporaries go first, then globals are released, and only then are
    // objects destroyed.
    m_running = 0;
    if (onRunEnd) onRunEnd(*this);
    if (result.hasError && m_support != nullptr) RunRefresh();  // the screen shows the state at the error
    if (m_support != nullptr) m_support->EndRun(*this);
    m_events.clear();
    m_tempTexts.clear();
    ReleaseGlobals();
    DestroyAllObjects();
    m_arrays.Clear();
    return ok;
}

void CInterpretor::ReleaseGlobals() {
    for (auto& frame : m_argFrames)
        for (CValue& v : frame) v.Release();
    m_returnValue.Release();
    for (Variable& v : m_globalStorage) {
        v.value.Release();
        v.exists = false;
    }
}

void CInterpretor::DestroyAllObjects() {
    // While this flag is set, DeleteObject does nothing, so objects destroyed here cannot start
    // further deletions through it.
    m_shuttingDown = true;
    // The 61 lists cover class codes 0 to 60, since ListObject puts every higher code in list 60;
    // the inner loop ends only because Destroy removes the object from the head of its list.
    for (uint32_t code = 0; code < 61; ++code) {
        while (CIBaseClassImpl* object = m_objectLists[code]) object->Destroy(0);
    }
    for (auto& s : m_staticObjects) s = nullptr;
    m_currentWindow = nullptr;
    m_shuttingDown = false;
    std::fill(std::begin(m_objectCounters), std::end(m_objectCounters), 0);
}

void CInterpretor::Unload() {
    // Unloading is refused while a program runs; it then clears the same state as the end of
    // Execute and also drops the program and the reader.
    if (m_running != 0) return;
    m_shuttingDown = true;
    m_events.clear();
    m_tempTexts.clear();
    ReleaseGlobals();
    DestroyAllObjects();
    m_arrays.Clear();
    m_program.reset();
    m_reader.reset();
    m_loaded = false;
    m_shuttingDown = false;
}

// ---- errors ----

void CInterpretor::RaiseError(int code, int argument) { Raise(code, argument); }

// ---- the statement loop's work ----

void CInterpretor::UpdateAttention() {
    // This must be recomputed after every change to the event queue, m_eventsEnabled, m_inHandler,
    // the pending error or the temporary texts, or the statement loop may skip or repeat work.
    m_attention = (!m_events.empty() && m_eventsEnabled && m_inHandler == 0) || m_pendingError >= 0 ||
                  !m_tempTexts.empty();
}

void CInterpretor::AfterStatement() {
    // At most one event is delivered per statement, and none while a handler is already running.
    if (!m_events.empty() && m_eventsEnabled && m_inHandler == 0) DeliverEvent();
    if (!m_tempTexts.empty()) m_tempTexts.clear();
    // m_statementCounter is counted down outside this file; every kStatementInterval statements
    // the total is updated, and the statement limit and the host's stop request are checked.
    if (m_statementCounter <= 0) {
        m_statementCounter = kStatementInterval;
        m_statementsRun += kStatementInterval;
        if (statementLimit != 0 && m_statementsRun >= statementLimit) m_pendingError = 0;
        if (m_eventsEnabled) Periodic();
        if (m_context != nullptr && m_context->stopRequest != 0) m_pendingError = 0;
    }
    UpdateAttention();
    if (m_pendingError >= 0) {
        int code = m_pendingError;
        // The pending code is cleared before Raise throws, so it is raised only once.
        m_pendingError = -1;
        UpdateAttention();
        Raise(code);
    }
}

void CInterpretor::TickTimers(uint32_t now) {
    // Unsigned differences keep the interval test right across a wrap of the millisecond clock.
    if (m_timed.empty() || now - m_lastTick < m_timerInterval) return;
    m_lastTick = now;
    // A timer may add or remove timers while it ticks: walk a copy.
    std::vector<ITimed*> timed = m_timed;
    for (ITimed* t : timed) {
        // Timers removed during the walk are skipped by this check, and timers added during it
        // wait for the next tick.
        if (std::find(m_timed.begin(), m_timed.end(), t) != m_timed.end()) t->Tick(now);
    }
}

void CInterpretor::AddRefresh(IRefresh* object, bool atHead) {
    if (atHead) {
        m_refreshList.insert(m_refreshList.begin(), object);
        // Example: with [A, B, C] and m_refreshNext at 2 (C is next), adding X at the head gives
        // [X, A, B, C] and m_refreshNext 3, so C still runs next.
        ++m_refreshNext;  // a refresh running now keeps its place
    } else {
        m_refreshList.push_back(object);
    }
}

void CInterpretor::RemoveRefresh(IRefresh* object) {
    auto it = std::find(m_refreshList.begin(), m_refreshList.end(), object);
    if (it == m_refreshList.end()) return;
    const size_t at = static_cast<size_t>(it - m_refreshList.begin());
    m_refreshList.erase(it);
    // Removing an entry before the next one shifts the rest down by one, so the index follows it;
    // removing a later entry needs no change.
    if (at < m_refreshNext) --m_refreshNext;  // a refresh running now keeps its place
}

void CInterpretor::RunRefresh() {
    // The request is cleared before the refreshes run, so a refresh that asks for another one
    // during the walk keeps that request for the next round.
    m_refreshRequested = false;
    // A refresh may add or remove objects of the list: walk it by the index of the next entry.
    m_refreshNext = 0;
    while (m_refreshNext < m_refreshList.size()) {
        IRefresh* r = m_refreshList[m_refreshNext++];
        if (r->WantsRefresh()) r->Refresh();
    }
}

void CInterpretor::Periodic() {
    if (m_platform == nullptr || !m_platform->clock) return;
    const uint32_t now = m_platform->clock->CoarseNowMs();
    // Nothing is due before the next pump unless timers or a redraw wait.
    if (now - m_lastPump <= 50 && m_timed.empty() && !m_refreshRequested && m_createdObjects <= m_collectThreshold)
        return;
    TickTimers(now);
    if (m_createdObjects > m_collectThreshold) Collect();
    // Redraws are limited to one per m_refreshInterval and never happen while automatic refresh is
    // off.
    if (m_refreshRequested && m_autoRefresh && now - m_lastRefresh >= m_refreshInterval) {
        m_lastRefresh = now;
        RunRefresh();
    }
    if (now - m_lastPump > 50) {
        m_lastPump = now;
        Pump();
    }
}

void CInterpretor::Pump() {
    IEventPump* pump = m_platform != nullptr ? m_platform->eventPump.get() : nullptr;
    if (pump != nullptr) {
        // Below speed 100 with no input waiting, the thread waits (5000 - 50 × speed) / 100 ms: 50
        // ms at speed 0, 20 ms at speed 60. At speed 100 or more it never waits and dispatches
        // every pending message.
        if (m_speed < 100 && !pump->HasPending()) {
            pump->WaitForInput((5000 - 50 * m_speed) / 100);
        } else {
            while (pump->HasPending()) {
                pump->DispatchOne();
                AfterDispatch();
            }
        }
    }
    for (IService* s : m_services) s->Turn();
}

void CInterpretor::AfterDispatch() {
    // Hooks run after each dispatched message; a hook removed by an earlier one in the same round
    // is skipped.
    if (m_dispatchHooks.empty()) return;
    // A hook may remove hooks (a window that goes): walk a copy.
    const std::vector<IService*> hooks = m_dispatchHooks;
    for (IService* h : hooks) {
        if (std::find(m_dispatchHooks.begin(), m_dispatchHooks.end(), h) != m_dispatchHooks.end()) h->Turn();
    }
}

void CInterpretor::RemoveDispatchHook(IService* hook) {
    m_dispatchHooks.erase(std::remove(m_dispatchHooks.begin(), m_dispatchHooks.end(), hook), m_dispatchHooks.end());
}

void CInterpretor::RunPendingEvents() {
    while (!m_events.empty() && m_inHandler == 0 && m_running == 1) DeliverEvent();
}

// This returns true only when dispatch reports a quit message, and false when the time is over or
// there is no clock. Pending errors and the host's stop request are raised from inside the wait.
bool CInterpretor::Wait(uint32_t ms) {
    IClock* clock = m_platform != nullptr ? m_platform->clock.get() : nullptr;
    IEventPump* pump = m_platform != nullptr ? m_platform->eventPump.get() : nullptr;
    if (clock == nullptr) return false;
    const uint32_t start = clock->CoarseNowMs();
    for (;;) {
        bool busy = false;
        if (pump != nullptr && pump->HasPending()) {
            if (!pump->DispatchOne()) return true;  // a quit message
            AfterDispatch();
            busy = true;
        }
        for (IService* s : m_services) s->Turn();
        if (m_pendingError >= 0) {
            int code = m_pendingError;
            m_pendingError = -1;
            UpdateAttention();
            Raise(code);
        }
        if (m_context != nullptr && m_context->stopRequest != 0) Raise(kErrEnd);
        const uint32_t now = clock->CoarseNowMs();
        TickTimers(now);
        if (m_refreshRequested && m_autoRefresh && now - m_lastRefresh >= m_refreshInterval) {
            m_lastRefresh = now;
            RunRefresh();
        }
        // Events are delivered here whenever no handler is running, without checking
        // m_eventsEnabled, unlike AfterStatement.
        if (!m_events.empty() && m_inHandler == 0) {
            DeliverEvent();
            busy = true;
        }
        m_tempTexts.clear();
        const uint32_t elapsed = clock->CoarseNowMs() - start;
        if (elapsed >= ms) return false;
        if (!busy) {
            // Idle until input arrives, the next timer tick is due or the time is over.
            uint32_t sleep = std::min<uint32_t>(ms - elapsed, 10);
            if (!m_timed.empty()) {
                uint32_t sinceTick = clock->CoarseNowMs() - m_lastTick;
                // Example: with a 20 ms interval, 15 ms since the last tick gives at most 5 ms of
                // sleep, and 25 ms (already due) gives 1 ms.
                sleep = std::min(sleep, sinceTick >= m_timerInterval ? 1u : m_timerInterval - sinceTick);
            }
            if (pump != nullptr) {
                pump->WaitForInput(std::max<uint32_t>(sleep, 1));
            } else {
                clock->SleepMs(std::max<uint32_t>(sleep, 1));
            }
        }
    }
}

void CInterpretor::AddTimedObject(ITimed* object) {
    // A timed object is listed once, however often it is added.
    if (std::find(m_timed.begin(), m_timed.end(), object) == m_timed.end()) m_timed.push_back(object);
}

void CInterpretor::RemoveTimedObject(ITimed* object) {
    m_timed.erase(std::remove(m_timed.begin(), m_timed.end(), object), m_timed.end());
}

// ---- events ----

void CInterpretor::PostEvent(FunctionInfo* handler, const void* objectKey, const CValue* const* args, int count) {
    // A null handler posts nothing; past kEventLimit queued events, Raise throws. The argument
    // count is clamped to 0..8 and null arguments leave their slot at its default.
    if (handler == nullptr) return;
    if (m_events.size() >= kEventLimit) Raise(kErrTooManyEvents);
    std::unique_ptr<EventRecord> event(new (std::nothrow) EventRecord);
    if (!event) Raise(kErrNoMemory);
    event->handler = handler;
    event->objectKey = objectKey;
    event->count = static_cast<uint32_t>(std::clamp(count, 0, 8));
    for (uint32_t i = 0; i < event->count; ++i) {
        if (args[i] != nullptr) event->args[i].CopyFrom(*args[i]);
    }
    m_events.push_back(std::move(event));
    UpdateAttention();
}

void CInterpretor::PostEventCoalesced(FunctionInfo* handler, const void* objectKey, const CValue* const* args,
                                      int count) {
    if (handler == nullptr) return;
    // Only the first queued event with the same handler and object key is updated; its slots
    // beyond the new count are released, so no values from the earlier post remain.
    for (auto& event : m_events) {
        if (event->handler != handler || event->objectKey != objectKey) continue;
        event->count = static_cast<uint32_t>(std::clamp(count, 0, 8));
        for (uint32_t i = 0; i < 8; ++i) {
            if (i < event->count && args[i] != nullptr) {
                event->args[i].CopyFrom(*args[i]);
            } else {
                event->args[i].Release();
            }
        }
        return;
    }
    PostEvent(handler, objectKey, args, count);
}

void CInterpretor::DeliverEvent() {
    // The queue must not be empty; the event is removed before its handler runs, so the handler
    // can post new events safely.
    std::unique_ptr<EventRecord> event = std::move(m_events.front());
    m_events.pop_front();
    ++m_inHandler;
    UpdateAttention();
    CallHandler(event->handler, event->args, event->count);
    --m_inHandler;
    UpdateAttention();
}

FunctionInfo* CInterpretor::TakeHandlerAssignment() {
    // Each pending assignment can be taken once; a second take raises as if no function were
    // given.
    if (m_pendingAssignment == nullptr || m_pendingAssignment->taken) Raise(kErrNotAFunction);
    m_pendingAssignment->taken = true;
    CValue value;
    m_pendingAssignment->value->Eval(*this, value);
    // The value may have deleted the object whose member is running: that member must not go on.
    if (const CValue* holder = m_pendingAssignment->holder; holder != nullptr && holder->Object() == nullptr)
        Raise(kErrBadValue);
    switch (value.Type()) {
        case VALUE_FUNCTION: return value.Function();
        case VALUE_INTEGER:
        case VALUE_FLOAT:
        case VALUE_STRING:
            // A value of 0 removes the handler (a text counts by its leading number, so a
            // function's name in quotes removes it too).
            if (value.GetInt() == 0) return nullptr;
            Raise(kErrNotAFunction);
        default:
            if (value.IsTarget()) Raise(kErrBadValue);
            Raise(kErrNotAFunction);
    }
}

void* CInterpretor::Extension(const std::string& name) const {
    // A linear search by exact name returns the first match.
    for (const auto& e : m_extensions) {
        if (e.first == name) return e.second.get();
    }
    return nullptr;
}

// ---- arguments ----

int32_t CInterpretor::ArgIntSlow(int i) const {
    // A missing argument gives the type's default value instead of an error, unlike ArgObject and
    // ArgObjectOfClass, which raise.
    if (i >= ArgCount()) return kDefaultInt;
    return Arg(i).GetInt();
}

double CInterpretor::ArgDoubleSlow(int i) const {
    if (i >= ArgCount()) return kDefaultDouble;
    return Arg(i).GetDouble();
}

float CInterpretor::ArgFloat(int i) const {
    if (i >= ArgCount()) return kDefaultFloat;
    return Arg(i).GetSingle();
}

const char* CInterpretor::ArgText(int i) {
    if (i >= ArgCount()) return kDefaultText;
    const CValue& v = Arg(i);
    if (v.Type() == VALUE_STRING) return v.StringData();
    // Values that are not strings are formatted into a 48-byte temporary buffer, which lives until
    // AfterStatement or Wait clears the temporaries.
    char* buffer = TemporaryText(48);
    return v.GetText(buffer);
}

CIBaseClassImpl* CInterpretor::ArgObject(int i) const {
    if (i >= ArgCount()) Raise(kErrArgumentMissing);
    return Arg(i).GetObject();
}

CIBaseClassImpl* CInterpretor::ArgObjectOfClass(int i, uint32_t classCode) const {
    if (i >= ArgCount()) Raise(kErrWrongClass);
    const CValue& v = Arg(i);
    if (!v.IsObjectOfClass(classCode)) Raise(kErrWrongClass);
    return v.Object();
}

char* CInterpretor::TemporaryText(size_t size) {
    // At most 256 temporaries can exist at once; the next request raises kErrNoMemory.
    if (m_tempTexts.size() >= 256) Raise(kErrNoMemory);
    m_tempTexts.push_back(std::unique_ptr<char[]>(new (std::nothrow) char[size]));
    if (!m_tempTexts.back()) Raise(kErrNoMemory);
    UpdateAttention();
    return m_tempTexts.back().get();
}

// ---- frames of script calls ----

void CInterpretor::SelectFrameBlock(size_t block) {
    m_frameBlock = block;
    // An index past the allocated blocks selects no block, with capacity 0.
    if (block < m_frameBlocks.size()) {
        m_frameBase = m_frameBlocks[block].get();
        m_frameCapacity = m_frameBlockSizes[block];
    } else {
        m_frameBase = nullptr;
        m_frameCapacity = 0;
    }
}

char* CInterpretor::FrameAllocSlow(size_t bytes) {
    constexpr size_t kBlock = 256 * 1024;
    // The next block when it is large enough, else a new one after it.
    size_t next = m_frameBase == nullptr ? m_frameBlock : m_frameBlock + 1;
    // A following block that is too small is dropped together with every block after it, and one
    // block is allocated in their place.
    if (next < m_frameBlocks.size() && m_frameBlockSizes[next] < bytes) {
        m_frameBlocks.resize(next);
        m_frameBlockSizes.resize(next);
    }
    if (next >= m_frameBlocks.size()) {
        // A new block holds at least 256 KiB, or the whole request when it is larger: a 300 KiB
        // frame gets a 300 KiB block.
        const size_t size = std::max(kBlock, bytes);
        std::unique_ptr<char[]> memory(new (std::nothrow) char[size]);
        if (!memory) Raise(kErrNoMemory);
        m_frameBlocks.push_back(std::move(memory));
        m_frameBlockSizes.push_back(size);
    }
    SelectFrameBlock(next);
    // The request takes the start of the newly selected block.
    m_frameUsed = bytes;
    return m_frameBase;
}

// ---- objects ----

void CInterpretor::ListObject(CIBaseClassImpl* object) {
    // Class codes above 60 share list 60; each object goes to the head of a doubly linked list,
    // and m_listed records whether it is in one.
    const uint32_t code = std::min<uint32_t>(object->ClassCode(), 60);
    object->m_prevInClass = nullptr;
    object->m_nextInClass = m_objectLists[code];
    if (m_objectLists[code] != nullptr) m_objectLists[code]->m_prevInClass = object;
    m_objectLists[code] = object;
    object->m_listed = true;
}

void CInterpretor::UnlistObject(CIBaseClassImpl* object) {
    // An object that is not in a list is ignored, so unlisting twice does no harm.
    if (!object->m_listed) return;
    const uint32_t code = std::min<uint32_t>(object->ClassCode(), 60);
    if (object->m_prevInClass != nullptr) {
        object->m_prevInClass->m_nextInClass = object->m_nextInClass;
    } else {
        m_objectLists[code] = object->m_nextInClass;
    }
    if (object->m_nextInClass != nullptr) object->m_nextInClass->m_prevInClass = object->m_prevInClass;
    object->m_prevInClass = object->m_nextInClass = nullptr;
    object->m_listed = false;
}

int CInterpretor::ScreenDepth() {
    // The depth is probed once, when it is first asked for, and cached; without a platform it is
    // 32.
    if (m_screenDepth == 0) {
        if (m_platform != nullptr) m_platform->NeedWindows();
        m_screenDepth = m_platform != nullptr ? ProbeScreenDepth(m_platform->screen.get()) : 32;
    }
    return m_screenDepth;
}

void CInterpretor::DeleteObject(CIBaseClassImpl* object) {
    // Nothing is deleted during shutdown, for a null object, or for the interpreter itself; the
    // current window is cleared before the object goes.
    if (m_shuttingDown || object == nullptr || object == this) return;
    if (m_currentWindow == object) m_currentWindow = nullptr;
    if (m_support != nullptr) {
        m_support->DeleteObject(*this, object);
    } else {
        object->Destroy(0);
    }
}

void CInterpretor::Collect() {
    // The counter restarts so that Periodic does not collect again until m_collectThreshold more
    // objects have been created.
    m_createdObjects = 0;
    // Leftover temporaries above what is in use must not keep objects alive.
    for (int level = m_argLevel + 1; level < 17; ++level)
        for (CValue& v : m_argFrames[level]) v.Release();
    if (m_support != nullptr) {
        m_support->Collect(*this);
        return;
    }
    // Script objects nobody refers to any more.
    for (CIBaseClassImpl* o = m_objectLists[0]; o != nullptr;) {
        CIBaseClassImpl* next = o->m_nextInClass;
        if (!o->IsKeptAlive()) o->Destroy(0);
        o = next;
    }
}

void CInterpretor::NewBuiltin(uint32_t code, CValue& out) {
    // These class codes cannot be created with New and raise kErrSingleton; code 0 and codes of 60
    // or more raise a syntax error.
    if (code == 2 || code == 3 || code == 4 || code == 39 || code == 56 || code == 57 || code == 59)
        Raise(kErrSingleton);
    if (code == 0 || code >= 60) Raise(kErrSyntax);
    ClassDescriptor* d = Descriptor(code);
    if (d == nullptr || d->create == nullptr) Raise(kErrSyntax);
    CIBaseClassImpl* object = d->create(*this, *d);
    if (object == nullptr) Raise(kErrNoMemory);
    CValue holder;
    holder.SetObject(object);
    const int level = m_argLevel;
    const int32_t depth = m_depth;
    bool swallowed = false;
    // The holder keeps the object referenced while Construct runs; on an error, the argument level
    // and depth are restored before the error is offered to a handler.
    try {
        object->Construct();
    } catch (const ScriptRaise& raised) {
        m_argLevel = level;
        m_depth = depth;
        // When no handler takes the error, the object is destroyed and the same exception is
        // rethrown.
        if (!OfferError(raised)) {
            holder.Release();
            object->Destroy(0);
            throw;
        }
        ForgetUnwoundCalls();
        swallowed = true;
    }
    // An object that died during Construct raises kErrNotAlive, unless a handler took an error
    // from Construct.
    if (!object->Alive() && !swallowed) {
        holder.Release();
        object->Destroy(0);
        Raise(kErrNotAlive);
    }
    CValue value;
    // Some classes give a plain value instead of themselves; the object is then destroyed and only
    // the value is returned.
    if (object->NewYieldsValue(value)) {
        holder.Release();
        object->Destroy(0);
        out = std::move(value);
        return;
    }
    // A class that is not allowed for this kind of program is destroyed and reported as an unknown
    // member.
    if ((object->AllowedProgramKinds() & m_programKind) == 0) {
        holder.Release();
        object->Destroy(0);
        Raise(kErrUnknownMember);
    }
    // This path is only reached after a handled Construct error left the object dead: it is
    // deleted and New yields 0.
    if (!object->Alive()) {
        holder.Release();
        DeleteObject(object);
        out.SetInt(0);
        return;
    }
    out = std::move(holder);
    // Only objects handed out count toward the collection threshold.
    ++m_createdObjects;
}

void CInterpretor::SetDescriptor(uint32_t code, std::unique_ptr<ClassDescriptor> descriptor) {
    // The table grows to fit the code, and m_textClassKnown is reset so that it is worked out
    // again on next use.
    if (m_descriptors.size() <= code) m_descriptors.resize(code + 1);
    descriptor->interpreter = this;
    m_descriptors[code] = std::move(descriptor);
    m_textClassKnown = false;
}

// ---- the global scope as a script object ----

Variable* CInterpretor::FindMember(uint32_t symbol) {
    // Symbols out of range, or globals that do not exist yet, are not found.
    if (symbol >= m_globalCount) return nullptr;
    Variable* v = &m_globals[symbol];
    return v->exists ? v : nullptr;
}

Variable* CInterpretor::MakeMember(uint32_t symbol, int32_t depth) {
    Variable* v = &m_globals[symbol];
    // The depth is recorded only when the variable is first created; an existing variable keeps
    // its depth.
    if (!v->exists) {
        v->exists = true;
        v->depth = depth;
    }
    return v;
}

Variable* CInterpretor::FindGlobal(std::string_view name) {
    // The name is resolved through the compiler's symbol table, so this works only for names the
    // last compile knows.
    int64_t dense = m_compiler->Symbols().Find(name);
    if (dense < 0 || static_cast<uint32_t>(dense) >= m_globalCount) return nullptr;
    Variable* v = &m_globals[dense];
    return v->exists ? v : nullptr;
}

const std::string& CInterpretor::SymbolName(uint32_t dense) const { return m_compiler->Symbols().Spelling(dense); }

void CInterpretor::SetModuleContext(uint32_t tag) {
    m_currentModuleTag = tag;
    // The tag is always stored; the reader switches modules only when the tag names one of the
    // pack's modules.
    if (m_reader && tag < m_reader->Modules().size()) m_reader->SetCurrentModule(m_reader->Modules()[tag].get());
}

}  // namespace kestrel
