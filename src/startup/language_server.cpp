/*
 * Runs a Language Server Protocol server over a pair of streams. It reads JSON-RPC messages framed
 * by Content-Length headers, dispatches them by method, and writes replies and diagnostics back in
 * the same framing. At construction it builds, for each registered class, a list of members merged
 * with text from a folder of description files, stored under folded names. Open documents are kept
 * per URI and recompiled on every change, which publishes at most one diagnostic. Completion,
 * hover, definition and symbols scan the stored lines with regexes for function headers,
 * assignments and `New` constructions.
 */
#include "startup/language_server.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <vector>

#include "classes/core/class_registry.h"
#include "classes/core/class_support.h"
#include "io/code_page.h"
#include "lang/interpreter.h"
#include "platform/launch_context.h"
#include "startup/class_libraries.h"
#include "startup/json.h"
#include "startup/member_descriptions.h"

namespace kestrel {

namespace {

// Completion item kinds from the Language Server Protocol, sent as each item's `kind`;
// kSymbolFunction is the protocol's symbol kind for a function in document symbols.
constexpr int kCompletionFunction = 3;
constexpr int kCompletionVariable = 6;
constexpr int kCompletionClass = 7;
constexpr int kCompletionProperty = 10;
constexpr int kCompletionKeyword = 14;
constexpr int kCompletionEvent = 23;
constexpr int kCompletionConstant = 21;
constexpr int kSymbolFunction = 12;

// Offered as keyword completions in exactly this spelling, after the classes and before the
// document's own names.
const char* const kKeywords[] = {"If", "Else", "For", "While", "Switch", "Case", "Default", "Break", "Continue",
                                 "Return", "Function", "Var", "New", "Delete", "This", "CurWindow", "TRUE",
                                 "FALSE", "ON", "OFF"};

// One member of a class as the editor sees it.
struct MemberInfo {
    std::string name;
    // Set when the member's table code is above the class definition's split; constants get no
    // parentheses in the fallback form and are kept out of method lists.
    bool constant = false;
    // Taken from the description entry's kind; stays false when no description is found.
    bool event = false;
    // Falls back to the bare name, or the name with "()" for a non-constant, when no description
    // supplies forms.
    std::string forms;  // one per line
    // Shown as completion documentation and in hovers; empty when no description is found.
    std::string text;
};

// Editor's view of one registered class, stored in m_classes under its folded name.
struct ClassInfoForEditor {
    std::string name;
    std::string summary;
    // The `new` entry's forms, a blank line, then its text; Hover shows only the part before the
    // first blank line.
    std::string construction;
    std::vector<MemberInfo> members;
};

// A `Function` header found by Functions: line and column are 0-based, column being the byte
// offset of the name; endLine and endColumn point just past the closing brace, or to the header
// line's end when no brace closes.
struct FunctionSite {
    std::string name;
    std::string header;  // "Function Name(a, b)"
    int line = 0, column = 0, endLine = 0, endColumn = 0;
};

struct Document {
    std::string text;  // UTF-8, as the editor has it
    // Rebuilt from text by SplitLines on every update, so both always describe the same content.
    std::vector<std::string> lines;
};

// Handles one message at a time inside Run; all state lives in the open documents and the class
// table built once at construction.
class Server {
public:
    // RegisterClassLibraries runs before LoadClasses, which reads the class registry; descriptions
    // is a folder path.
    Server(std::istream& in, std::ostream& out, const std::string& descriptions) : m_in(in), m_out(out) {
        RegisterClassLibraries();
        LoadClasses(descriptions);
    }

