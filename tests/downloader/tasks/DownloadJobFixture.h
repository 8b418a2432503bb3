#pragma once

#include <list>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Sandbox.h"
#include "TaskTestKit.h"
#include "https/CTestHttpServer.h"
#include "models/DownloadItem.h"

// A loopback HTTPS server and a sandbox drive D: for one test, with the
// machine's network adapters replaced by one connected adapter.
class DownloadJobFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // count bytes that differ from file to file (seed).
    static std::string Content(size_t count, unsigned seed);
    // MD5 of the bytes in lower-case hex.
    static std::string Md5(const std::string& bytes);

    // An item for "/<name>" (served with content when serve is set), backed up
    // by "/backup/<name>", written to D:\<name>, with the content's size and,
    // when withMd5 is set, its MD5.
    DownloadItem Item(const std::string& name, const std::string& content, bool withMd5 = true, bool serve = true);
    // A gate that lives as long as the fixture and opens before the server stops.
    Gate* NewGate();
    // Serves content at path, but holds every GET until the gate (from NewGate) opens.
    void ServeHeld(const std::string& path, const std::string& content, Gate* gate);
    // Serves content at path, sending its first bytes and then nothing more
    // until the server stops.
    void ServeStalled(const std::string& path, const std::string& content, size_t after = 1024);
    // Serves the adapters of a machine with (or without) a network connection.
    static void SetConnected(bool connected);

    // The file written for an item, or "" when it does not exist.
    std::string Downloaded(const std::string& name) const;
    bool Exists(const std::string& name) const;
    // GET and HEAD requests the server received for a path.
    size_t Gets(const std::string& path) const;
    size_t Heads(const std::string& path) const;
    // Waits until a GET for path has arrived.
    bool WaitForGet(const std::string& path, int timeoutMs = 20000) const;

    testsupport::CTestHttpServer m_server;
    std::unique_ptr<CSandbox> m_sandbox;
    // Gates of held routes, opened before the server stops.
    std::list<std::unique_ptr<Gate>> m_gates;
};
