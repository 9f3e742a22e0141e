// System: the singleton that answers questions about the host (operating system, screen, names,
// folders, clock, colours, environment) and performs a few actions: opening an address in the
// user's browser, downloading a file, installing a library carried in the pack, ending the
// session. What a script sees on this platform is written down in docs/system-classes.md.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lang/object.h"

namespace kestrel {

class CISystem final : public CIBaseClassImpl {
public:
    CISystem(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    ~CISystem() override;
    void Invoke(uint32_t member) override;
    bool IsKeptAlive() override { return true; }

    // Files downloaded during the run (host paths), deleted when the run ends.
    const std::vector<std::string>& Downloads() const { return m_downloads; }

private:
    void BrowseUrl();
    void DownloadFile();
    int32_t InstallLibrary();
    std::string EnvironmentValue(const std::string& name, bool* found);

    std::vector<std::string> m_downloads;
};

// The text with every %NAME% replaced by the value `lookup` gives; a name it does not know, and
// a lone %, are left as they are.
std::string ExpandPercentVariables(std::string_view text,
                                   const std::function<bool(const std::string&, std::string&)>& lookup);

}  // namespace kestrel