    // Loops until input ends or `exit` arrives. Returns 0 only for `exit` after `shutdown`; `exit`
    // without it, or end of input, gives 1.
    int Run() {
        std::string body;
        while (ReadMessage(body)) {
            bool ok = false;
            Json message = Json::Parse(body, ok);
            if (!ok) {
                // A body that fails to parse gets the JSON-RPC parse error -32700 with a null id,
                // since no id could be read.
                Reply(Json(), Error(-32700, "the message is not JSON"));
                continue;
            }
            const std::string method = message["method"].Str();
            // Notifications carry no id, so this reads as null; the last branch relies on that to
            // answer only unknown requests.
            const Json& id = message["id"];
            if (method == "exit") return m_shutdown ? 0 : 1;
            if (method == "initialize") {
                Reply(id, Initialize());
            } else if (method == "shutdown") {
                m_shutdown = true;
                Reply(id, Json());
            } else if (method == "textDocument/didOpen") {
                const Json& doc = message["params"]["textDocument"];
                Update(doc["uri"].Str(), doc["text"].Str());
            } else if (method == "textDocument/didChange") {
                const Json& changes = message["params"]["contentChanges"];
                // With full sync (textDocumentSync 1) each change holds the whole text, so only
                // the last one counts; an empty list leaves the document as it was.
                if (!changes.Items().empty()) {
                    Update(message["params"]["textDocument"]["uri"].Str(), changes.Items().back()["text"].Str());
                }
            } else if (method == "textDocument/didClose") {
                const std::string uri = message["params"]["textDocument"]["uri"].Str();
                m_documents.erase(uri);
                // An empty array clears the diagnostics the editor still shows for the closed
                // file.
                Publish(uri, Json::Array());
            } else if (method == "textDocument/completion") {
                Reply(id, Completion(message["params"]));
            } else if (method == "textDocument/hover") {
                Reply(id, Hover(message["params"]));
            } else if (method == "textDocument/definition") {
                Reply(id, Definition(message["params"]));
            } else if (method == "textDocument/documentSymbol") {
                Reply(id, Symbols(message["params"]));
            } else if (!id.IsNull()) {
                // -32601 is JSON-RPC's method-not-found; unknown notifications, having a null id,
                // get no answer.
                Reply(id, Json(), Error(-32601, "method not supported: " + method));
            }
        }
        // Input ended before an exit message.
        return 1;
    }

private:
    // ---- transport ----

    bool ReadMessage(std::string& body) {
        // Reads header lines up to a blank line, then exactly Content-Length bytes of body. Header
        // names match in any case and other headers are ignored. Returns false at end of input or
        // on a short body.
        size_t length = 0;
        bool haveLength = false;
        std::string line;
        while (std::getline(m_in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) {
                // Blank lines before any Content-Length are skipped, so stray separators between
                // messages do no harm.
                if (!haveLength) continue;
                body.assign(length, '\0');
                m_in.read(body.data(), static_cast<std::streamsize>(length));
                // For example `Content-Length: 17` followed by a blank line reads 17 bytes; if
                // fewer arrive, Run's loop ends.
                return static_cast<size_t>(m_in.gcount()) == length;
            }
            const std::string key = "content-length:";
            std::string lower = line;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
            if (lower.rfind(key, 0) == 0) {
                // strtoul skips the spaces after the colon; a header without digits gives length
                // 0.
                length = static_cast<size_t>(std::strtoul(line.c_str() + key.size(), nullptr, 10));
                haveLength = true;
            }
        }
        return false;
    }

    void Send(const Json& message) {
        const std::string text = message.Dump();
        // Framing mirrors ReadMessage: the byte length of the dumped text, a blank line, then the
        // body; the flush makes each message reach the editor at once.
        m_out << "Content-Length: " << text.size() << "\r\n\r\n" << text;
        m_out.flush();
    }

    static Json Error(int code, const std::string& text) {
        Json error = Json::Object();
        error.Set("code", code).Set("message", text);
        return error;
    }

    // Exactly one of result or error is sent, and a non-null error replaces the result. A null
    // result, as for shutdown or a hover with nothing to show, goes out as result null.
    void Reply(const Json& id, Json result, Json error = Json()) {
        Json message = Json::Object();
        message.Set("jsonrpc", "2.0").Set("id", id);
        if (error.IsNull()) message.Set("result", std::move(result));
        else message.Set("error", std::move(error));
        Send(message);
    }

