// kestrel-reference: writes the class reference (docs/reference/) from the member tables that the
// classes declare and the descriptions beside them (`.members` files, startup/member_descriptions.h).
//
//     kestrel-reference CLASSES_DIR OUT_DIR           write the reference
//     kestrel-reference --check CLASSES_DIR OUT_DIR   fail when a member has no description or
//                                                     the files in OUT_DIR are not what would be written
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "classes/core/class_registry.h"
#include "lang/interpreter.h"
#include "platform/headless/headless.h"
#include "platform/launch_context.h"
#include "startup/class_libraries.h"
#include "startup/member_descriptions.h"

namespace fs = std::filesystem;
using namespace kestrel;
using namespace kestrel;

namespace {

// Members whose group number equals this are the ones the page describes as callable without an
// object, acting on the current window; any other non-zero group marks a member callable without
// the class name.
constexpr uint32_t kCurWindowCode = 0x50;

// The classes of which the run makes one object, named by the class name; New is refused.
bool IsSingleton(uint32_t code) {
    // The code is compared with each of the seven listed class codes. A listed code makes the page
    // say there is one object named by the class, and no construction description is asked for.
    for (uint32_t single : {kClassMath, kClassKeyboard, kClassDisk, kClassProgram, kClassSystem, kClassDisplay, kClassEditor}) {
        if (code == single) return true;
    }
    return false;
}

// Every description file is kept under its folded name, which matches the folded keys main builds
// for class names and for `uses` entries. main rejects a second file with the same key rather than
// replacing the first.
struct Files {
    std::map<std::string, DescriptionFile> byName;  // folded class or group name
};

// This is a depth-first search for a member description: the file's own entry wins, and otherwise
// each used file is searched in turn. `seen` holds the folded names of files already expanded, so
// a cycle (A uses B, B uses A) ends with nullptr. A used name that no file describes is skipped
// here; main reports it.
const DescribedMember* Find(const Files& files, const DescriptionFile& file, const std::string& key,
                            std::set<std::string>& seen) {
    auto own = file.members.find(key);
    if (own != file.members.end()) return &own->second;
    if (!seen.insert(Fold(file.name)).second) return nullptr;
    for (const std::string& used : file.uses) {
        auto other = files.byName.find(Fold(used));
        if (other == files.byName.end()) continue;
        if (const DescribedMember* found = Find(files, other->second, key, seen)) return found;
    }
    return nullptr;
}

// Only '|' is escaped, because it would split a Markdown table cell. For example, "a|b" becomes
// "a\|b".
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '|') out += "\\|";
        else out += c;
    }
    return out;
}

// Each calling form is shown as inline code, and the forms are joined with <br> so that several
// fit in one table cell. A member with no forms gives an empty cell.
std::string Forms(const DescribedMember& member) {
    std::string out;
    for (const std::string& form : member.forms) {
        if (!out.empty()) out += "<br>";
        out += "`" + Escape(form) + "`";
    }
    return out;
}

// Constants have codes above definition.split and are stored from split+1 on, so code split+1 maps
// to index 0. The getter runs on the real interpreter. A missing table, an index out of range, a
// null getter, a thrown exception or an unhandled value type gives an empty Value cell, not a
// fault.
std::string ConstantValue(CInterpretor& interpreter, const ClassDefinition& definition, uint32_t code) {
    const size_t index = code - definition.split - 1;
    if (definition.constants == nullptr || index >= definition.constantCount || definition.constants[index] == nullptr) {
        return "";
    }
    CValue value;
    try {
        definition.constants[index](interpreter, value);
    } catch (...) {
        return "";
    }
    char buffer[64];
    switch (value.Type()) {
        case VALUE_INTEGER: {
            const int32_t n = value.Int();
            const uint32_t u = static_cast<uint32_t>(n);
            // Integers outside ±65535 print as eight hex digits of their unsigned bits, and
            // smaller ones print in decimal. For example, -1 prints "-1", 65536 prints
            // "0x00010000", and INT32_MIN prints "0x80000000".
            if (n < -65535 || n > 65535) std::snprintf(buffer, sizeof buffer, "0x%08X", u);
            else std::snprintf(buffer, sizeof buffer, "%d", n);
            return buffer;
        }
        case VALUE_FLOAT: std::snprintf(buffer, sizeof buffer, "%g", value.Float()); return buffer;
        case VALUE_STRING: return "\"" + std::string(value.StringData()) + "\"";
        default: return "";
    }
}

// A Page is one output file: its name relative to OUT_DIR, and the exact text that is written, or
// compared byte for byte under --check.
struct Page {
    std::string file;     // e.g. Timer.md
    std::string text;
};

