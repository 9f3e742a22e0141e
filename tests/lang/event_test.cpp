// The run loop's event queue and the evaluator's calls into built-in objects, seen through a
// small test class.
#include <gtest/gtest.h>

#include <cstring>

#include "lang/class_names.h"
#include "support/script_runner.h"

namespace kestrel {
namespace {

// Registers a built-in class Probe under code 33 and runs scripts against it to check when queued
// events reach their handlers, how coalescing, the queue limit and handler errors behave, and how
// the evaluator resolves members, handlers, constants and arguments of a built-in. RunWithProbe
// installs a ClassDescriptor built from kProbeTable and kProbeConstants before each script runs,
// and ProbeNames lets the script find the class by name. Probe::Invoke dispatches on the member
// code: OnPing stores the handler, and every later Post hands it, with the object itself and one
// argument, to the interpreter's event queue. Each test then checks the exit code, the error line
// or the globals the runner returns.
constexpr uint16_t kProbeCode = 33;

// Member codes; each one used by a script must match the code its name carries in kProbeTable.
// kSplit has no table entry and reaches the descriptor only as its split field.
enum ProbeMember : uint32_t {
    kPost = 1,
    kPostTwoCoalesced = 2,
    kOnPing = 3,
    kFlood = 4,
    kBurn = 5,
    kEcho = 6,
    kSplit = 7,
    kProbeConstant = 8,
};

// The first entry names the class with its class code; the rest map member names to the codes
// Invoke switches on. PROBE_CONSTANT is flagged kMemberConstant and read as Probe.PROBE_CONSTANT.
constexpr MemberEntry kProbeTable[] = {
    {kProbeCode, "Probe", 0, 0},
    {kPost, "Post", 0, 0},
    {kPostTwoCoalesced, "PostTwoCoalesced", 0, 0},
    {kOnPing, "OnPing", 0, 0},
    {kFlood, "Flood", 0, 0},
    {kBurn, "Burn", 0, 0},
    {kEcho, "Echo", 0, 0},
    {kProbeConstant, "PROBE_CONSTANT", 0, kMemberConstant},
};

class Probe final : public CIBaseClassImpl {
public:
    Probe(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    // Runs one member call. Arguments and the result go through the interpreter, and a code with
    // no case does nothing.
    void Invoke(uint32_t member) override {
        CInterpretor& x = *m_interpreter;
        switch (member) {
            // Per the BuiltinCalls cases, assigning 0 or a text of value 0 leaves no handler, so a
            // later Post runs nothing, while assigning "5" ends the run with error 40.
            case kOnPing: m_handler = x.TakeHandlerAssignment(); break;
            case kPost: Post(x, x.Arg(0), false); break;
            case kPostTwoCoalesced:
                // Two coalesced posts from one call. CoalescedEventsKeepTheNewerArguments sees a
                // single event, carrying the second argument.
                Post(x, x.Arg(0), true);
                Post(x, x.Arg(1), true);
                break;
            case kFlood: {
                CValue n(0);
                // 10001 posts from one statement, one more than the queue holds, so the run stops
                // with error 61 on the calling line.
                for (int i = 0; i < 10001; ++i) Post(x, n, false);
                break;
            }
            case kBurn:
                // The cases show that 256 passes fit and 257 end with error 15, and that the texts
                // are released after each statement, so Burn(200) twice in separate statements
                // succeeds.
                for (int i = 0; i < x.ArgInt(0); ++i) x.TemporaryText(48);
                break;
            case kEcho: {
                // Echo(a, b): "a|b" from the text conversions, defaults included.
                std::string text = std::string(x.ArgText(0)) + "|" + x.ArgText(1) + "|" + std::to_string(x.ArgCount());
                // Echo(1.5, "a") yields "1.5|a|2"; with no arguments, each missing one reads as
                // "Default string" and the count is 0.
                x.Result().SetString(std::string_view(text));
                break;
            }
            default: break;
        }
    }

private:
    // Queues one event for m_handler with two arguments, the object itself and the given value,
    // which a handler receives as (o, n).
    void Post(CInterpretor& x, const CValue& argument, bool coalesced) {
        CValue self;
        self.SetObject(this);
        const CValue* args[2] = {&self, &argument};
        if (coalesced) {
            x.PostEventCoalesced(m_handler, this, args, 2);
        } else {
            x.PostEvent(m_handler, this, args, 2);
        }
    }
    // Null until an OnPing assignment sets it.
    FunctionInfo* m_handler = nullptr;
};

// 0x1234 is 4660, the text the constant case expects.
void ProbeConstant(CInterpretor&, CValue& out) { out.SetInt(0x1234); }
constexpr ConstantFn kProbeConstants[] = {ProbeConstant};

class ProbeNames final : public IClassNames {
public:
    // Only the exact spelling Probe resolves to the class; every other name gets 0.
    uint16_t FindClass(std::string_view name) const override { return name == "Probe" ? kProbeCode : 0; }
    // Every name gets 0 here.
    uint16_t FindDefaultObjectMethod(std::string_view) const override { return 0; }
};

test::ScriptOutcome RunWithProbe(const std::string& script, const std::vector<std::string>& names) {
    // Static, so the pointer stored in options stays valid for every run.
    static ProbeNames probeNames;
    test::ScriptOptions options;
    options.classNames = &probeNames;
    // Runs with the interpreter before the script: builds the Probe descriptor and moves its
    // ownership into the interpreter.
    options.setup = [](CInterpretor& x) {
        auto d = std::make_unique<ClassDescriptor>();
        d->code = kProbeCode;
        d->name = "Probe";
        d->table = kProbeTable;
        d->tableSize = std::size(kProbeTable);
        d->split = kSplit;
        d->constants = kProbeConstants;
        // Matches the single entry of kProbeConstants.
        d->constantCount = 1;
        d->create = [](CInterpretor& in, ClassDescriptor& desc) -> CIBaseClassImpl* { return new Probe(in, desc); };
        d->BuildHash();
        x.SetDescriptor(kProbeCode, std::move(d));
    };
    return test::RunScript(script, names, options);
}

// Trace: the third statement queues 1 and 2. After it, H(1) logs 1 and queues 3. H(2) follows a =
// 1 and H(3) follows b = 2, so log is 123 when seen copies it.
TEST(Events, HandlersRunBetweenStatementsInOrder) {
    auto outcome = RunWithProbe(
        "log = \"\";\n"
        "Function H(o, n) { log += n; If (n == 1) o.Post(3); }\n"
        "p = New Probe(); p.OnPing = H;\n"
        "same = p.Post(1) == p.Post(2);\n"  // both queued by one statement
        "a = 1; b = 2;\n"  // one event is delivered after each statement
        "seen = log;\n",
        {"log", "seen"});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    // The event posted by a handler comes after the ones already queued.
    EXPECT_EQ(outcome.globals["seen"], "'123'");
}

// The loop's text store would leave a[7] as "t", but j reaches 7 later and overwrites it, so all
// 1001 elements hold 3 and sum is 1001 * 3 = 3003; seen = 0 shows delivery came when j was 0.
TEST(Events, AnEventReachesAFillLoopAfterItsFirstStatement) {
    // The handler's second event comes after the first statement of the loop and puts a text
    // into the array being filled; the fill goes on through the general path.
    auto outcome = RunWithProbe(
        "Function H(o, n) { If (n == 1) o.Post(2); Else { seen = j; a[7] = \"t\"; } }\n"
        "p = New Probe(); p.OnPing = H; seen = -1; a[1000] = 0;\n"
        "p.Post(1);\n"
        "For (j = 0; j <= 1000; j++) a[j] = 3;\n"
        "sum = 0; For (j = 0; j <= 1000; j++) sum += a[j];\n",
        {"seen", "sum"});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals["seen"], "0");
    EXPECT_EQ(outcome.globals["sum"], "3003");
}

// The coalesced pair yields one event with n = 2; the plain posts of 7 and 8 come after it, giving
// 278.
TEST(Events, CoalescedEventsKeepTheNewerArguments) {
    auto outcome = RunWithProbe(
        "log = \"\"; Function H(o, n) { log += n; }\n"
        "p = New Probe(); p.OnPing = H;\n"
        "p.PostTwoCoalesced(1, 2); same = p.Post(7) == p.Post(8); a = 1; b = 2;\n",
        {"log"});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals["log"], "'278'");
}

TEST(Events, TheQueueHoldsAtMost10000Events) {
    auto outcome = RunWithProbe("Function H(o, n) { }\np = New Probe(); p.OnPing = H;\np.Flood();\n", {});
    EXPECT_EQ(outcome.code, 61);
    EXPECT_EQ(outcome.line, 3);
}

TEST(Events, AnErrorInAHandlerEndsTheRunAtTheHandlersLine) {
    auto outcome = RunWithProbe("Function H(o, n)\n{\n  x = n / 0;\n}\np = New Probe(); p.OnPing = H; p.Post(1);\ny = 2;\n", {});
    EXPECT_EQ(outcome.code, 111);
    EXPECT_EQ(outcome.line, 3);
}

// The chain of a handler's error goes through the event to where the program was when it came.
TEST(Events, AnErrorInAHandlerShowsTheEventInItsCallChain) {
    auto outcome = RunWithProbe(
        "Function Fire(n) { x = n / 0; }\n"
        "Function H(o, n) { Fire(n); }\n"
        "Function Loop() { p.Post(1); y = 1; }\n"
        "p = New Probe(); p.OnPing = H;\n"
        "Loop();\n",
        {});
    ASSERT_EQ(outcome.code, 111);
    // The expected positions are line:column pairs: 1:29 inside Fire, 2:20 where H calls Fire, 5:1
    // where the main body calls Loop. The column inside Loop is left open.
    const std::string text = FormatDiagnostic(outcome.error, "game.kst");
    EXPECT_NE(text.find("game.kst:1:29: error 111: division by zero\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  in function Fire, called from H at 2:20\n"
                        "  in handler H, run by an event while Loop ran at 3:"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n  in function Loop, called from the main body at 5:1\n"), std::string::npos) << text;
}

// Member names match in any letter case. For Echo, an omitted argument reads as "Default string",
// and the count covers written positions, so Echo(, 3) counts 2. Fifteen arguments are accepted
// and Echo still reads the first two; sixteen end with error 13. An unknown constant or method
// gives 11, and after Delete, x = p yields 0.
TEST(BuiltinCalls, MembersHandlersConstantsAndArguments) {
    struct Case {
        const char* script;
        int code;
        // The text expected for x, compared only when code is 0.
        std::string x;
    } cases[] = {
        {"Function H() { } p = New Probe(); p.onping = H; p.POST(1); x = 1;", 0, "1"},
        {"p = New Probe(); p.OnPing = 0; p.Post(1); x = 2;", 0, "2"},  // no handler: nothing runs
        {"Function H() { x = 9; } x = 5; p = New Probe(); p.OnPing = \"H\"; p.Post(1); y = 1;", 0, "5"},  // a text of value 0
        {"p = New Probe(); p.OnPing = \"5\";", 40, ""},
        {"p = New Probe(); x = p.OnPing;", 40, ""},
        {"x = Probe.PROBE_CONSTANT;", 0, "4660"},
        {"x = Probe.NOTHING;", 11, ""},
        {"p = New Probe(); x = p.Nothing();", 11, ""},
        {"p = New Probe(); x = p.Echo(1.5, \"a\");", 0, "'1.5|a|2'"},
        {"p = New Probe(); x = p.Echo();", 0, "'Default string|Default string|0'"},
        {"p = New Probe(); x = p.Echo(, 3);", 0, "'Default string|3|2'"},
        {"p = New Probe(); p.Burn(256); x = 3;", 0, "3"},
        {"p = New Probe(); p.Burn(257);", 15, ""},
        {"p = New Probe(); p.Burn(200); p.Burn(200); x = 4;", 0, "4"},  // freed after every statement
        {"p = New Probe(); Delete p; x = p;", 0, "0"},
        {"p = New Probe(); x = p.Echo(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15);", 0, "'1|2|15'"},
        {"p = New Probe(); x = p.Echo(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16);", 13, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        auto outcome = RunWithProbe(c.script, {"x"});
        EXPECT_EQ(outcome.code, c.code) << outcome.message;
        if (c.code == 0) {
            EXPECT_EQ(outcome.globals["x"], c.x);
        }
    }
}

}  // namespace
}  // namespace kestrel