    // Sent as a notification, so it has no id.
    void Publish(const std::string& uri, Json diagnostics) {
        Json params = Json::Object();
        params.Set("uri", uri).Set("diagnostics", std::move(diagnostics));
        Json message = Json::Object();
        message.Set("jsonrpc", "2.0").Set("method", "textDocument/publishDiagnostics").Set("params", std::move(params));
        Send(message);
    }

    Json Initialize() {
        Json trigger = Json::Array();
        trigger.Push(".");
        Json completion = Json::Object();
        completion.Set("triggerCharacters", std::move(trigger));
        Json capabilities = Json::Object();
        // textDocumentSync 1 asks for the full text on each change, matching how didChange is
        // handled; "." as trigger offers members right after an object name.
        capabilities.Set("textDocumentSync", 1)
            .Set("completionProvider", std::move(completion))
            .Set("hoverProvider", true)
            .Set("definitionProvider", true)
            .Set("documentSymbolProvider", true);
        Json info = Json::Object();
        info.Set("name", "kestrel").Set("version", KESTREL_VERSION);
        Json result = Json::Object();
        result.Set("capabilities", std::move(capabilities)).Set("serverInfo", std::move(info));
        return result;
    }

    // ---- the classes ----

    void LoadClasses(const std::string& folder) {
        // Indexes description files by folded name, then builds one entry per class code from 1 to
        // kClassCount that has a definition.
        std::vector<std::string> faults;
        std::map<std::string, DescriptionFile> files;
        for (DescriptionFile& file : ReadDescriptionFolder(folder, faults)) {
            // Files without a name are dropped; of two with the same folded name, emplace keeps
            // the first.
            if (!file.name.empty()) files.emplace(Fold(file.name), std::move(file));
        }
        for (uint32_t code = 1; code <= kClassCount; ++code) {
            const ClassInfo& entry = RegistryEntry(code);
            if (entry.definition == nullptr) continue;
            ClassInfoForEditor info;
            info.name = entry.name;
            auto own = files.find(Fold(info.name));
            const DescriptionFile* file = own == files.end() ? nullptr : &own->second;
            if (file != nullptr) {
                info.summary = file->summary;
                auto construction = file->members.find("new");
                // Summary and construction come only from the class's own file, never from the
                // files it uses.
                if (construction != file->members.end()) info.construction = Forms(construction->second) + "\n\n" + construction->second.text;
            }
            const ClassDefinition& definition = *entry.definition;
            // The table is read from index 1, so entry 0 never becomes a member.
            for (size_t i = 1; i < definition.tableSize; ++i) {
                MemberInfo member;
                member.name = definition.table[i].name;
                member.constant = definition.table[i].code > definition.split;
                if (file != nullptr) {
                    // seen starts empty for each member, so every lookup may walk the whole uses
                    // graph again.
                    std::set<std::string> seen;
                    if (const DescribedMember* d = Describe(files, *file, Fold(member.name), seen)) {
                        member.forms = Forms(*d);
                        member.text = d->text;
                        member.event = d->kind == EntryKind::kEvent;
                    }
                }
                // For example a member Close with no description shows as `Close()`, while a
                // constant keeps its bare name.
                if (member.forms.empty()) member.forms = member.name + (member.constant ? "" : "()");
                info.members.push_back(std::move(member));
            }
            m_classes.emplace(Fold(info.name), std::move(info));
        }
    }

    // Looks the folded key up in the file, then depth-first through the files it lists in `uses`,
    // in their order; the first match wins. Each file's own members are checked before the visit
    // is recorded, and a recorded file is not expanded again, so cycles in `uses` end. Used names
    // without a file are skipped.
    static const DescribedMember* Describe(const std::map<std::string, DescriptionFile>& files, const DescriptionFile& file,
                                           const std::string& key, std::set<std::string>& seen) {
        auto own = file.members.find(key);
        if (own != file.members.end()) return &own->second;
        if (!seen.insert(Fold(file.name)).second) return nullptr;
        for (const std::string& used : file.uses) {
            auto other = files.find(Fold(used));
            if (other == files.end()) continue;
            if (const DescribedMember* found = Describe(files, other->second, key, seen)) return found;
        }
        return nullptr;
    }