// The file is read in binary mode, so the comparison with the generated text sees every byte, line
// endings included.
std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// Arguments may come in any order. --check anywhere switches to verification, and every other
// argument is positional. Exit codes: 2 for bad usage, 1 for description faults or stale pages, 0
// otherwise.
int main(int argc, char** argv) {
    bool check = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--check") check = true;
        else positional.push_back(arg);
    }
    if (positional.size() != 2) {
        std::fprintf(stderr, "usage: kestrel-reference [--check] CLASSES_DIR OUT_DIR\n");
        return 2;
    }
    const fs::path classesDir = positional[0];
    const fs::path outDir = positional[1];
    // Problems are collected rather than stopping at the first, so one run lists them all. Any
    // fault ends the run with 1 before a page is written or compared.
    std::vector<std::string> faults;

    Files files;
    // Files without a name are ignored. The first file for a folded name is kept and each later
    // one is a fault, so the reference never picks silently between two descriptions.
    for (DescriptionFile& file : ReadDescriptionFolder(classesDir.string(), faults)) {
        if (file.name.empty()) continue;
        const std::string key = Fold(file.name);
        if (files.byName.count(key) != 0) {
            faults.push_back(file.path + ": " + file.name + " is described in another file too");
            continue;
        }
        files.byName.emplace(key, std::move(file));
    }
    // This check runs after all files are loaded, so the order in which the folder was read does
    // not matter.
    for (const auto& [key, file] : files.byName) {
        for (const std::string& used : file.uses) {
            if (files.byName.count(Fold(used)) == 0) faults.push_back(file.path + ": uses " + used + ", which no file describes");
        }
    }

    // The class libraries and a headless interpreter are set up so that ConstantValue can run the
    // constant getters.
    RegisterClassLibraries();
    CLaunchContext context;
    Platform platform = MakeHeadlessPlatform(true);
    CInterpretor interpreter(&context, &platform);

    struct IndexRow {
        std::string area, name, summary;
    };
    std::vector<IndexRow> index;
    std::vector<Page> pages;
    std::set<std::string> describedClasses;
    // Class codes run from 1 to kClassCount inclusive. Codes without a definition are skipped
    // silently. A defined class with no file, or whose file is a group, is a fault.
    for (uint32_t code = 1; code <= kClassCount; ++code) {
        const ClassInfo& info = RegistryEntry(code);
        if (info.definition == nullptr) continue;
        const ClassDefinition& definition = *info.definition;
        const std::string name = info.name;
        auto found = files.byName.find(Fold(name));
        if (found == files.byName.end() || found->second.group) {
            faults.push_back("class " + name + " has no descriptions: add src/classes/<area>/" + Fold(name) + ".members");
            continue;
        }
        const DescriptionFile& file = found->second;
        describedClasses.insert(Fold(name));
        if (file.summary.empty() || file.summary == "TODO") faults.push_back(file.path + ": class " + name + " has no summary");

        std::string methods, events, constants;
        std::set<std::string> tableKeys;
        bool defaultObject = false;
        bool currentWindow = false;
        // Entry 0 of the member table is skipped; entry 1's name is used further down as the
        // example of a call without the class name.
        for (size_t i = 1; i < definition.tableSize; ++i) {
            const MemberEntry& entry = definition.table[i];
            const std::string key = Fold(entry.name);
            tableKeys.insert(key);
            // Each member gets a fresh set, because Find marks the files it has visited and would
            // otherwise refuse to search a used file again.
            std::set<std::string> seen;
            const DescribedMember* member = Find(files, file, key, seen);
            if (member == nullptr || member->text.empty() || member->text == "TODO") {
                faults.push_back(file.path + ": " + name + "." + entry.name + " has no description");
                continue;
            }
            // Codes above split are always constants, whatever kind the description gives. At or
            // below split, the described kind chooses between the events table and the methods
            // table.
            if (entry.code > definition.split) {
                constants += "| `" + std::string(entry.name) + "` | " + ConstantValue(interpreter, definition, entry.code) +
                             " | " + Escape(member->text) + " |\n";
            } else if (member->kind == EntryKind::kEvent) {
                events += "| " + Forms(*member) + " | " + Escape(member->text) + " |\n";
            } else {
                // Only method entries set these flags. Group kCurWindowCode adds the
                // current-window sentence, and any other non-zero group adds the sentence about
                // calls without the class name.
                if (entry.group == kCurWindowCode) currentWindow = true;
                else if (entry.group != 0) defaultObject = true;
                methods += "| " + Forms(*member) + " | " + Escape(member->text) + " |\n";
            }
        }
        // This is the reverse check: every entry of the class's own file other than "new" must
        // exist in the member table. Each miss is reported with the line of its description and
        // the entry's first form.
        for (const std::string& key : file.order) {
            if (key != "new" && tableKeys.count(key) == 0) {
                faults.push_back(file.path + ":" + std::to_string(file.members.at(key).line) + ": " + name +
                                 " has no member '" + file.members.at(key).forms.front() + "'");
            }
        }

        std::string page = "# " + name + "\n\n" + file.summary + "\n\n";
        page += "Area: " + file.area + ". ";
        auto construction = file.members.find("new");
        // The singleton test comes first, so a listed class never needs a "new" description. Any
        // other class with a create function needs one; without it there is a fault and the page
        // gets no Construction section.
        if (IsSingleton(code)) {
            page += "There is one " + name + " object, named by the class name (`" + name + ".Member(...)`).\n\n";
        } else if (definition.create != nullptr && construction != file.members.end()) {
            page += "Made with `New`.\n\n## Construction\n\n| Form | Description |\n|---|---|\n";
            page += "| " + Forms(construction->second) + " | " + Escape(construction->second.text) + " |\n\n";
        } else if (definition.create != nullptr) {
            faults.push_back(file.path + ": " + name + " is made with New: describe its construction forms");
            page += "\n\n";
        } else {
            page += "Its objects are made by the runtime, not with `New`.\n\n";
        }
        // definition.table[1] is the first member after the skipped entry 0, and it serves as the
        // example name.
        if (defaultObject) {
            page += "Its methods may also be called without the class name (`" + std::string(definition.table[1].name) +
                    "(...)`) where no script function of that name exists.\n\n";
        }
        if (currentWindow) {
            page += "Its methods may also be called without an object: they then act on the current window "
                    "(`CurWindow`).\n\n";
        }
        if (!methods.empty()) page += "## Methods\n\n| Member | Description |\n|---|---|\n" + methods + "\n";
        if (!events.empty()) {
            page += "## Events\n\nA handler is assigned with `object.Event = FunctionName;` (0 removes it); "
                    "it is called between statements with the arguments shown. The handler may name its parameters as it likes, "
                    "except with the names of classes and of methods callable without an object (`window`, `timer`, `line`).\n\n"
                    "| Event | Description |\n|---|---|\n" +
                    events + "\n";
        }
        if (!constants.empty()) {
            page += "## Constants\n\nRead as `" + name + ".NAME`.\n\n| Constant | Value | Description |\n|---|---|---|\n" +
                    constants + "\n";
        }
        while (page.size() >= 2 && page[page.size() - 1] == '\n' && page[page.size() - 2] == '\n') page.pop_back();
        // Page names come from the registry's class name, so a description file's spelling of the
        // name does not affect the file name.
        pages.push_back({name + ".md", page});
        index.push_back({file.area, name, file.summary});
    }
    // Every non-group description file must have matched a registry class in the loop above. A
    // file left over names a class without a definition or with no registry entry.
    for (const auto& [key, file] : files.byName) {
        if (!file.group && describedClasses.count(key) == 0) {
            faults.push_back(file.path + ": class " + file.name + " is not a class of the registry with members");
        }
    }

    // Rows are sorted by area and then by name, so the README order does not depend on registry
    // codes.
    std::sort(index.begin(), index.end(), [](const IndexRow& a, const IndexRow& b) {
        return a.area != b.area ? a.area < b.area : a.name < b.name;
    });
    std::string readme =
        "# Class reference\n\n"
        "The built-in classes with every member, event and constant. Written by `kestrel-reference` "
        "from the classes' member tables and the descriptions beside them (`src/classes/<area>/*.members`); "
        "regenerate with `cmake --build --preset dev --target reference`. The language itself is described in "
        "the [guide](../guide/README.md).\n\n"
        "Each form shows one way to call a member; `...` stands for any number of arguments. An argument left out "
        "reads as the default value, which members treat as \"not given\".\n\n"
        "| Class | Area | Summary |\n|---|---|---|\n";
    for (const IndexRow& row : index) {
        readme += "| [" + row.name + "](" + row.name + ".md) | " + row.area + " | " + Escape(row.summary) + " |\n";
    }
    pages.push_back({"README.md", readme});

    // Faults stop the run here, so a broken description never produces a half-written reference.
    if (!faults.empty()) {
        for (const std::string& fault : faults) std::fprintf(stderr, "%s\n", fault.c_str());
        std::fprintf(stderr, "%zu fault(s) in the member descriptions\n", faults.size());
        return 1;
    }

    int stale = 0;
    std::set<std::string> written;
    // Under --check each page is only compared; otherwise OUT_DIR is created on demand and each
    // page is overwritten. Either way, the page name goes into `written` for the sweep below.
    for (const Page& page : pages) {
        const fs::path path = outDir / page.file;
        written.insert(page.file);
        if (check) {
            if (!fs::exists(path) || ReadWhole(path) != page.text) {
                std::fprintf(stderr, "%s is out of date\n", path.string().c_str());
                ++stale;
            }
            continue;
        }
        fs::create_directories(outDir);
        std::ofstream out(path, std::ios::binary);
        out << page.text;
    }
    // Any other .md file in OUT_DIR, such as the page of a class that is gone, is reported under
    // --check and deleted otherwise. Files with other extensions are left alone.
    if (fs::exists(outDir)) {
        for (const auto& entry : fs::directory_iterator(outDir)) {
            const std::string file = entry.path().filename().string();
            if (entry.path().extension() != ".md" || written.count(file) != 0) continue;
            if (check) {
                std::fprintf(stderr, "%s describes no class any more\n", entry.path().string().c_str());
                ++stale;
            } else {
                fs::remove(entry.path());
            }
        }
    }
    // Only --check can reach this point with stale pages, because writing mode never counts any.
    if (stale != 0) {
        std::fprintf(stderr, "the class reference is out of date: run `cmake --build --preset dev --target reference`\n");
        return 1;
    }
    if (!check) std::printf("wrote %zu pages into %s\n", pages.size(), outDir.string().c_str());
    return 0;
}
