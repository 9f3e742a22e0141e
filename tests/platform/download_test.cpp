// Addresses and downloads against a local HTTP server: the data arrives whole, redirects are
// followed but not forever, error pages are failures, and unknown schemes are refused.
#include "platform/posix/download.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "support/http_server.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

TEST(CanonicalAddress, PutsAddressesIntoCanonicalForm) {
    struct Case {
        std::string address, canonical, scheme;
    };
    const std::vector<Case> cases = {
        {"example.com/a", "http://example.com/a", "http"},
        {"HTTPS://Example.com/x y", "https://Example.com/x%20y", "https"},
        {"ftp://user:secret@host/file", "ftp://user:secret@host/file", "ftp"},
        {"mailto:someone@example.com", "mailto:someone@example.com", "mailto"},
        {"file:///tmp/a", "file:///tmp/a", "file"},
        {"javascript://alert(1)", "", ""},
        {"ssh://host", "", ""},
        {"http://", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        std::string scheme;
        EXPECT_EQ(CanonicalAddress(c.address, &scheme), c.canonical);
        EXPECT_EQ(scheme, c.scheme);
    }
    EXPECT_TRUE(DownloadableScheme("https"));
    EXPECT_FALSE(DownloadableScheme("mailto"));
}

struct Fetched {
    bool ok = false;
    std::string data;
};

Fetched Fetch(const test::TempDir& dir, const std::string& address) {
    const std::string path = dir / "out";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Fetched f;
    {
        CDownload download(CanonicalAddress(address), fd);
        while (!download.WaitFor(100)) {
        }
        f.ok = download.Succeeded();
    }
    close(fd);
    std::ifstream in(path, std::ios::binary);
    f.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return f;
}

TEST(Download, FetchesFollowsAndFailsAsItShould) {
    test::LocalHttpServer server;
    ASSERT_NE(server.Port(), 0);
    test::TempDir dir;
    Fetched f = Fetch(dir, server.Url("/file"));
    EXPECT_TRUE(f.ok);
    EXPECT_EQ(f.data, "kestrel download\n");
    f = Fetch(dir, server.Url("/big"));
    EXPECT_TRUE(f.ok);
    EXPECT_EQ(f.data.size(), 1u << 20);
    EXPECT_EQ(static_cast<unsigned char>(f.data[513]), 1);
    f = Fetch(dir, server.Url("/redirect"));
    EXPECT_TRUE(f.ok);
    EXPECT_EQ(f.data, "kestrel download\n");
    f = Fetch(dir, server.Url("/agent"));
    EXPECT_EQ(f.data, "Kestrel");
    EXPECT_FALSE(Fetch(dir, server.Url("/loop")).ok);
    EXPECT_FALSE(Fetch(dir, server.Url("/missing")).ok);  // an error page is not the file
    EXPECT_FALSE(Fetch(dir, "http://127.0.0.1:1/file").ok);
}

TEST(Download, GoingAwayCancelsARunningTransfer) {
    // A server that accepts connections and never answers: the object must not wait for it.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    test::TempDir dir;
    const int fd = open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0600);
    const auto start = std::chrono::steady_clock::now();
    {
        CDownload download("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/never", fd);
        EXPECT_FALSE(download.WaitFor(200));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    close(fd);
    close(listener);
}

}  // namespace
}  // namespace kestrel
