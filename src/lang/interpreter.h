// The interpreter (`CInterpretor`): loads the program pack, compiles the script modules, runs
// the main body, keeps the host's message queue, the timers and the event queue moving while
// the script runs, delivers queued events to handler functions, and turns every error into the
// `CIError` that ends the run. It is also the global scope: a script object whose members are
// the global variables. Everything here runs on the one GUI thread.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lang/compiler.h"
#include "lang/function.h"
#include "lang/object.h"
#include "lang/value.h"
#include "platform/launch_context.h"

namespace kestrel {

class CPackReader;
struct CLaunchContext;
struct Platform;
struct Program;     // the lowered program (nodes.h)
struct Expr;
struct CodeUnit;

// Objects ticked by the run loop (timers and the like).
class ITimed {
public:
    virtual ~ITimed() = default;
    virtual void Tick(uint32_t now) = 0;
};

// Services that get a turn at every pump (sound, network, input).
class IService {
public:
    virtual ~IService() = default;
    virtual void Turn() = 0;
};

// Objects that draw and are asked to redraw at the refresh.
class IRefresh {
public:
    virtual ~IRefresh() = default;
    // Whether the object asked for a redraw (and redraws automatically).
    virtual bool WantsRefresh() { return true; }
    virtual void Refresh() = 0;
};

// One pending event: a handler, the posting object (for coalescing) and up to 8 arguments.
struct EventRecord {
    FunctionInfo* handler = nullptr;
    const void* objectKey = nullptr;
    uint32_t count = 0;
    CValue args[8];
};

// A local scope's record of the variables created in it, in order, so that leaving a block
// removes the ones created at its depth.
struct VariableLog {
    Variable** entries = nullptr;
    uint32_t count = 0;
};

// What the built-in class framework adds to the interpreter: the singletons, the temporary text
// object of methods on literals, the error hook, the cascade of Delete and the collection.
class IClassSupport {
public:
    virtual ~IClassSupport() = default;
    // At the start of each run, after the globals are made: creates the singletons.
    virtual void StartRun(CInterpretor&) {}
    // At the end of each run, before the objects are destroyed.
    virtual void EndRun(CInterpretor&) {}
    virtual CIBaseClassImpl* MakeTemporaryString(CInterpretor&, StrBuf*) { return nullptr; }
    virtual void DestroyTemporaryString(CInterpretor&, CIBaseClassImpl* object) { object->Destroy(0); }
    // The class whose members run on text values without a temporary object (null: none).
    virtual ClassDescriptor* TextClass(CInterpretor&) { return nullptr; }
    // An error raised inside a built-in call or construction: true when the hook took it.
    virtual bool OfferError(CInterpretor&, const ScriptRaise&) { return false; }
    // Delete of a built-in object, with its dependents.
    virtual void DeleteObject(CInterpretor&, CIBaseClassImpl* object) { object->Destroy(0); }
    virtual void Collect(CInterpretor&) {}
};

// The program object of start-up: holds the error that ended a run.
struct ProgramResult {
    bool hasError = false;
    CIError error;
};

class CInterpretor : public CIBaseObjectVar {
public:
    CInterpretor(CLaunchContext* context, Platform* platform);
    ~CInterpretor() override;

    // ---- what start-up calls ----
    // Opens the pack (or takes an open reader), builds the lookup tables. False on failure.
    bool Load(std::unique_ptr<CPackReader> reader);
    // Compiles the modules and runs the main body. True when the program ended normally or
    // restarted; false when an error ended it (then result.error holds it).
    bool Run(ProgramResult& result, bool compileStartupText = true);
    void Unload();

    // Runs the given script modules instead of the pack's (for tools and tests).
    void AddModule(std::string name, std::string text, uint32_t flags, uint32_t tag);
    // Compiles only; false with the error on failure. With lower = false the executable tree is
    // not built (the compiler's checks are complete without it).
    bool CompileOnly(CIError& error, bool lower = true);
    // Called at the end of every run while the globals still exist (tools and tests look at them).
    std::function<void(CInterpretor&)> onRunEnd;
    // Ends a run normally after about this many statements (0: no limit); for tools and fuzzing.
    uint64_t statementLimit = 0;
    // A global variable by name, or null.
    Variable* FindGlobal(std::string_view name);

