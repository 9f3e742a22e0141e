/*
 * Answers questions about the host from the kernel, the C library and the environment: uname and
 * os-release for the system's version, gethostname, the password database, getaddrinfo and
 * getifaddrs for names and addresses, clock_gettime for the local time. The directory functions
 * share one order of preference: a KESTREL_ variable, then the XDG variable when it is absolute,
 * then a folder under HomeDirectory. HomeDirectory itself falls back from HOME to the password
 * database and then to "/". Each path has its trailing slashes removed.
 */
#include "platform/posix/host_info.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace kestrel {
namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Keeps at least one character, so "/" stays "/" while "/home/a//" becomes "/home/a".
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// An XDG base directory: the variable when it holds an absolute path, else HOME + fallback.
std::string XdgDirectory(const char* variable, const char* fallback) {
    const std::string value = Env(variable);
    // A relative XDG value is ignored, as is an empty one.
    if (!value.empty() && value[0] == '/') return WithoutTrailingSlash(value);
    return WithoutTrailingSlash(HomeDirectory() + fallback);
}

bool IsLoopback(const in_addr& a) { return (ntohl(a.s_addr) >> 24) == 127; }

std::string Dotted(const in_addr& a) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}  // namespace

HostOsVersion QueryOsVersion() {
    HostOsVersion v;
    struct utsname u;
    if (uname(&u) == 0) {
        v.kernel = u.release;
        // Only the leading numbers are parsed; when sscanf matches fewer than two, the fields it
        // did not fill keep their 0.
        std::sscanf(u.release, "%d.%d", &v.major, &v.minor);
    }
    std::ifstream release("/etc/os-release");
    // The second location is tried only when the first cannot be opened; if neither opens, getline
    // fails at once and distribution stays empty.
    if (!release) release.open("/usr/lib/os-release");
    std::string line;
    while (std::getline(release, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        std::string value = line.substr(12);
        // Strips one pair of matching quotes, so PRETTY_NAME="My OS 1" yields My OS 1; an unquoted
        // value is kept as it is.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        v.distribution = value;
        break;
    }
    return v;
}

std::string QueryComputerName() {
    char name[256] = {};
    // Passing one byte less than the buffer keeps its last byte zero, since gethostname need not
    // terminate a truncated name.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::string QueryUserName() {
    // getpwuid_r needs caller storage for the entry's strings; if it does not fit, the call fails
    // and $USER is used instead.
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    // The effective user is looked up, so a set-uid run reports the account it runs as.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr) {
        return found->pw_name;
    }
    return Env("USER");
}

std::string QueryComputerAddress() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) == 0) {
        struct addrinfo hints{};
        // Only IPv4 results are asked for, so each ai_addr below is a sockaddr_in.
        hints.ai_family = AF_INET;
        struct addrinfo* list = nullptr;
        if (getaddrinfo(name, nullptr, &hints, &list) == 0) {
            std::string first;
            for (struct addrinfo* a = list; a != nullptr && first.empty(); a = a->ai_next) {
                const in_addr& address = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr;
                if (!IsLoopback(address)) first = Dotted(address);
            }
            freeaddrinfo(list);
            if (!first.empty()) return first;
        }
    }
    struct ifaddrs* interfaces = nullptr;
    std::string found;
    if (getifaddrs(&interfaces) == 0) {
        for (struct ifaddrs* i = interfaces; i != nullptr && found.empty(); i = i->ifa_next) {
            if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
            if ((i->ifa_flags & 0x1) == 0) continue;  // IFF_UP
            const in_addr& address = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr;
            if (!IsLoopback(address)) found = Dotted(address);
        }
        freeifaddrs(interfaces);
    }
    // Neither source finding a non-loopback address gives the loopback address itself.
    return found.empty() ? "127.0.0.1" : found;
}

HostLocalTime QueryLocalTime() {
    struct timespec now{};
    // The seconds go through localtime_r for the calendar fields and the nanoseconds give the
    // milliseconds: 123456789 ns becomes 123.
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local{};
    localtime_r(&now.tv_sec, &local);
    HostLocalTime t;
    // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    t.milliseconds = static_cast<int>(now.tv_nsec / 1000000);
    t.dayOfWeek = local.tm_wday;
    return t;
}

std::string HomeDirectory() {
    std::string home = Env("HOME");
    if (home.empty()) {
        std::vector<char> buffer(16384);
        struct passwd entry;
        struct passwd* found = nullptr;
        if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr) {
            home = found->pw_dir;
        }
    }
    // With no HOME and no password entry the result is "/", so callers that append "/.config"
    // still get an absolute path.
    return home.empty() ? "/" : WithoutTrailingSlash(home);
}

std::string WindowsDirectory() {
    const std::string set = Env("KESTREL_WINDOWS_DIR");
    if (!set.empty()) return WithoutTrailingSlash(set);
    // Example: with HOME=/home/a and no XDG_CONFIG_HOME this is /home/a/.config/kestrel/windows.
    return XdgDirectory("XDG_CONFIG_HOME", "/.config") + "/kestrel/windows";
}

std::string SystemLibraryDirectory() {
    const std::string set = Env("KESTREL_SYSTEM_DIR");
    if (!set.empty()) return WithoutTrailingSlash(set);
    return XdgDirectory("XDG_DATA_HOME", "/.local/share") + "/kestrel/system";
}

std::string RegistryDirectory() {
    const std::string set = Env("KESTREL_REGISTRY_DIR");
    if (!set.empty()) return WithoutTrailingSlash(set);
    return XdgDirectory("XDG_DATA_HOME", "/.local/share") + "/kestrel/registry";
}

}  // namespace kestrel
