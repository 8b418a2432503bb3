/*
 * Helpers for the download job tests. SetUp gives each test a fresh sandbox drive, one connected
 * fake adapter and a running HTTPS server. TearDown opens every gate before it stops the server,
 * then clears the adapter source and the sandbox. Content makes repeatable pseudo-random bytes,
 * Item builds a DownloadItem that points at the server, and ServeHeld and ServeStalled install
 * routes that keep downloads in flight. The remaining helpers read the sandbox drive and the
 * server's request log.
 */
#include "DownloadJobFixture.h"

#include <chrono>
#include <thread>

#include "DigestUtil.h"
#include "Win32.h"
#include "WinAdapters.h"

using testsupport::ContentReply;
using testsupport::CTestHttpServer;
using testsupport::TestHttpReply;
using testsupport::TestHttpRequest;

void DownloadJobFixture::SetUp()
{
    m_sandbox.reset(new CSandbox);
    SetConnected(true);
    m_server.Start();
}

void DownloadJobFixture::TearDown()
{
    // A ServeHeld handler blocks for up to 60 s on its gate, so the gates are opened before the
    // server is stopped.
    for (const std::unique_ptr<Gate>& gate : m_gates) {
        gate->Open();
    }
    m_server.Stop();
    Win32SetAdapterSource(nullptr);
    m_sandbox.reset();
}

std::string DownloadJobFixture::Content(size_t count, unsigned seed)
{
    std::string bytes(count, '\0');
    // The same seed and count always give the same bytes, and different seeds give different
    // streams.
    unsigned state = seed * 2654435761u + 1;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        // Each byte is taken from bits 16 to 23 of the state.
        c = static_cast<char>(state >> 16);
    }
    return bytes;
}

std::string DownloadJobFixture::Md5(const std::string& bytes)
{
    std::string hex;
    Md5Hex(bytes, hex);
    return hex;
}

DownloadItem DownloadJobFixture::Item(const std::string& name, const std::string& content, bool withMd5, bool serve)
{
    if (serve) {
        m_server.ServeContent("/" + name, content);
    }
    DownloadItem item;
    item.url = m_server.Url("/" + name);
    item.backup_url = m_server.Url("/backup/" + name);
    // Without withMd5 the item carries an empty md5.
    item.md5 = withMd5 ? Md5(content) : "";
    item.target_path = "D:\\" + name;
    item.size = static_cast<long long>(content.size());
    return item;
}

Gate* DownloadJobFixture::NewGate()
{
    m_gates.push_back(std::unique_ptr<Gate>(new Gate));
    return m_gates.back().get();
}

void DownloadJobFixture::ServeHeld(const std::string& path, const std::string& content, Gate* gate)
{
    m_server.Route(path, [content, gate](const TestHttpRequest& request) {
        // HEAD is answered at once, and only GET waits, for at most 60000 ms even if the gate
        // never opens.
        if (request.method != "HEAD") {
            gate->Wait(60000);
        }
        return ContentReply(request, content);
    });
}

void DownloadJobFixture::ServeStalled(const std::string& path, const std::string& content, size_t after)
{
    m_server.Route(path, [content, after](const TestHttpRequest& request) {
        TestHttpReply reply = ContentReply(request, content);
        if (request.method != "HEAD") {
            // HEAD gets the whole reply, and only a GET stalls after its first after bytes.
            reply.stallAfter = after;
        }
        return reply;
    });
}

void DownloadJobFixture::SetConnected(bool connected)
{
    Win32SetAdapterSource([connected] {
        std::vector<Win32AdapterFact> adapters;
        Win32AdapterFact wired;
        wired.name = "eth0";
        wired.address = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
        // The disconnected machine keeps its adapter but has an empty address and mask.
        wired.ipv4 = connected ? "192.0.2.10" : "";
        wired.mask = connected ? "255.255.255.0" : "";
        wired.index = 2;
        adapters.push_back(wired);
        return adapters;
    });
}

std::string DownloadJobFixture::Downloaded(const std::string& name) const
{
    // Widens each char one by one, which keeps ASCII names as they are.
    std::wstring path = L"D:\\" + std::wstring(name.begin(), name.end());
    return m_sandbox->Exists(path) ? m_sandbox->ReadFile(path) : std::string();
}

bool DownloadJobFixture::Exists(const std::string& name) const
{
    return m_sandbox->Exists(L"D:\\" + std::wstring(name.begin(), name.end()));
}

static size_t CountRequests(const CTestHttpServer& server, const std::string& path, const char* method)
{
    size_t n = 0;
    for (const TestHttpRequest& request : server.Requests(path)) {
        // Only requests whose method matches exactly are counted.
        n += request.method == method ? 1 : 0;
    }
    return n;
}

size_t DownloadJobFixture::Gets(const std::string& path) const
{
    return CountRequests(m_server, path, "GET");
}

size_t DownloadJobFixture::Heads(const std::string& path) const
{
    return CountRequests(m_server, path, "HEAD");
}

bool DownloadJobFixture::WaitForGet(const std::string& path, int timeoutMs) const
{
    // Polls the GET count until it is above zero or the timeout passes.
    return WaitUntil([&] { return Gets(path) > 0; }, timeoutMs);
}