    // Joins the forms with newlines and no trailing newline; an empty list gives an empty string,
    // which LoadClasses takes as no forms.
    static std::string Forms(const DescribedMember& member) {
        std::string out;
        for (const std::string& form : member.forms) {
            if (!out.empty()) out += '\n';
            out += form;
        }
        return out;
    }

    const ClassInfoForEditor* FindClass(const std::string& name) const {
        // Uses the same Fold key LoadClasses stored under, so the lookup matches however the name
        // is spelled in the document.
        auto found = m_classes.find(Fold(name));
        return found == m_classes.end() ? nullptr : &found->second;
    }

    // ---- documents ----

    static std::vector<std::string> SplitLines(const std::string& text) {
        // Each \r\n, lone \r or lone \n counts as one break, so line numbers match the editor's.
        // There is always at least one line: empty text gives one empty line, and "a\r\nb\n" gives
        // "a", "b" and "".
        std::vector<std::string> lines;
        std::string line;
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c == '\r' || c == '\n') {
                lines.push_back(line);
                line.clear();
                if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            } else {
                line += c;
            }
        }
        lines.push_back(line);
        return lines;
    }

    void Update(const std::string& uri, const std::string& text) {
        // operator[] creates the entry on first open; a didChange for a URI never opened creates
        // one as well.
        Document& doc = m_documents[uri];
        doc.text = text;
        doc.lines = SplitLines(text);
        // Diagnostics are recomputed and published after every open and every change.
        Publish(uri, Diagnose(doc));
    }

    // UTF-16 units of the first `bytes` bytes of a line of program text.
    static int Utf16Column(const std::string& ansiLine, int bytes) {
        // Clamping keeps a negative column, or one past the line's end, inside the line.
        bytes = std::clamp(bytes, 0, static_cast<int>(ansiLine.size()));
        return static_cast<int>(AnsiToUtf16(std::string_view(ansiLine).substr(0, static_cast<size_t>(bytes))).size());
    }

    static Json Position(int line, int character) {
        Json p = Json::Object();
        p.Set("line", line).Set("character", character);
        return p;
    }

    static Json Range(int line, int start, int endLine, int end) {
        Json r = Json::Object();
        r.Set("start", Position(line, start)).Set("end", Position(endLine, end));
        return r;
    }

