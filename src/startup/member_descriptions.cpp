/*
 * Parses `.members` description files into DescriptionFile records with a line-by-line state
 * machine: a class or group header with its indented summary, `uses` lists, and entries made of
 * one or more unindented form lines followed by indented text. Faults never stop the reading; each
 * is appended as "path:line: text" and the offending line or entry is dropped.
 * ReadDescriptionFolder collects the `.members` files under a folder, sorts their paths and reads
 * them one by one, so a folder yields its files in the same order on every run.
 */
#include "startup/member_descriptions.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kestrel {

// Passes each byte through std::tolower and gives the member keys, so "SetInterval" and
// "setinterval" fold to the same key.
std::string Fold(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

namespace {

// Strips spaces, tabs and carriage returns at both ends; an all-blank text gives an empty string.
std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Skips to the first letter or underscore, then takes the run of letters, digits and underscores:
// "OnTimeElapsed(timer)" gives "OnTimeElapsed", while "(1, 2)" gives an empty name, which the
// caller reports.
std::string FirstName(const std::string& form) {
    size_t i = 0;
    while (i < form.size() && !(std::isalpha(static_cast<unsigned char>(form[i])) || form[i] == '_')) ++i;
    size_t j = i;
    while (j < form.size() && (std::isalnum(static_cast<unsigned char>(form[j])) || form[j] == '_')) ++j;
    return form.substr(i, j - i);
}

}  // namespace

DescriptionFile ReadDescriptionFile(const std::string& fullPath, const std::string& relativePath,
                                    std::vector<std::string>& faults) {
    DescriptionFile file;
    file.path = relativePath;
    size_t slash = relativePath.find('/');
    // The area is the first folder of the relative path: "core/timer.members" gives "core", and a
    // file at the top of the folder gives an empty area.
    file.area = slash == std::string::npos ? std::string() : relativePath.substr(0, slash);
    std::ifstream in(fullPath);
    // An unreadable file still comes back with its path and area but no name, after one fault.
    if (!in) {
        faults.push_back(relativePath + ": cannot be read");
        return file;
    }
    auto fault = [&](int line, const std::string& text) {
        faults.push_back(relativePath + ":" + std::to_string(line) + ": " + text);
    };

    // The entry being read: its forms, then its indented text.
    DescribedMember pending;
    // Empty while no entry is open; otherwise the folded name of the open entry.
    std::string pendingKey;
    // While set, indented lines go to the class summary instead of an entry.
    bool inSummary = false;
    // Stores the open entry and appends its key to `order` the first time the key is seen; a later
    // entry with the same key is reported and discarded. Either way the pending state is reset, so
    // the next form line opens a fresh entry.
    auto finish = [&]() {
        if (pendingKey.empty()) return;
        if (file.members.count(pendingKey) != 0) {
            fault(pending.line, "'" + pendingKey + "' is described twice");
        } else {
            file.order.push_back(pendingKey);
            file.members.emplace(pendingKey, pending);
        }
        pendingKey.clear();
        pending = DescribedMember();
    };

    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        const std::string line = Trim(raw);
        // Checked after trimming, so a '#' line is a comment even when indented and never becomes
        // part of a description.
        if (line.empty() || line[0] == '#') continue;
        // `raw` cannot be empty here since its trimmed form is not; any leading space or tab makes
        // the line description text.
        const bool indented = raw[0] == ' ' || raw[0] == '\t';
        if (indented) {
            std::string& target = inSummary ? file.summary : pending.text;
            // Indented text with no open entry and outside the summary is reported and dropped,
            // e.g. indented text right after a `uses` line.
            if (!inSummary && pendingKey.empty()) {
                fault(number, "a description without a member before it");
                continue;
            }
            // Continuation lines are joined with one space: "Starts the" and "timer." become
            // "Starts the timer.".
            if (!target.empty()) target += ' ';
            target += line;
            continue;
        }
        // A form line: a new entry starts unless the pending one has no text yet (another form).
        if (!pending.text.empty() || inSummary) finish();
        // "class " and "group " are both six characters long, so substr(6) takes the name after
        // either of them.
        if (StartsWith(line, "class ") || StartsWith(line, "group ")) {
            finish();
            // A second header is reported, but its name and kind still replace the first ones.
            if (!file.name.empty()) fault(number, "a second class or group line");
            file.group = StartsWith(line, "group ");
            file.name = Trim(line.substr(6));
            inSummary = true;
            continue;
        }
        inSummary = false;
        // Each comma-separated name is trimmed and empty ones are skipped: "uses Surface,
        // ,ChildWindow" gives Surface and ChildWindow.
        if (StartsWith(line, "uses ")) {
            finish();
            std::stringstream list(line.substr(5));
            std::string name;
            while (std::getline(list, name, ',')) {
                if (!Trim(name).empty()) file.uses.push_back(Trim(name));
            }
            continue;
        }
        if (file.name.empty()) {
            fault(number, "the file must begin with a class or group line");
            continue;
        }
        EntryKind kind = EntryKind::kMember;
        std::string form = line;
        std::string key;
        if (StartsWith(line, "event ")) {
            kind = EntryKind::kEvent;
            form = Trim(line.substr(6));
            key = Fold(FirstName(form));
        } else if (StartsWith(line, "New ")) {
            kind = EntryKind::kConstruction;
            key = "new";
        } else {
            key = Fold(FirstName(form));
        }
        if (key.empty()) {
            fault(number, "no member name in '" + line + "'");
            continue;
        }
        // A form with another name while the open entry has no text: the open entry is reported
        // and discarded, and this line opens a new one. Forms with the same name accumulate
        // instead, so "Play()" then "Play(loop)" both land in the "play" entry.
        if (!pendingKey.empty() && key != pendingKey) {
            fault(pending.line, "'" + pendingKey + "' has no description");
            pendingKey.clear();
            pending = DescribedMember();
        }
        // Kind and line number come from the first form of an entry; later forms only add to
        // `forms`.
        if (pendingKey.empty()) {
            pendingKey = key;
            pending.kind = kind;
            pending.line = number;
        }
        pending.forms.push_back(form);
    }
    // An entry still without text at the end of the file is reported, yet finish() below stores it
    // all the same.
    if (!pendingKey.empty() && pending.text.empty()) fault(pending.line, "'" + pendingKey + "' has no description");
    finish();
    if (file.name.empty()) fault(1, "no class or group line");
    return file;
}

// An error from the directory walk (missing folder, unreadable subfolder) stops it without a
// fault; the files found up to then are still read, and a missing folder gives an empty list.
std::vector<DescriptionFile> ReadDescriptionFolder(const std::string& folder, std::vector<std::string>& faults) {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file() && it->path().extension() == ".members") paths.push_back(it->path());
    }
    // Sorting the full paths makes the result independent of the order the directory listing
    // returns.
    std::sort(paths.begin(), paths.end());
    std::vector<DescriptionFile> files;
    for (const fs::path& path : paths) {
        // generic_string() gives forward slashes, which ReadDescriptionFile relies on to find the
        // area at the first '/'.
        const std::string relative = fs::relative(path, folder).generic_string();
        files.push_back(ReadDescriptionFile(path.string(), relative, faults));
    }
    return files;
}

}  // namespace kestrel
