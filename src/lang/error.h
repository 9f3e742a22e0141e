// Script errors. A running script stops by raising an error number; it travels as a C++
// exception to the end of the run, where the interpreter turns it into a `CIError` with the
// source position and the message box text.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrel {

// Error numbers raised by the language itself (classes add their own).
enum ScriptErrorCode : int {
    kErrEnd = 0,              // normal end of the program
    kErrRestart = 1,          // restart of the program
    kErrMissingParen = 2,     // ")" missing
    kErrUnclosedBlock = 3,    // the stream ends inside a block or function body
    kErrMissingBrace = 4,     // "{" missing after a function header
    kErrCaseRunsOff = 5,      // the compiled stream ends while skipping a Case
    kErrMissingSemicolon = 6, // ";" missing
    kErrUnknownMember = 11,
    kErrStringInArithmetic = 12,
    kErrTooMany = 13,         // arguments, parameters, indices or argument levels
    kErrArrayShape = 14,
    kErrNoMemory = 15,
    kErrSyntax = 16,
    kErrNotANumber = 18,      // an object or function where a number or text is needed
    kErrArgumentMissing = 19,
    kErrBlockKind = 20,
    kErrBreakOutside = 25,
    kErrContinueOutside = 26,
    kErrBlockStackEmpty = 27,
    kErrNewWhat = 30,
    kErrNoCurrentWindow = 31,
    kErrNullObject = 32,
    kErrNotAlive = 38,
    kErrNotAFunction = 40,
    kErrBadValue = 41,        // an unset value or an assignment target in an ordinary operation
    kErrNoSuchFunction = 42,
    kErrReturnOutside = 43,
    kErrArrayAsNumber = 44,
    kErrIndex = 45,
    kErrNotAnArray = 46,
    kErrWrongClass = 47,
    kErrTooManyEvents = 61,
    kErrSingleton = 65,
    kErrIndexCount = 66,
    kErrDivideByZero = 111,
    kErrCalledNonFunction = 128,
    kErrSilent = 129,         // ends the run without a message box
    kErrArrayOperand = 130,
    kErrDeleteInterpreter = 133,
    kErrRecursion = 134,      // script calls nested deeper than the machine stack allows
};

// Thrown by every raise; the run catches it and adds the source position.
struct ScriptRaise {
    int code;
    int argument;
};

[[noreturn]] void Raise(int code, int argument = 0);

// One script call that a run-time error left, for developer tools: the function, and where it
// was called from (for an event handler: where the program was when the event came).
struct CallSite {
    std::string function;
    bool handler = false;    // run by an event, not called by the script
    std::string moduleName;  // of the call
    int line = -1;           // counted from 0; -1 when unknown
    int column = 0;          // in characters of the line, from 0
};

// The record of the error that ended a compile or a run.
struct CIError {
    int code = 0;
    int argument = 0;
    std::string moduleName;  // an element path such as Main://Sources/Game, or empty
    int column = 0;
    int line = -1;           // counted from 0; -1 when unknown
    // Where a syntax error was found (the token that could not go on), for developer tools;
    // the line above is the one the message box names.
    int hintLine = -1;
    int hintColumn = 0;
    // For developer tools: the program bytes of the line shown (the hint's line when there is
    // one), and the script calls a run-time error left, innermost first; callsLeft counts the
    // calls further out that were not kept.
    std::string sourceLine{};
    // A syntax error inside brackets: what the compiler expected there ("expected ')' to close
    // the condition of If") and where the brackets were opened (line from 0, column in bytes;
    // `openedBy` says whether the position is the bracket's or the start of the call it ends).
    std::string expected{};
    int openedLine = -1;
    int openedColumn = 0;
    bool openedByBracket = true;
    std::vector<CallSite> calls{};
    int callsLeft = 0;

    // The line and column (from 0, column in bytes) that developer tools point at: where the
    // compiler could not go on when it knows that, else the line of the message box.
    int ShownLine() const { return hintLine >= 0 ? hintLine : line; }
    int ShownColumn() const { return hintLine >= 0 ? hintColumn : column; }

    // "Error #%d" (or the system's message when bit 31 is set), then " at line %i." with the
    // line counted from 1, or "." without a line. At most 255 characters.
    std::string Message() const;
    // The message box caption made from the module name: "Main - Game". At most 149 characters.
    std::string Caption() const;
};

// What an error number means, in words, for developer tools ("division by zero"). Every number
// the runtime raises has its words; an operating-system error (bit 31) gives the system's
// message; an unknown number gives "error".
std::string ErrorDescription(int code);
// Whether ErrorDescription has words of its own for the number.
bool HasErrorDescription(int code);

// The words developer tools show for an error: its description, and for a syntax error the
// text the compiler could not go on at ("expected ')' before '{'").
std::string DiagnosticWords(const CIError& error);

// The column of a byte offset in a line of program text as a person counts it: characters of
// the program's code page, from 1.
int CharacterColumn(const std::string& line, int byteColumn);

// An error as a person at a terminal reads it, in UTF-8:
//   FILE:LINE:COL: error N: WORDS
//       LINE | the source line
//            |        ^
//   in function Fire, called from OnKeyDown at 40:7
// `file` names the error's source as the person knows it; `fileOf` does the same for the
// modules of the call chain (an empty result: the module's own name). `width` is the terminal's
// width in columns (0: no limit); a longer line is cut around the column. At most `maxCalls`
// calls are listed, then "... N more".
std::string FormatDiagnostic(const CIError& error, const std::string& file,
                             const std::function<std::string(const std::string&)>& fileOf = {}, int width = 0,
                             int maxCalls = 10);

// The caption for an element path: the pack module name, " - ", and the element's name up to
// its first period.
std::string ErrorCaption(const std::string& modulePath);

}  // namespace kestrel