    // Compiles the whole text, converted to the program's code page, in a fresh interpreter with
    // the core classes attached. Success gives an empty array; otherwise one error diagnostic
    // covers the word at the error position.
    Json Diagnose(const Document& doc) {
        Json diagnostics = Json::Array();
        const std::string ansi = Utf8ToAnsi(doc.text);
        CLaunchContext context;
        CInterpretor interpreter(&context, nullptr);
        CCoreClassSupport classes;
        classes.Attach(interpreter, {}, true);
        interpreter.AddModule("document", ansi, kModuleMainBody | kModuleCopyText, 0);
        CIError error;
        // Only the single error filled in here becomes a diagnostic, so at most one is ever
        // published.
        if (interpreter.CompileOnly(error, false)) return diagnostics;
        // The line and column kestrel check shows, with the same words.
        int line = error.ShownLine();
        int column = error.ShownColumn();
        // Negative positions become 0, and a line past the end reads as empty, giving an empty
        // range at the clamped column.
        line = std::max(line, 0);
        column = std::max(column, 0);
        const std::vector<std::string> ansiLines = SplitLines(ansi);
        const std::string& text = line < static_cast<int>(ansiLines.size()) ? ansiLines[static_cast<size_t>(line)] : std::string();
        int end = column;
        while (end < static_cast<int>(text.size()) && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
        if (end == column && end < static_cast<int>(text.size())) ++end;
        Json d = Json::Object();
        d.Set("range", Range(line, Utf16Column(text, column), line, Utf16Column(text, end)))
            .Set("severity", 1)
            .Set("code", error.code)
            .Set("source", "kestrel")
            .Set("message", "error " + std::to_string(error.code) + ": " + AnsiToUtf8(DiagnosticWords(error)));
        diagnostics.Push(std::move(d));
        return diagnostics;
    }

    // Finds each line whose code, with comments and quoted text blanked, holds `Function Name` in
    // any letter case, and records the name's byte offset and the parameter list as written.
    std::vector<FunctionSite> Functions(const Document& doc) const {
        std::vector<FunctionSite> sites;
        static const std::regex header(R"(\b[Ff][Uu][Nn][Cc][Tt][Ii][Oo][Nn]\s+([A-Za-z_][A-Za-z0-9_]*)\s*(\([^)]*\))?)");
        for (size_t i = 0; i < doc.lines.size(); ++i) {
            const std::string code = CodeOf(doc.lines[i]);
            std::smatch match;
            if (!std::regex_search(code, match, header)) continue;
            FunctionSite site;
            site.name = match[1].str();
            // Without a parameter list on the same line the header shows `()`.
            site.header = "Function " + site.name + (match[2].matched ? match[2].str() : "()");
            site.line = static_cast<int>(i);
            site.column = static_cast<int>(match.position(1));
            // The body ends at the brace that closes the first one after the header.
            int depth = 0;
            bool opened = false;
            site.endLine = site.line;
            site.endColumn = static_cast<int>(doc.lines[i].size());
            for (size_t j = i; j < doc.lines.size(); ++j) {
                const std::string body = CodeOf(doc.lines[j]);
                for (size_t k = 0; k < body.size(); ++k) {
                    if (body[k] == '{') { ++depth; opened = true; }
                    if (body[k] == '}' && --depth == 0 && opened) {
                        site.endLine = static_cast<int>(j);
                        site.endColumn = static_cast<int>(k + 1);
                        // Setting j to the size ends the outer loop too once the inner one breaks.
                        j = doc.lines.size();
                        break;
                    }
                }
            }
            sites.push_back(site);
        }
        return sites;
    }

    // A line without its comment and with the texts in quotes blanked (positions stay).
    static std::string CodeOf(const std::string& line) {
        // Quoted text becomes spaces while the quotes stay, so byte offsets still hold for the
        // regexes and a `//` inside quotes is not taken as a comment. An unclosed quote blanks the
        // rest of the line; only `//` comments are removed.
        std::string out = line;
        char quote = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            if (quote != 0) {
                if (out[i] == quote) quote = 0;
                else out[i] = ' ';
            } else if (out[i] == '"' || out[i] == '\'') {
                quote = out[i];
            } else if (out[i] == '/' && i + 1 < out.size() && out[i + 1] == '/') {
                out.resize(i);
                break;
            }
        }
        return out;
    }

    std::set<std::string> Globals(const Document& doc) const {
        std::set<std::string> names;
        // Collects assignment targets: a name, optionally indexed like `a[i]`, then `=` not
        // followed by `=`, or `+=`, `-=` or `++`, placed at line start or after `;`, `{`, `(` or
        // whitespace. In `for (i = 0; i++)` both matches give i. Names are kept as written, so two
        // spellings of one name both appear.
        static const std::regex assignment(R"((?:^|[;{(\s])([A-Za-z_][A-Za-z0-9_]*)\s*(\[[^\]]*\])?\s*(=[^=]|\+=|-=|\+\+))");
        for (const std::string& line : doc.lines) {
            const std::string code = CodeOf(line);
            for (std::sregex_iterator it(code.begin(), code.end(), assignment), end; it != end; ++it) {
                names.insert((*it)[1].str());
            }
        }
        return names;
    }

