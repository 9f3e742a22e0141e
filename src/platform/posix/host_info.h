// Facts about the host that the System class reports: the kernel and distribution, the names
// of the machine and the user, the machine's address, the local time, and the user's folders
// that stand for the Windows, system and temporary directories. Texts are as the host has them
// (UTF-8); the class converts them for the program.
#pragma once
#include <cstdint>
#include <string>

namespace kestrel {

struct HostOsVersion {
    int major = 0;             // of the kernel release ("6.1.0-18-amd64" gives 6 and 1)
    int minor = 0;
    std::string kernel;        // the kernel's release text
    std::string distribution;  // PRETTY_NAME of /etc/os-release, or empty
};
HostOsVersion QueryOsVersion();

// The machine's host name; empty on failure.
std::string QueryComputerName();
// The user's login name (the password database, else $USER); empty on failure.
std::string QueryUserName();
// The first IPv4 address of the machine's host name in dotted form; when that is a loopback
// address or cannot be found, the first non-loopback address of an interface that is up;
// "127.0.0.1" when there is none.
std::string QueryComputerAddress();

struct HostLocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milliseconds = 0;
    int dayOfWeek = 0;  // 0 for Sunday
};
HostLocalTime QueryLocalTime();

// The user's folders (host paths, no trailing slash). Each can be set by an environment
// variable: KESTREL_WINDOWS_DIR (default $XDG_CONFIG_HOME/kestrel/windows, the folder that
// stands for the Windows directory) and KESTREL_SYSTEM_DIR (default $XDG_DATA_HOME/kestrel/system,
// the per-user folder of installed libraries that stands for the system directory).
std::string HomeDirectory();
std::string WindowsDirectory();
std::string SystemLibraryDirectory();
// The folder of the user's registry database: KESTREL_REGISTRY_DIR, by default
// $XDG_DATA_HOME/kestrel/registry.
std::string RegistryDirectory();

}  // namespace kestrel
