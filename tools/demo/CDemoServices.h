#pragma once

#include <memory>
#include <string>
#include <thread>

#include "DemoPackage.h"

namespace httplib {
class Server;
}

// The publisher's services as the demo offers them, on 127.0.0.1 at a free port:
// the package-version answer at "/sdk/pc/config/pkgVerCheck" and the packages
// below "/packages/" (with byte ranges, so downloads resume).
class CDemoServices {
public:
    CDemoServices();
    ~CDemoServices();
    CDemoServices(const CDemoServices&) = delete;
    CDemoServices& operator=(const CDemoServices&) = delete;

    // Starts serving package; false when no port could be bound.
    bool Start(const DemoPackage& package, const std::string& packagesFolder);
    // "http://127.0.0.1:PORT".
    std::string BaseUrl() const;

private:
    std::string VersionAnswer() const;

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    DemoPackage m_package;
    int m_port = 0;
};
