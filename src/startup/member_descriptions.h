// The descriptions of the built-in classes' members, kept in `.members` files beside the class
// sources (src/classes/<area>/). Format, one entry after another:
//
//     # a comment
//     class Timer                  (or `group NAME` for members that several classes share)
//         One line saying what the class is for.
//     uses Surface, ChildWindow    (members described in another file's class or group)
//     New Timer([interval])        (construction forms)
//         What New makes.
//     SetInterval(ms)              (one or more argument forms of a member ...)
//         What it does.            (... then its description, indented)
//     event OnTimeElapsed(timer)   (an event: the handler's parameters)
//         When it is called.
//     STATUS_PLAYING               (a constant)
//         What it means.
//
// The member is the first name of its form lines, matched without regard to case.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace kestrel {

enum class EntryKind { kMember, kEvent, kConstruction };

struct DescribedMember {
    EntryKind kind = EntryKind::kMember;
    std::vector<std::string> forms;
    std::string text;
    int line = 0;
};

struct DescriptionFile {
    std::string path;   // relative to the classes folder, e.g. core/timer.members
    std::string area;   // the folder: core, graphics, ...
    std::string name;   // the class or group it describes
    bool group = false;
    std::string summary;
    std::vector<std::string> uses;
    std::map<std::string, DescribedMember> members;  // by folded name; "new" for construction
    std::vector<std::string> order;                  // folded names in file order
};

// Reads one file; syntax faults are appended to `faults` as "path:line: text".
DescriptionFile ReadDescriptionFile(const std::string& fullPath, const std::string& relativePath,
                                    std::vector<std::string>& faults);

// Every `.members` file under a folder (recursively), in path order.
std::vector<DescriptionFile> ReadDescriptionFolder(const std::string& folder, std::vector<std::string>& faults);

std::string Fold(const std::string& name);

}  // namespace kestrel