    // ---- offered to the classes ----
    [[noreturn]] void RaiseError(int code, int argument = 0);
    void PostEvent(FunctionInfo* handler, const void* objectKey, const CValue* const* args, int count);
    void PostEventCoalesced(FunctionInfo* handler, const void* objectKey, const CValue* const* args, int count);
    // Runs the application for ms milliseconds; true when a quit message arrived.
    bool Wait(uint32_t ms);
    void AddTimedObject(ITimed* object);
    void RemoveTimedObject(ITimed* object);
    void AddService(IService* service) { m_services.push_back(service); }
    // Objects that get a turn right after each message the pump dispatched: what the host's
    // callbacks may not do themselves (run handlers, destroy windows) happens there.
    void AddDispatchHook(IService* hook) { m_dispatchHooks.push_back(hook); }
    void RemoveDispatchHook(IService* hook);
    // Delivers every queued event now, unless a handler is running.
    void RunPendingEvents();
    // Per-interpreter state that classes keep (the timer table and the like), owned here.
    struct IExtension {
        virtual ~IExtension() = default;
    };
    void* Extension(const std::string& name) const;
    template <typename T>
    void SetExtension(const std::string& name, std::unique_ptr<T> extension) {
        m_extensions.emplace_back(name, std::unique_ptr<void, void (*)(void*)>(
                                             extension.release(), [](void* p) { delete static_cast<T*>(p); }));
    }
    void AddRefresh(IRefresh* object, bool atHead = false);
    void RemoveRefresh(IRefresh* object);
    // Some object asked for a redraw: the run loop refreshes at its next turn.
    void RequestRefresh() { m_refreshRequested = true; }
    bool RefreshRequested() const { return m_refreshRequested; }
    // Runs the refresh of every object that asked for one.
    void RunRefresh();
    // Runs the refresh of every object that asked for one.
    void EnableEvents(bool on) { m_eventsEnabled = on; UpdateAttention(); }
    bool EventsEnabled() const { return m_eventsEnabled; }
    size_t PendingEvents() const { return m_events.size(); }
    // Ends the run at the next check with this code (0: normal end).
    void SetPendingError(int code) { m_pendingError = code; UpdateAttention(); }

    // Argument frames of built-in calls.
    int ArgCount() const { return m_argCount[m_argLevel]; }
    const CValue& Arg(int i) const {
        if (static_cast<unsigned>(i) >= static_cast<unsigned>(ArgCount())) return m_defaultValue;
        return m_argFrames[m_argLevel][i];
    }
    bool ArgIsDefault(int i) const { return Arg(i).IsDefault(); }
    // Integers and floats are read inline; everything else takes the general conversion.
    int32_t ArgInt(int i) const {
        if (i < ArgCount()) {
            const CValue& v = m_argFrames[m_argLevel][i];
            if (v.IsInt()) [[likely]] return v.Int();
        }
        return ArgIntSlow(i);
    }
    double ArgDouble(int i) const {
        if (i < ArgCount()) {
            const CValue& v = m_argFrames[m_argLevel][i];
            if (v.IsFloat()) [[likely]] return v.Float();
            if (v.IsInt()) return v.Int();
        }
        return ArgDoubleSlow(i);
    }
    float ArgFloat(int i) const;
    const char* ArgText(int i);
    CIBaseClassImpl* ArgObject(int i) const;
    CIBaseClassImpl* ArgObjectOfClass(int i, uint32_t classCode) const;
    // The same with a class's own error number for a wrong or absent argument.
    CIBaseClassImpl* ArgObjectOfClassOr(int i, uint32_t classCode, int error) const {
        if (i >= ArgCount() || !Arg(i).IsObjectOfClass(classCode)) Raise(error);
        return Arg(i).Object();
    }
    // The value a member writes its result into.
    CValue& Result() { return *m_result; }
    uint32_t CurrentMember() const { return m_currentMember; }
    // A temporary text that lives until the end of the statement (error 15 past 256).
    char* TemporaryText(size_t size);