    // The class of a variable assigned `New ClassName(...)` somewhere in the document.
    const ClassInfoForEditor* ClassOfVariable(const Document& doc, const std::string& variable) const {
        // A name that is itself a class, such as `Math`, stands for that class.
        if (const ClassInfoForEditor* info = FindClass(variable)) return info;
        // Otherwise the first line, from the top, with `variable = New Class` decides, in any
        // letter case; an unregistered class name there gives null without looking further.
        const std::regex made("\\b" + variable + R"(\s*=\s*[Nn][Ee][Ww]\s+([A-Za-z_][A-Za-z0-9_]*))", std::regex::icase);
        for (const std::string& line : doc.lines) {
            std::smatch match;
            const std::string code = CodeOf(line);
            if (std::regex_search(code, match, made)) return FindClass(match[1].str());
        }
        return nullptr;
    }

    const Document* DocumentOf(const Json& params) const {
        // Null for a URI that is not open, which callers answer with an empty result.
        auto found = m_documents.find(params["textDocument"]["uri"].Str());
        return found == m_documents.end() ? nullptr : &found->second;
    }

    // The word at or before a position, and the name before a `.` in front of it (if any).
    static void WordAt(const Document& doc, const Json& position, bool whole, std::string& word, std::string& owner) {
        // Works in UTF-16 because the protocol's character offsets count UTF-16 units. With whole
        // false the word ends at the cursor, for a name still being typed; with whole true it runs
        // to the name's end. With the cursor after `Cl` in `win.Close`, word is `Cl` or `Close`
        // and owner is `win`.
        word.clear();
        owner.clear();
        const int line = position["line"].Int();
        if (line < 0 || line >= static_cast<int>(doc.lines.size())) return;
        const std::u16string text = Utf8ToUtf16(doc.lines[static_cast<size_t>(line)]);
        // Only ASCII letters, digits and `_` count as name characters.
        auto isName = [&](size_t i) { return i < text.size() && (text[i] == '_' || (text[i] < 128 && std::isalnum(text[i]))); };
        size_t at = std::min<size_t>(static_cast<size_t>(std::max(0, position["character"].Int())), text.size());
        size_t start = at;
        while (start > 0 && isName(start - 1)) --start;
        size_t end = at;
        if (whole) while (isName(end)) ++end;
        word = Utf16ToUtf8(text.substr(start, end - start));
        size_t dot = start;
        while (dot > 0 && text[dot - 1] == ' ') --dot;
        if (dot > 0 && text[dot - 1] == '.') {
            size_t ownerEnd = dot - 1;
            while (ownerEnd > 0 && text[ownerEnd - 1] == ' ') --ownerEnd;
            size_t ownerStart = ownerEnd;
            while (ownerStart > 0 && isName(ownerStart - 1)) --ownerStart;
            owner = Utf16ToUtf8(text.substr(ownerStart, ownerEnd - ownerStart));
            // A quoted literal before the dot, as in `"abc".`, is taken as a value of class
            // String.
            if (owner.empty() && ownerEnd > 0 && (text[ownerEnd - 1] == '"' || text[ownerEnd - 1] == '\'')) owner = "String";
        }
    }

    // An empty detail or documentation is left out of the item instead of being sent as an empty
    // string.
    static Json Item(const std::string& label, int kind, const std::string& detail, const std::string& doc) {
        Json item = Json::Object();
        item.Set("label", label).Set("kind", kind);
        if (!detail.empty()) item.Set("detail", detail);
        if (!doc.empty()) item.Set("documentation", doc);
        return item;
    }

