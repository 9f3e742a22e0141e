#include "lang/error.h"

#include <cstdio>
#include <cstring>

#include "io/os_error.h"

namespace kestrel {

void Raise(int code, int argument) { throw ScriptRaise{code, argument}; }

std::string CIError::Message() const {
    std::string text;
    if (static_cast<uint32_t>(code) & 0x80000000u) {
        // An operating-system error number (the Windows numbering scripts know): its message,
        // without a final period.
        text = OsErrorMessage(static_cast<uint32_t>(code) & 0x7FFFFFFFu);
        if (!text.empty() && text.back() == '.') text.pop_back();
    } else {
        text = "Error #" + std::to_string(code);
    }
    char buffer[512];
    if (line >= 0) {
        std::snprintf(buffer, sizeof buffer, "%s at line %i.", text.c_str(), line + 1);
    } else {
        std::snprintf(buffer, sizeof buffer, "%s.", text.c_str());
    }
    std::string message = buffer;
    if (message.size() > 255) message.resize(255);
    return message;
}

const char* ErrorDescription(int code) {
    switch (code) {
        case kErrMissingParen: return "')' expected";
        case kErrUnclosedBlock: return "the text ends inside a block or function body";
        case kErrMissingBrace: return "'{' expected after the function header";
        case kErrCaseRunsOff: return "the program ends inside a Case";
        case kErrMissingSemicolon: return "';' expected";
        case kErrUnknownMember: return "unknown member";
        case kErrStringInArithmetic: return "a text where a number is needed";
        case kErrTooMany: return "too many parameters, arguments or indices";
        case kErrArrayShape: return "an array needs 1 to 10 indices";
        case kErrNoMemory: return "out of memory";
        case kErrSyntax: return "syntax error";
        case kErrNotANumber: return "an object or function where a number or text is needed";
        case kErrArgumentMissing: return "an object argument is missing";
        case kErrBreakOutside: return "Break outside a loop or Switch";
        case kErrContinueOutside: return "Continue outside a loop";
        case kErrNewWhat: return "New needs a class name or a function call";
        case kErrNoCurrentWindow: return "there is no current window";
        case kErrNullObject: return "the object does not exist";
        case kErrNotAFunction: return "a function is needed";
        case kErrBadValue: return "the value is not set";
        case kErrNoSuchFunction: return "no function of that name";
        case kErrReturnOutside: return "Return outside a function or block";
        case kErrArrayAsNumber: return "an array where a number or text is needed";
        case kErrIndex: return "array index out of range";
        case kErrNotAnArray: return "the value is not an array";
        case kErrWrongClass: return "an object of another class is needed";
        case kErrTooManyEvents: return "too many pending events";
        case kErrSingleton: return "this class cannot be made with New";
        case kErrIndexCount: return "wrong number of array indices";
        case kErrDivideByZero: return "division by zero";
        case kErrCalledNonFunction: return "the name does not hold a function";
        case kErrArrayOperand: return "an array operand";
        case kErrDeleteInterpreter: return "the program itself cannot be deleted";
        case kErrRecursion: return "nested too deeply";
        default: return "error";
    }
}

std::string CIError::Caption() const { return ErrorCaption(moduleName); }

std::string ErrorCaption(const std::string& path) {
    std::string caption;
    size_t colon = path.find(':');
    size_t slash = path.rfind('/');
    std::string modulePart = colon == std::string::npos ? std::string() : path.substr(0, colon);
    std::string namePart;
    if (slash != std::string::npos) {
        namePart = path.substr(slash + 1);
    } else if (colon == std::string::npos) {
        namePart = path;
    }
    size_t dot = namePart.find('.');
    if (dot != std::string::npos) namePart.resize(dot);
    if (colon == std::string::npos) {
        caption = namePart;
    } else if (slash == std::string::npos) {
        caption = modulePart;
    } else {
        caption = modulePart + " - " + namePart;
    }
    if (caption.size() > 149) caption.resize(149);
    return caption;
}

}  // namespace kestrel
