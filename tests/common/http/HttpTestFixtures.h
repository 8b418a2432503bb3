#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>

#include "Logger.h"
#include "Win32.h"
#include "http/CurlTransport.h"
#include "https/CTestHttpServer.h"

namespace httptest {

// Points the launcher's HTTPS users at the test CA (and, when given, sends the service
// hosts to a test server) for the life of the object.
class ScopedTransport {
public:
    explicit ScopedTransport(const testsupport::CTestHttpServer* server = nullptr) : m_saved(GetCurlTransportSettings())
    {
        CurlTransportSettings settings;
        settings.caFile = testsupport::CTestHttpServer::CaFile();
        if (server) {
            settings.connectTo.push_back(server->ConnectTo(LAUNCHER_SERVICE_HOST_TEXT));
            settings.connectTo.push_back(server->ConnectTo("files.example.test"));
        }
        SetCurlTransportSettings(settings);
    }
    ~ScopedTransport() { SetCurlTransportSettings(m_saved); }

private:
    CurlTransportSettings m_saved;
};

// A fresh folder below the system's temporary folder, removed afterwards; paths come
// in the launcher's Windows form ("Z:\tmp\...") and in Linux form.
class TempFolder {
public:
    TempFolder()
    {
        std::string base = (std::filesystem::temp_directory_path() / "launcher-http-XXXXXX").string();
        m_path = mkdtemp(&base[0]);
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string Linux(const std::string& name) const { return m_path + "/" + name; }
    std::wstring Windows(const std::string& name) const
    {
        std::wstring path = L"Z:";
        for (char c : Linux(name)) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
        return path;
    }

private:
    std::string m_path;
};

// The launcher log's lines while the object lives. The log is switched to the debugger
// output alone, which the object collects; at the end it chooses its sinks again from the
// log folder, as at its first use.
class LogCapture {
public:
    LogCapture()
    {
        CLogger::GetInstance().Open("", CLogger::SINK_NONE | CLogger::SINK_DEBUGGER);
        Win32SetDebugOutputSink([this](const std::string& text) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_text += text;
        });
    }
    ~LogCapture()
    {
        Win32SetDebugOutputSink(nullptr);
        CLogger::GetInstance().Init();
    }
    // The first captured line holding needle, "" when none does.
    std::string LineWith(const std::string& needle) const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::istringstream lines(m_text);
        for (std::string line; std::getline(lines, line);)
            if (line.find(needle) != std::string::npos) return line;
        return std::string();
    }
    std::string Text() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_text;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_text.clear();
    }

private:
    mutable std::mutex m_lock;
    std::string m_text;
};

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteAll(const std::string& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

// Bytes that differ at every offset, so a wrong offset or a doubled block shows.
inline std::string Pattern(size_t size, unsigned seed = 7)
{
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(random());
    return data;
}

} // namespace httptest