    // ---- state ----
    CPackReader* Reader() const { return m_reader.get(); }
    CLaunchContext* LaunchContext() const { return m_context; }
    Platform* Host() const { return m_platform; }
    CTokenInfos& Compiler() { return *m_compiler; }
    const std::string& CommandLine() const { return m_commandLine; }
    // The host directory the program comes from (its executable's, or its pack file's).
    const std::string& ApplicationDirectory() const { return m_applicationDirectory; }
    void SetApplicationDirectory(std::string directory) { m_applicationDirectory = std::move(directory); }
    void SetCommandLine(std::string text) { m_commandLine = std::move(text); }
    // Probed at the first question (which starts the window back end), unless set.
    int ScreenDepth();
    void SetScreenDepth(int depth) { m_screenDepth = depth; }
    CArrayTable& Arrays() { return m_arrays; }
    uint32_t NextIdentity() { return ++m_identityCounter; }
    bool ShuttingDown() const { return m_shuttingDown; }
    uint32_t Speed() const { return m_speed; }
    void SetSpeed(uint32_t speed) { m_speed = speed; }
    uint32_t ProgramKind() const { return m_programKind; }
    ClassDescriptor* Descriptor(uint32_t code) { return code < m_descriptors.size() ? m_descriptors[code].get() : nullptr; }
    void SetDescriptor(uint32_t code, std::unique_ptr<ClassDescriptor> descriptor);
    CIBaseClassImpl* StaticObject(uint32_t code) const { return code < 64 ? m_staticObjects[code] : nullptr; }
    void SetStaticObject(uint32_t code, CIBaseClassImpl* object) { m_staticObjects[code] = object; }
    CIBaseClassImpl* CurrentWindow() const { return m_currentWindow; }
    void SetCurrentWindow(CIBaseClassImpl* window) { m_currentWindow = window; }
    void SetClassNames(const IClassNames* names) { m_classNames = names; }
    // The objects of one class code (newest first).
    CIBaseClassImpl* FirstObject(uint32_t code) const { return code < 61 ? m_objectLists[code] : nullptr; }
    uint32_t NextObjectNumber(uint32_t code) { return ++m_objectCounters[code < 61 ? code : 60]; }
    void ListObject(CIBaseClassImpl* object);
    void UnlistObject(CIBaseClassImpl* object);


    // The global scope as a script object.
    Variable* FindMember(uint32_t symbol) override;
    Variable* MakeMember(uint32_t symbol, int32_t depth) override;

    // ---- the evaluator's state (used by the nodes in eval.cpp) ----
    Variable* m_globals = nullptr;          // by dense symbol id
    uint32_t m_globalCount = 0;
    Variable** m_slots = nullptr;           // the local scope, by the running code unit's slots
    VariableLog* m_log = nullptr;           // the local scope's log
    CIBaseObjectVar* m_objectScope = nullptr;  // the object scope when it is not the global scope
    int32_t m_depth = 0;                    // the block stack's depth
    int32_t m_statementCounter = 10;
    uint32_t m_attention = 0;               // nonzero: something to do after the statement
    uint32_t m_position = kNoPosition;      // position word of the record being executed
    uint32_t m_currentModuleTag = 0;
    int m_argLevel = 0;
    char* m_stackLimit = nullptr;           // script calls below this address raise error 134
    CValue m_returnValue;
    int m_inHandler = 0;

