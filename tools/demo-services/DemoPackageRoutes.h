#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
}

// Faults the demo's package downloads can be told to show, to try the launcher's resume,
// backup and verification roads by hand or in tests.
struct DemoPackageFaults {
    // The main address ("/packages/") answers 503 to HEAD and GET; the backup serves.
    bool failMain = false;
    // The next GET of a package, on either address, drops its connection after this many
    // bytes of its body, once; -1 for none.
    long long cutOnceAfter = -1;
    // Packages are served with one byte changed, so their MD5 no longer matches the answer.
    bool damaged = false;
};

// Serves the files of one folder below "/packages/" (the main address) and again below
// "/backup/packages/" (the backup address), with HEAD and one byte range per request, as
// a download server does; names that are not plain file names are refused with 404.
// The faults may change while the server runs; the server's threads read them.
class CDemoPackageRoutes {
public:
    explicit CDemoPackageRoutes(std::string folder);

    void Add(httplib::Server& server);
    void SetFaults(const DemoPackageFaults& faults);
    DemoPackageFaults Faults() const;
    // Receives a line when a transfer is cut by the fault and when a GET asks for a byte
    // range (a resumed download); called on the server's threads. Set before Add.
    void SetLineSink(std::function<void(const std::string& line)> sink);

    // The byte a damaged package has changed: the middle one.
    static long long DamagedOffset(long long size) { return size / 2; }

private:
    void Serve(const std::string& name, bool backup, const httplib::Request& request, httplib::Response& response);

    std::string m_folder;
    std::function<void(const std::string& line)> m_sink;
    mutable std::mutex m_lock; // m_faults
    DemoPackageFaults m_faults;
};
