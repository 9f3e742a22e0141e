/*
 * Loads libcurl on demand through dlopen, uses its URL parser to put addresses into canonical
 * form, and runs each download on a thread of its own. Curl() binds the needed functions once into
 * a function-local static. CanonicalAddress and the CDownload constructor both call it, so the
 * library is opened and globally initialised before any transfer thread uses it. Run, on that
 * thread, sets up an easy handle whose write callback copies data to the caller's descriptor and
 * whose progress callback watches m_cancel. It then publishes the result under m_mutex and wakes
 * WaitFor through m_done.
 */
#include "platform/posix/download.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>

namespace kestrel {
namespace {

// libcurl is opened when the first address is parsed, not when the runtime starts: it brings a
// dozen libraries (TLS, HTTP/2, LDAP, SSH ...) that most runs never need.
struct CurlApi {
    // Each member holds what dlsym returned for the libcurl function of the same signature;
    // LoadCurl hands out either every member bound or none.
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_url) url = nullptr;
    decltype(&curl_url_set) urlSet = nullptr;
    decltype(&curl_url_get) urlGet = nullptr;
    decltype(&curl_url_cleanup) urlCleanup = nullptr;
    decltype(&curl_free) free = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
};

// Stores the symbol cast to the pointer type and reports whether it was found, so calls chain with
// && and stop at the first missing name.
template <typename T>
bool Bind(void* library, const char* name, T& out) {
    out = reinterpret_cast<T>(dlsym(library, name));
    return out != nullptr;
}

CurlApi LoadCurl() {
    CurlApi api;
    // RTLD_NOW resolves every symbol at once and RTLD_LOCAL keeps libcurl's symbols out of the
    // global namespace; when the library cannot be opened the all-null table comes back.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return api;
    // Binding goes into a second table so that a partly bound table never escapes: a missing
    // symbol or a failed global init returns the all-null one instead.
    CurlApi bound;
    const bool complete =
        Bind(library, "curl_global_init", bound.globalInit) && Bind(library, "curl_url", bound.url) &&
        Bind(library, "curl_url_set", bound.urlSet) && Bind(library, "curl_url_get", bound.urlGet) &&
        Bind(library, "curl_url_cleanup", bound.urlCleanup) && Bind(library, "curl_free", bound.free) &&
        Bind(library, "curl_easy_init", bound.easyInit) && Bind(library, "curl_easy_setopt", bound.easySetopt) &&
        Bind(library, "curl_easy_perform", bound.easyPerform) && Bind(library, "curl_easy_cleanup", bound.easyCleanup) &&
        Bind(library, "curl_easy_strerror", bound.easyStrerror);
    // Not thread-safe in every libcurl: this runs once, on the first caller's thread, before any
    // transfer starts. The library stays loaded for the life of the process.
    if (!complete || bound.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return api;
    return bound;
}

// The bound library, or null when libcurl is not installed.
const CurlApi* Curl() {
    // The static is initialised once, even with concurrent first callers, and keeps its answer, a
    // failure included, for the life of the process. Checking easyInit stands for the whole table
    // because LoadCurl returns all members or none.
    static const CurlApi api = LoadCurl();
    return api.easyInit != nullptr ? &api : nullptr;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    // The conversion goes through unsigned char because std::tolower is undefined for negative
    // char values, which UTF-8 bytes above 0x7F would give.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // Only the text's slice is lowered, so the prefix must already be lower case: "MAILTO:x"
    // matches "mailto:".
    return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == prefix;
}

}  // namespace

std::string CanonicalAddress(std::string_view address, std::string* scheme) {
    // Clearing first leaves the scheme empty on every failure path; it is set only when a
    // non-empty result is returned.
    if (scheme != nullptr) scheme->clear();
    // An embedded NUL would cut the text at c_str() before libcurl saw it, so such an address
    // gives the empty result.
    if (address.empty() || address.find('\0') != std::string_view::npos) return {};
    // mailto addresses never reach libcurl and come back unchanged, with only the scheme reported.
    if (StartsWithNoCase(address, "mailto:")) {
        if (scheme != nullptr) *scheme = "mailto";
        return std::string(address);
    }
    std::string full = address.find("://") == std::string_view::npos ? "http://" + std::string(address)
                                                                     : std::string(address);
    // Only the copy used for the comparison is lowered; full keeps its case for libcurl.
    const std::string given = Lower(full.substr(0, full.find("://")));
    static constexpr std::string_view kKnown[] = {"ftp", "gopher", "http", "https", "file", "news", "mailto"};
    if (std::find(std::begin(kKnown), std::end(kKnown), given) == std::end(kKnown)) return {};
    const CurlApi* curl = Curl();
    CURLU* url = curl != nullptr ? curl->url() : nullptr;
    // No libcurl or no parse handle gives the empty result, the same as an address that does not
    // parse.
    if (url == nullptr) return {};
    std::string out;
    // CURLU_NON_SUPPORT_SCHEME lets a scheme parse even when this libcurl build cannot transfer
    // it; CURLU_URLENCODE percent-encodes characters such as the space, so "a b" reads back as
    // "a%20b".
    if (curl->urlSet(url, CURLUPART_URL, full.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) == CURLUE_OK) {
        char* text = nullptr;
        if (curl->urlGet(url, CURLUPART_URL, &text, 0) == CURLUE_OK && text != nullptr) out = text;
        // The text was allocated by libcurl, so it goes back through libcurl's own free.
        curl->free(text);
    }
    curl->urlCleanup(url);
    if (!out.empty() && scheme != nullptr) *scheme = given;
    return out;
}

bool DownloadableScheme(std::string_view scheme) {
    // A narrower set than CanonicalAddress accepts: gopher, news and mailto parse but are never
    // fetched.
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "file";
}

CDownload::CDownload(std::string address, int fd, Options options)
    : m_address(std::move(address)), m_fd(fd), m_options(std::move(options)) {
    Curl();  // opened and initialised here, before the transfer's thread
    // The thread starts in the body, so every member Run reads has already been constructed.
    m_thread = std::thread([this] { Run(); });
}

CDownload::~CDownload() {
    // The progress callback sees the flag on its next call and returns 1, which ends
    // curl_easy_perform; the join then keeps any callback from touching a destroyed object.
    m_cancel = true;
    if (m_thread.joinable()) m_thread.join();
}

bool CDownload::WaitFor(int ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate covers spurious wakeups and a transfer that ended before the wait began; the
    // result is false when ms elapse first.
    return m_done.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_finished.load(); });
}

