#include "platform/posix/download.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>

namespace kestrel {
namespace {

void InitCurlOnce() {
    // Not thread-safe in every libcurl: called on the caller's thread before any transfer.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == prefix;
}

}  // namespace

std::string CanonicalAddress(std::string_view address, std::string* scheme) {
    if (scheme != nullptr) scheme->clear();
    if (address.empty() || address.find('\0') != std::string_view::npos) return {};
    if (StartsWithNoCase(address, "mailto:")) {
        if (scheme != nullptr) *scheme = "mailto";
        return std::string(address);
    }
    std::string full = address.find("://") == std::string_view::npos ? "http://" + std::string(address)
                                                                     : std::string(address);
    const std::string given = Lower(full.substr(0, full.find("://")));
    static constexpr std::string_view kKnown[] = {"ftp", "gopher", "http", "https", "file", "news", "mailto"};
    if (std::find(std::begin(kKnown), std::end(kKnown), given) == std::end(kKnown)) return {};
    InitCurlOnce();
    CURLU* url = curl_url();
    if (url == nullptr) return {};
    std::string out;
    if (curl_url_set(url, CURLUPART_URL, full.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) == CURLUE_OK) {
        char* text = nullptr;
        if (curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK && text != nullptr) out = text;
        curl_free(text);
    }
    curl_url_cleanup(url);
    if (!out.empty() && scheme != nullptr) *scheme = given;
    return out;
}

bool DownloadableScheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "file";
}

CDownload::CDownload(std::string address, int fd, Options options)
    : m_address(std::move(address)), m_fd(fd), m_options(std::move(options)) {
    InitCurlOnce();
    m_thread = std::thread([this] { Run(); });
}

CDownload::~CDownload() {
    m_cancel = true;
    if (m_thread.joinable()) m_thread.join();
}

bool CDownload::WaitFor(int ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_done.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_finished.load(); });
}

void CDownload::Run() {
    CURL* curl = curl_easy_init();
    CURLcode code = CURLE_FAILED_INIT;
    if (curl != nullptr) {
        std::string scheme;
        const std::string canonical = CanonicalAddress(m_address, &scheme);
        const bool allowed = !canonical.empty() && DownloadableScheme(scheme);
        auto write = +[](char* data, size_t size, size_t count, void* user) -> size_t {
            auto* self = static_cast<CDownload*>(user);
            size_t total = size * count, done = 0;
            while (done < total) {
                const ssize_t n = ::write(self->m_fd, data + done, total - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    self->m_writeFailed = true;
                    return 0;  // ends the transfer with an error
                }
                done += static_cast<size_t>(n);
                self->m_written += n;
            }
            return total;
        };
        auto progress = +[](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
            return static_cast<CDownload*>(user)->m_cancel.load() ? 1 : 0;
        };
        curl_easy_setopt(curl, CURLOPT_URL, canonical.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp,file");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, m_options.maxRedirects);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, m_options.userAgent.c_str());
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);  // an error page is not the file
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, m_options.connectTimeoutSeconds);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, m_options.stallSeconds);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        // FTP without a user in the address logs in anonymously with a harmless password.
        if (scheme == "ftp" && canonical.find('@') == std::string::npos) {
            curl_easy_setopt(curl, CURLOPT_USERPWD, "anonymous:kestrel@localhost");
        }
        code = allowed ? curl_easy_perform(curl) : CURLE_UNSUPPORTED_PROTOCOL;
        curl_easy_cleanup(curl);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ok = code == CURLE_OK && !m_writeFailed;
        if (!m_ok) m_error = m_writeFailed ? "the file could not be written" : curl_easy_strerror(code);
        m_finished = true;
    }
    m_done.notify_all();
}

}  // namespace kestrel