    // After `owner.` it lists members; otherwise classes, keywords, the document's functions,
    // assigned variables, and the Math and Program methods, in that order.
    Json Completion(const Json& params) {
        Json items = Json::Array();
        const Document* doc = DocumentOf(params);
        if (doc == nullptr) return items;
        std::string word, owner;
        WordAt(*doc, params["position"], false, word, owner);
        if (!owner.empty()) {
            auto add = [&](const MemberInfo& m, const std::string& detail) {
                const int kind = m.constant ? kCompletionConstant : m.event ? kCompletionEvent : kCompletionFunction;
                items.Push(Item(m.name, kind, detail, m.text));
            };
            if (const ClassInfoForEditor* info = ClassOfVariable(*doc, owner)) {
                for (const MemberInfo& m : info->members) add(m, m.forms);
                return items;
            }
            // A value of a class the document does not show (a parameter, an element): the
            // methods and events of every class, once per name.
            std::set<std::string> seen;
            for (const auto& [key, info] : m_classes) {
                for (const MemberInfo& m : info.members) {
                    // Constants are left out and each folded name appears once, taken from the
                    // first class in m_classes order; the detail puts that class's name before the
                    // forms.
                    if (!m.constant && seen.insert(Fold(m.name)).second) add(m, info.name + "." + m.forms);
                }
            }
            return items;
        }
        for (const auto& [key, info] : m_classes) items.Push(Item(info.name, kCompletionClass, "class", info.summary));
        for (const char* keyword : kKeywords) items.Push(Item(keyword, kCompletionKeyword, "", ""));
        std::set<std::string> functions;
        for (const FunctionSite& f : Functions(*doc)) {
            functions.insert(Fold(f.name));
            items.Push(Item(f.name, kCompletionFunction, f.header, ""));
        }
        for (const std::string& g : Globals(*doc)) {
            // A name that is both assigned and declared as a function is listed only as the
            // function.
            if (functions.count(Fold(g)) == 0) items.Push(Item(g, kCompletionVariable, "variable", ""));
        }
        // Methods that need no object (Math's, Program's, the current window's).
        for (const char* name : {"Math", "Program"}) {
            if (const ClassInfoForEditor* info = FindClass(name)) {
                for (const MemberInfo& m : info->members) {
                    // Offered with the property kind; constants and events are left out.
                    if (!m.constant && !m.event) items.Push(Item(m.name, kCompletionProperty, m.forms, m.text));
                }
            }
        }
        return items;
    }

    // The code goes in a fenced block tagged kestrel, followed by the text on a new line when
    // there is any.
    static Json Markdown(const std::string& code, const std::string& text) {
        Json contents = Json::Object();
        std::string value = "```kestrel\n" + code + "\n```";
        if (!text.empty()) value += "\n" + text;
        contents.Set("kind", "markdown").Set("value", value);
        Json hover = Json::Object();
        hover.Set("contents", std::move(contents));
        return hover;
    }

    Json Hover(const Json& params) {
        const Document* doc = DocumentOf(params);
        // Tries in order: a member of the owner's class; with no owner, a class name, then a
        // document function, then a Math or Program member; last, with an owner of unknown class,
        // that member from every class.
        if (doc == nullptr) return Json();
        std::string word, owner;
        WordAt(*doc, params["position"], true, word, owner);
        if (word.empty()) return Json();
        const ClassInfoForEditor* info = owner.empty() ? nullptr : ClassOfVariable(*doc, owner);
        if (info == nullptr && owner.empty()) {
            if (const ClassInfoForEditor* cls = FindClass(word)) {
                // Shows the class line plus the construction forms, cut at the blank line
                // LoadClasses put between forms and text.
                return Markdown("class " + cls->name + (cls->construction.empty() ? "" : "\n" + cls->construction.substr(0, cls->construction.find("\n\n"))),
                                cls->summary);
            }
            for (const FunctionSite& f : Functions(*doc)) {
                if (Fold(f.name) == Fold(word)) return Markdown(f.header, "");
            }
            // A method called without its object.
            for (const char* name : {"Math", "Program"}) {
                // Math is tried before Program, and the null check keeps the first hit.
                if (info == nullptr && FindMember(FindClass(name), word) != nullptr) info = FindClass(name);
            }
        }
        if (const MemberInfo* member = FindMember(info, word)) {
            // The text ends with the class name in parentheses, marked `event` or `constant` where
            // that applies, as in `(<class> event)`.
            return Markdown(member->forms, member->text + "\n\n(" + info->name + (member->event ? " event" : member->constant ? " constant" : "") + ")");
        }
        if (!owner.empty() && info == nullptr) {
            // The owner's class is unknown here: every class that has a member of that name.
            std::string forms, text;
            for (const auto& [key, cls] : m_classes) {
                const MemberInfo* member = FindMember(&cls, word);
                if (member == nullptr || member->constant) continue;
                // The forms come from the first class that has the member, while the texts of all
                // such classes are joined, each after its class name.
                if (forms.empty()) forms = member->forms;
                text += (text.empty() ? "" : "\n\n") + cls.name + ": " + member->text;
            }
            if (!forms.empty()) return Markdown(forms, text);
        }
        return Json();
    }

