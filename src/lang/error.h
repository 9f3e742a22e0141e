// Script errors. A running script stops by raising an error number; it travels as a C++
// exception to the end of the run, where the interpreter turns it into a `CIError` with the
// source position and the message box text.
#pragma once
#include <cstdint>
#include <string>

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

    // "Error #%d" (or the system's message when bit 31 is set), then " at line %i." with the
    // line counted from 1, or "." without a line. At most 255 characters.
    std::string Message() const;
    // The message box caption made from the module name: "Main - Game". At most 149 characters.
    std::string Caption() const;
};

// A short English description of an error number, for developer tools.
const char* ErrorDescription(int code);

// The caption for an element path: the pack module name, " - ", and the element's name up to
// its first period.
std::string ErrorCaption(const std::string& modulePath);

}  // namespace kestrel