    void AfterStatement();        // the slow path of the statement loop
    void UpdateAttention();
    void SetModuleContext(uint32_t tag);
    // Argument frame used by built-in calls at the current level.
    CValue* ArgFrame(int level) { return m_argFrames[level]; }
    void SetArgCount(int level, int count) { m_argCount[level] = count; }
    void SetResultSlot(CValue* result) { m_result = result; }
    void SetCurrentMember(uint32_t member) { m_currentMember = member; }
    const std::string& SymbolName(uint32_t dense) const;
    Program* LoweredProgram() const { return m_program.get(); }
    // The pending assignment of an event member (obj.OnClick = f): evaluated on demand.
    struct PendingAssignment {
        Expr* value;
        bool taken;
        const CValue* holder = nullptr;  // the object whose member takes the value
    };
    PendingAssignment* m_pendingAssignment = nullptr;

    // The frame stack of script calls: frames are carved in LIFO order from large blocks.
    struct FrameMark {
        size_t block;
        size_t used;
    };
    FrameMark FrameTop() const { return FrameMark{m_frameBlock, m_frameUsed}; }
    char* FrameAlloc(size_t bytes) {
        bytes = (bytes + 15) & ~static_cast<size_t>(15);
        if (__builtin_expect(m_frameUsed + bytes <= m_frameCapacity, 1)) {
            char* p = m_frameBase + m_frameUsed;
            m_frameUsed += bytes;
            return p;
        }
        return FrameAllocSlow(bytes);
    }
    void FrameRelease(FrameMark mark) {
        if (mark.block != m_frameBlock) SelectFrameBlock(mark.block);
        m_frameUsed = mark.used;
    }
    char* FrameAllocSlow(size_t bytes);
    void SelectFrameBlock(size_t block);

    // New of a built-in class with the arguments already in the current frame.
    void NewBuiltin(uint32_t code, CValue& out);
    // The temporary text object a method on a string literal runs on (null: no String class).
    CIBaseClassImpl* MakeTemporaryString(StrBuf* text) {
        return m_support != nullptr ? m_support->MakeTemporaryString(*this, text) : nullptr;
    }
    void DestroyTemporaryString(CIBaseClassImpl* object) {
        if (m_support != nullptr) m_support->DestroyTemporaryString(*this, object);
    }
    // Asked on every text method: found once, again after the classes change.
    ClassDescriptor* TextClass() {
        if (!m_textClassKnown) {
            m_textClass = m_support != nullptr ? m_support->TextClass(*this) : nullptr;
            m_textClassKnown = true;
        }
        return m_textClass;
    }
    // Counts an object made by New toward the next collection.
    void CountCreatedObject() { ++m_createdObjects; }
    // Evaluates the right side of `obj.Event = value` and returns the function (null for 0).
    FunctionInfo* TakeHandlerAssignment();

    // Runs a handler function with arguments (event delivery and the error hook).
    void CallHandler(FunctionInfo* handler, const CValue* args, uint32_t count);
    // The script calls a run-time error leaves, noted while it unwinds them (innermost first), so
    // that developer tools can show the chain of calls; called on the error path only. depth is
    // the block depth inside the call: it falls from one note to the next of the same error.
    void NoteUnwoundCall(FunctionInfo* function, uint32_t position, int32_t depth, bool handler);
    // An error that was taken (by OnError) leaves no chain behind.
    void ForgetUnwoundCalls() { m_unwoundCount = 0; }
    // Deletes an object as the Delete statement does.
    void DeleteObject(CIBaseClassImpl* object);
    // The error hook of built-in calls (Program.OnError): true when it took the error.
    bool OfferError(const ScriptRaise& raised) { return m_support != nullptr && m_support->OfferError(*this, raised); }
    void SetClassSupport(IClassSupport* support) {
        m_support = support;
        m_textClassKnown = false;
    }
    IClassSupport* ClassSupport() const { return m_support; }
    // Runs a collection now (Program.Flush) and sets the threshold (Program.SetFlush).
    void Collect();
    void SetCollectThreshold(uint32_t n) { m_collectThreshold = n; }

private:
    int32_t ArgIntSlow(int i) const;
    double ArgDoubleSlow(int i) const;
    void DeliverEvent();
    void Periodic();
    void Pump();
    void AfterDispatch();
    void TickTimers(uint32_t now);
    void CollectModules();
    bool Execute(ProgramResult& result);
    CIError ErrorAt(int code, int argument, uint32_t position) const;
    // The text of a line of a compiled module, for developer tools.
    std::string ModuleLine(const std::string& moduleName, int line) const;
    void AddSourceLine(CIError& error) const;
    void ReleaseGlobals();
    void DestroyAllObjects();

