// `kestrel lsp`: a language server over standard input and output (JSON-RPC with
// Content-Length framing). It offers diagnostics from the compiler while the user types,
// completion of class names, members after `ClassName.` or after a variable made with
// `New ClassName`, and the script's own functions and globals, hover with the class reference's
// descriptions, go to definition and document symbols for functions.
#pragma once
#include <istream>
#include <ostream>
#include <string>

namespace kestrel {

// `descriptions` is the folder of the classes' `.members` files (the source tree's src/classes
// or the installed share/kestrel/members). Returns the process status: 0 after shutdown and exit.
int RunLanguageServer(std::istream& in, std::ostream& out, const std::string& descriptions);

// Where the descriptions are: $KESTREL_MEMBERS_DIR, else beside the executable
// (../share/kestrel/members), else the source tree the executable was built from.
std::string FindMemberDescriptions();

}  // namespace kestrel
