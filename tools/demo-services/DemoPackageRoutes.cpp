/*
 * Serves package files from one folder under a main and a backup address, with faults injected per
 * request. Add routes both addresses to Serve. SetFaults and Faults share m_faults with the
 * server's threads under m_lock, and Serve copies the faults under that lock, taking the one-time
 * cut for itself so that only one GET gets it. The body is streamed by a content provider that can
 * stop after a byte count or change one byte, and the line sink reports ranged GETs and cuts.
 */
#include "DemoPackageRoutes.h"

// The platform's DELETE (through PathUtil.h) before httplib's resolver headers, whose own
// then stays quiet.
#include "PathUtil.h"
#include <httplib.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <vector>

CDemoPackageRoutes::CDemoPackageRoutes(std::string folder) : m_folder(std::move(folder)) {}

void CDemoPackageRoutes::Add(httplib::Server& server)
{
    // this is captured, so the object must outlive the server's handling of requests.
    server.Get("/packages/([^/]+)", [this](const httplib::Request& request, httplib::Response& response) {
        Serve(request.matches[1], false, request, response);
    });
    server.Get("/backup/packages/([^/]+)", [this](const httplib::Request& request, httplib::Response& response) {
        Serve(request.matches[1], true, request, response);
    });
}

void CDemoPackageRoutes::SetFaults(const DemoPackageFaults& faults)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_faults = faults;
}

void CDemoPackageRoutes::SetLineSink(std::function<void(const std::string& line)> sink)
{
    // Unlocked: it is set before Add, so the server's threads only ever read it.
    m_sink = std::move(sink);
}

DemoPackageFaults CDemoPackageRoutes::Faults() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_faults;
}

void CDemoPackageRoutes::Serve(const std::string& name, bool backup, const httplib::Request& request,
                               httplib::Response& response)
{
    // The name comes from the client: only a plain file name of the folder is served.
    const std::string path = m_folder + "/" + name;
    struct stat info {};
    // The stat test also refuses folders and anything else that is not a regular file.
    if (!IsSafeFileName(name) || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        response.status = 404;
        response.set_content("no such package", "text/plain");
        return;
    }
    DemoPackageFaults faults;
    long long cutAfter = -1;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        faults = m_faults;
        // A HEAD asks no body, so it does not use up the one cut.
        if (request.method == "GET" && m_faults.cutOnceAfter >= 0) {
            cutAfter = m_faults.cutOnceAfter;
            m_faults.cutOnceAfter = -1;
        }
    }
    // The cut was already taken above, so a GET on the main address that gets 503 still uses it
    // up.
    if (faults.failMain && !backup) {
        response.status = 503;
        response.set_content("the main package server is down", "text/plain");
        return;
    }
    const long long size = static_cast<long long>(info.st_size);
    const std::string where = backup ? "the backup address" : "the main address";
    if (m_sink && request.method == "GET" && request.has_header("Range"))
        m_sink("package " + name + " asked from " + where + " with Range " + request.get_header_value("Range"));
    // Only a transfer that carries the cut reports it; the lambda holds its own copy of the sink.
    std::function<void(const std::string&)> sinkOnCut = cutAfter >= 0 ? m_sink : nullptr;
    // A 1001-byte file has byte 500 changed.
    const long long damagedAt = faults.damaged ? DamagedOffset(size) : -1;
    auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
    // Counts the bytes this response has sent across provider calls; shared so every copy of the
    // lambda sees one count.
    auto sent = std::make_shared<long long>(0);
    response.set_header("Accept-Ranges", "bytes");
    response.set_content_provider(
        static_cast<size_t>(size), "application/octet-stream",
        [file, sent, cutAfter, damagedAt, sinkOnCut, name, where](size_t offset, size_t length,
                                                                  httplib::DataSink& sink) {
            // With cutAfter 1000 and 64 KiB calls, the first call sends 1000 bytes and the next
            // one reports the cut and returns false.
            if (cutAfter >= 0 && *sent >= cutAfter) {
                if (sinkOnCut)
                    sinkOnCut("package " + name + " cut on " + where + " after " + std::to_string(*sent) + " bytes");
                return false; // drops the connection
            }
            std::vector<char> block(std::min<size_t>(length, 64 * 1024));
            size_t take = block.size();
            // Shortens the read so sent never passes cutAfter.
            if (cutAfter >= 0) take = std::min<size_t>(take, static_cast<size_t>(cutAfter - *sent));
            file->clear();
            file->seekg(static_cast<std::streamoff>(offset));
            file->read(block.data(), static_cast<std::streamsize>(take));
            const size_t got = static_cast<size_t>(file->gcount());
            if (got == 0) return false;
            // damagedAt is a file offset, so a range covering it gets the changed byte and a range
            // that does not is sent unchanged.
            if (damagedAt >= static_cast<long long>(offset) && damagedAt < static_cast<long long>(offset + got))
                block[static_cast<size_t>(damagedAt - static_cast<long long>(offset))] ^= 0x5A;
            *sent += static_cast<long long>(got);
            return sink.write(block.data(), got);
        });
}