    CLaunchContext* m_context;
    Platform* m_platform;
    std::unique_ptr<CPackReader> m_reader;
    std::unique_ptr<CTokenInfos> m_compiler;
    struct UnwoundCall {
        FunctionInfo* function;
        uint32_t position;  // of the call; for a handler, where the program was when it ran
        int32_t depth;
        bool handler;
    };
    static constexpr uint32_t kUnwoundKept = 16;
    UnwoundCall m_unwound[kUnwoundKept] = {};
    uint32_t m_unwoundCount = 0;  // all noted, kept or not
    int32_t m_unwoundDepth = 0;   // of the last note
    std::unique_ptr<Program> m_program;
    const IClassNames* m_classNames = nullptr;
    IClassSupport* m_support = nullptr;
    ClassDescriptor* m_textClass = nullptr;
    bool m_textClassKnown = false;
    NoClassNames m_noClassNames;
    std::vector<ScriptModule> m_extraModules;
    bool m_useExtraModules = false;
    bool m_loaded = false;
    int m_running = 0;
    bool m_shuttingDown = false;
    std::string m_commandLine;
    std::string m_applicationDirectory = "/";
    int m_screenDepth = 0;  // 0: not probed yet
    uint32_t m_speed = 100;
    uint32_t m_programKind = 1;
    uint32_t m_identityCounter = 0;

    CArrayTable m_arrays;
    std::vector<Variable> m_globalStorage;
    std::vector<Variable*> m_globalSlots;
    std::vector<Variable*> m_globalLogEntries;
    VariableLog m_globalLog;

    std::vector<std::unique_ptr<ClassDescriptor>> m_descriptors;
    CIBaseClassImpl* m_staticObjects[64] = {};
    CIBaseClassImpl* m_currentWindow = nullptr;
    CIBaseClassImpl* m_objectLists[61] = {};

    uint32_t m_objectCounters[61] = {};

    // Argument frames: 16 levels of 16 values (one more level for the error check).
    CValue m_argFrames[17][16];
    int m_argCount[17] = {};
    CValue m_defaultValue;
    CValue* m_result = nullptr;
    uint32_t m_currentMember = 0;
    std::vector<std::unique_ptr<char[]>> m_tempTexts;

    std::deque<std::unique_ptr<EventRecord>> m_events;
    bool m_eventsEnabled = true;
    int m_pendingError = -1;
    std::vector<ITimed*> m_timed;
    std::vector<IService*> m_services;
    std::vector<IService*> m_dispatchHooks;
    std::vector<std::pair<std::string, std::unique_ptr<void, void (*)(void*)>>> m_extensions;
    std::vector<IRefresh*> m_refreshList;
    size_t m_refreshNext = 0;  // while refreshing: the entry that comes next
    bool m_refreshRequested = false;
    bool m_autoRefresh = true;
    uint32_t m_lastTick = 0;
    uint32_t m_lastRefresh = 0;
    uint32_t m_lastPump = 0;
    uint32_t m_timerInterval = 50;
    uint32_t m_refreshInterval = 50;
    uint32_t m_createdObjects = 0;
    uint64_t m_statementsRun = 0;
    uint32_t m_collectThreshold = 1000;

    std::vector<std::unique_ptr<char[]>> m_frameBlocks;
    std::vector<size_t> m_frameBlockSizes;
    size_t m_frameBlock = 0;
    size_t m_frameUsed = 0;
    char* m_frameBase = nullptr;
    size_t m_frameCapacity = 0;

    friend struct Lowering;
};

inline constexpr int kStatementInterval = 64;
inline constexpr size_t kEventLimit = 10000;

}  // namespace kestrel
