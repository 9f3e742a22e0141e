// Addresses and downloads through libcurl. An address is put into canonical form the way the
// System class needs it; a download runs on a thread of its own (so that the caller can keep
// its windows alive) and writes into a file the caller opened. https is verified against the
// system's certificates; redirects are followed to web and FTP addresses only, ten at most.
#pragma once
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace kestrel {

// The address (UTF-8) in canonical form: "mailto:" addresses as they are; "http://" put in
// front of an address without "://"; then parsed and normalised (characters that need it are
// percent-encoded). Empty when the address cannot be parsed or its scheme is not one of ftp,
// gopher, http, https, file, news and mailto. `scheme` receives the scheme in lower case.
std::string CanonicalAddress(std::string_view address, std::string* scheme = nullptr);

// Whether downloads may use this scheme (http, https, ftp, file).
bool DownloadableScheme(std::string_view scheme);

class CDownload {
public:
    struct Options {
        std::string userAgent = "Kestrel";
        long connectTimeoutSeconds = 30;
        // A transfer slower than one byte a second for this long is given up.
        long stallSeconds = 60;
        long maxRedirects = 10;
    };

    // Starts downloading the canonical `address` into the file open for writing as `fd` (not
    // closed here). The transfer runs until it ends, fails or the object goes.
    CDownload(std::string address, int fd, Options options);
    CDownload(std::string address, int fd) : CDownload(std::move(address), fd, Options()) {}
    ~CDownload();  // cancels a running transfer and waits for its thread
    CDownload(const CDownload&) = delete;
    CDownload& operator=(const CDownload&) = delete;

    // Waits up to ms milliseconds; true once the transfer has ended.
    bool WaitFor(int ms);
    bool Finished() const { return m_finished.load(); }
    // After the end: whether every byte arrived, and why not.
    bool Succeeded() const { return m_ok; }
    const std::string& Error() const { return m_error; }
    long long BytesWritten() const { return m_written.load(); }

private:
    void Run();

    std::string m_address;
    int m_fd;
    Options m_options;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_finished{false};
    std::atomic<long long> m_written{0};
    bool m_writeFailed = false;
    bool m_ok = false;
    std::string m_error;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::thread m_thread;
};

}  // namespace kestrel