    // A linear scan comparing folded names; the first match in table order wins.
    static const MemberInfo* FindMember(const ClassInfoForEditor* info, const std::string& name) {
        if (info == nullptr) return nullptr;
        for (const MemberInfo& m : info->members) {
            if (Fold(m.name) == Fold(name)) return &m;
        }
        return nullptr;
    }

    // Jumps only to the document's functions and ignores the owner, so `x.Name` also leads to a
    // function Name. The range spans the name on its header line, its length counted in UTF-16
    // units.
    Json Definition(const Json& params) {
        const Document* doc = DocumentOf(params);
        if (doc == nullptr) return Json();
        std::string word, owner;
        WordAt(*doc, params["position"], true, word, owner);
        for (const FunctionSite& f : Functions(*doc)) {
            if (Fold(f.name) != Fold(word)) continue;
            Json location = Json::Object();
            const int length = static_cast<int>(Utf8ToUtf16(f.name).size());
            location.Set("uri", params["textDocument"]["uri"].Str()).Set("range", Range(f.line, f.column, f.line, f.column + length));
            return location;
        }
        return Json();
    }

    // range runs from the header line's start to just past the closing brace; selectionRange
    // covers only the name.
    Json Symbols(const Json& params) {
        Json symbols = Json::Array();
        const Document* doc = DocumentOf(params);
        if (doc == nullptr) return symbols;
        for (const FunctionSite& f : Functions(*doc)) {
            Json symbol = Json::Object();
            const int length = static_cast<int>(f.name.size());
            symbol.Set("name", f.name)
                .Set("detail", f.header)
                .Set("kind", kSymbolFunction)
                .Set("range", Range(f.line, 0, f.endLine, f.endColumn))
                .Set("selectionRange", Range(f.line, f.column, f.line, f.column + length));
            symbols.Push(std::move(symbol));
        }
        return symbols;
    }

    std::istream& m_in;
    std::ostream& m_out;
    bool m_shutdown = false;
    std::map<std::string, ClassInfoForEditor> m_classes;
    std::map<std::string, Document> m_documents;
};

}  // namespace

int RunLanguageServer(std::istream& in, std::ostream& out, const std::string& descriptions) {
    // Returns Run's exit code: 0 after shutdown then exit, otherwise 1.
    Server server(in, out, descriptions);
    return server.Run();
}

std::string FindMemberDescriptions() {
    namespace fs = std::filesystem;
    // Chooses in order: a non-empty KESTREL_MEMBERS_DIR, then share/kestrel/members next to the
    // executable's folder, then a build-time folder if one is defined, else an empty string.
    if (const char* dir = std::getenv("KESTREL_MEMBERS_DIR"); dir != nullptr && *dir != 0) return dir;
    std::error_code error;
    // /proc/self/exe is a Linux path; where it cannot be read, error is set and this step is
    // skipped.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        // An executable at /usr/bin/kestrel gives /usr/share/kestrel/members; it is used only if
        // it is a directory.
        const fs::path installed = self.parent_path().parent_path() / "share" / "kestrel" / "members";
        if (fs::is_directory(installed, error)) return installed.string();
    }
#ifdef KESTREL_SOURCE_CLASSES
    return KESTREL_SOURCE_CLASSES;
#else
    return {};
#endif
}

}  // namespace kestrel