void CDownload::Run() {
    // Every path, with or without libcurl, reaches the final block, so m_finished is always set
    // and waiters always wake.
    const CurlApi* api = Curl();
    CURL* curl = api != nullptr ? api->easyInit() : nullptr;
    CURLcode code = CURLE_FAILED_INIT;
    if (curl != nullptr) {
        std::string scheme;
        // The address is canonicalised again here, so the scheme check uses libcurl's own parse of
        // whatever the caller passed.
        const std::string canonical = CanonicalAddress(m_address, &scheme);
        const bool allowed = !canonical.empty() && DownloadableScheme(scheme);
        // The unary + turns the captureless lambda into a plain function pointer, which is what
        // curl_easy_setopt's variadic arguments take.
        auto write = +[](char* data, size_t size, size_t count, void* user) -> size_t {
            auto* self = static_cast<CDownload*>(user);
            size_t total = size * count, done = 0;
            // write may take fewer bytes than asked, so the loop continues until all are out;
            // EINTR retries, while a zero or error return records the failure and returns 0, which
            // libcurl treats as a write error.
            while (done < total) {
                const ssize_t n = ::write(self->m_fd, data + done, total - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    self->m_writeFailed = true;
                    return 0;  // ends the transfer with an error
                }
                done += static_cast<size_t>(n);
                // Atomic, so BytesWritten can be read from another thread while the transfer runs.
                self->m_written += n;
            }
            return total;
        };
        auto progress = +[](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
            // libcurl calls this periodically while NOPROGRESS is 0; a non-zero return aborts the
            // transfer.
            return static_cast<CDownload*>(user)->m_cancel.load() ? 1 : 0;
        };
        api->easySetopt(curl, CURLOPT_URL, canonical.c_str());
        // Redirects may use only http, https and ftp, so a redirect can never lead to a file
        // address.
        api->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp,file");
        api->easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp");
        api->easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        api->easySetopt(curl, CURLOPT_MAXREDIRS, m_options.maxRedirects);
        api->easySetopt(curl, CURLOPT_USERAGENT, m_options.userAgent.c_str());
        api->easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        api->easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        api->easySetopt(curl, CURLOPT_FAILONERROR, 1L);  // an error page is not the file
        api->easySetopt(curl, CURLOPT_CONNECTTIMEOUT, m_options.connectTimeoutSeconds);
        // With a limit of 1 byte a second over stallSeconds, the default options end a transfer
        // that moves less than 60 bytes in 60 seconds.
        api->easySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        api->easySetopt(curl, CURLOPT_LOW_SPEED_TIME, m_options.stallSeconds);
        // Keeps libcurl from using signals, as it must not when it runs on a thread other than the
        // main one.
        api->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
        api->easySetopt(curl, CURLOPT_WRITEFUNCTION, write);
        api->easySetopt(curl, CURLOPT_WRITEDATA, this);
        api->easySetopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
        api->easySetopt(curl, CURLOPT_XFERINFODATA, this);
        api->easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
        // FTP without a user in the address logs in anonymously with a harmless password.
        if (scheme == "ftp" && canonical.find('@') == std::string::npos) {
            api->easySetopt(curl, CURLOPT_USERPWD, "anonymous:kestrel@localhost");
        }
        // An address that is not allowed is never performed; the options were still set, and the
        // result reads as an unsupported protocol.
        code = allowed ? api->easyPerform(curl) : CURLE_UNSUPPORTED_PROTOCOL;
        api->easyCleanup(curl);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A write failure overrides curl's code, so it is reported as a file error rather than
        // libcurl's generic write error.
        m_ok = code == CURLE_OK && !m_writeFailed;
        if (!m_ok) {
            m_error = m_writeFailed ? "the file could not be written"
                      : api != nullptr ? api->easyStrerror(code)
                                       : "libcurl (libcurl4) is not installed";
        }
        // Set inside the lock so that a WaitFor between its predicate check and its sleep cannot
        // miss the notify.
        m_finished = true;
    }
    m_done.notify_all();
}

}  // namespace kestrel
