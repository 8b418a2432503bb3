/*
 * Runs the demo's HTTPS services on the loopback address. Start makes a fresh CA, writes its
 * certificate to caFile and builds the TLS server from the server certificate. It then adds the
 * version check, launcher update, cloud configuration, event record, package, repair, network
 * probe and launcher info routes, binds, and runs the accept loop on m_thread. Handlers run on
 * server threads, so the answers set from outside (patch, launcher update, sign secret, package
 * faults) are kept under m_answerLock and copied out by the handlers. Sink lines go through Tell
 * under m_sinkLock, and Stop, also called by the destructor, stops the server and joins the
 * thread.
 */
#include "CDemoServices.h"

#include <Win32.h>
#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "DemoAnswers.h"
#include "DemoEventCollector.h"
#include "DemoLauncherInfo.h"
#include "DemoLauncherUpdate.h"
#include "DemoNetTry.h"
#include "DemoPackageRoutes.h"
#include "DemoRepairRoutes.h"
#include "DemoVersionCheck.h"

namespace fs = std::filesystem;

namespace {

// The services listen only on this address, so they can be reached only from the same machine.
const char kLoopback[] = "127.0.0.1";
// Larger bodies than any record or request of the launcher are refused unread.
const size_t kMaxBody = 1 << 20;

std::string OrNone(const std::string& value)
{
    return value.empty() ? std::string("(none)") : value;
}

// Control characters of a peer's text could forge or break the lines we print.
std::string Printable(const std::string& text)
{
    // Every byte below 0x20, and 0x7F, becomes '?', so "a\nb" prints as "a?b". Bytes of 0x80 and
    // above are kept, so UTF-8 text passes through.
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

} // namespace

CDemoServices::CDemoServices(LineSink sink) : m_sink(std::move(sink)) {}

CDemoServices::~CDemoServices()
{
    Stop();
}

bool CDemoServices::Start(const DemoPackage& package, const std::string& packagesFolder, const std::string& caFile,
                          int port)
{
    m_package = package;
    m_caFile = caFile;
    // The names cover the host name and both loopback addresses, so clients can use any of them.
    // On failure Start stops before any server exists.
    if (!m_authority.Make({"localhost", kLoopback, "::1"}) || !m_authority.WriteCaFile(caFile)) {
        m_error = m_authority.Error();
        return false;
    }
    m_server.reset(new httplib::SSLServer(m_authority.ServerCertificate(), m_authority.ServerKey()));
    if (!m_server->is_valid()) {
        m_error = "the TLS context could not be set up";
        return false;
    }
    // Bodies over kMaxBody are refused before any handler runs.
    m_server->set_payload_max_length(kMaxBody);
    AddRoutes();
    {
        // The package routes are made under the answer lock, because SetPackageFaults reads
        // m_packageRoutes from other threads.
        std::lock_guard<std::mutex> hold(m_answerLock);
        m_packageRoutes.reset(new CDemoPackageRoutes(packagesFolder));
        m_packageRoutes->SetFaults(m_packageFaults);
        m_packageRoutes->SetLineSink([this](const std::string& line) { Tell(line); });
    }
    m_packageRoutes->Add(*m_server);
    // The package's game folder lies beside its "packages" folder.
    std::string archive;
    Win32PathToLinux(m_package.archivePath, archive);
    // Two parents up from the archive is the folder that holds "packages". For
    // "/demo/packages/p.zip" with version 1.2, the repair root is "/demo/game-1.2".
    const std::string servicesFolder = fs::path(archive).parent_path().parent_path().string();
    AddDemoRepairRoutes(*m_server, servicesFolder + "/game-" + m_package.version, m_package.version);
    errno = 0;
    // Port 0 lets the server choose a free port, and a failed bind to a given port gives -1. errno
    // is saved right away so later calls cannot change it.
    m_port = port == 0 ? m_server->bind_to_any_port(kLoopback) : (m_server->bind_to_port(kLoopback, port) ? port : -1);
    if (m_port <= 0) {
        const int error = errno;
        m_error = "cannot listen on " + std::string(kLoopback) + ":" + std::to_string(port);
        if (error != 0) m_error += std::string(": ") + std::strerror(error);
        m_port = 0;
        return false;
    }
    // The diagnosis's probe list names the demo's own address, known once it listens.
    AddDemoNetTryRoutes(*m_server, BaseUrl());
    // The secret and flag are read under the lock on each request, so a SetSignSecret after Start
    // still applies.
    AddDemoLauncherInfoRoutes(
        *m_server, BaseUrl(),
        [this](std::string& secret) {
            std::lock_guard<std::mutex> hold(m_answerLock);
            secret = m_signSecret;
            return m_checkSign;
        },
        [this](const std::string& line) { Tell(line); });
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // A stop that comes before the accept loop runs would be lost, and the join would wait for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_server->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
}

void CDemoServices::AddRoutes()
{
    // The shared answer state is copied once under the lock, so a concurrent Set cannot mix old
    // and new values within one answer.
    m_server->Post("/sdk/pc/config/pkgVerCheck", [this](const httplib::Request& req, httplib::Response& res) {
        std::string secret;
        DemoPatch patch;
        bool hasPatch = false, checkSign = false;
        {
            std::lock_guard<std::mutex> hold(m_answerLock);
            secret = m_signSecret;
            patch = m_patch;
            hasPatch = m_hasPatch;
            checkSign = m_checkSign;
        }
        std::string why;
        const std::map<std::string, std::string> form = ReadPlainForm(req.body);
        // Signatures are checked only after SetSignSecret. A refusal carries 401 in the JSON body
        // while the HTTP status stays unchanged.
        if (checkSign && !CheckVersionCheckSign(form, secret, why)) {
            Tell("refused a version check: " + why);
            res.set_content(BuildStatusAnswer(401, why), "application/json");
            return;
        }
        const auto launcher = form.find("downloader_version");
        if (checkSign)
            Tell("version check answered for launcher " + (launcher == form.end() ? "(none)" : launcher->second));
        std::string answer = BuildVersionAnswer(m_package, BaseUrl(), hasPatch ? &patch : nullptr);
        DemoLauncherUpdate update;
        // The launcher update fields are merged into the answer only after SetLauncherUpdate has
        // been called.
        if (CurrentLauncherUpdate(update)) answer = WithLauncherInfo(answer, update, BaseUrl());
        res.set_content(answer, "application/json");
    });
    AddDemoLauncherUpdateRoutes(*m_server,
                                [this](DemoLauncherUpdate& update) { return CurrentLauncherUpdate(update); });
    m_server->Get("/sdk-hot-deploy/featureFlag/client/config",
                  [this](const httplib::Request& req, httplib::Response& res) {
                      Tell("cloud configuration asked: game " + OrNone(req.get_param_value("gameId")) + ", request " +
                           OrNone(req.get_param_value("requestId")));
                      res.set_content(BuildCloudConfigAnswer(), "application/json");
                  });
    m_server->Post("/log/collector/api/report", [this](const httplib::Request& req, httplib::Response& res) {
        // Unlike the version check, a refused event record also gets HTTP status 400.
        const DemoEventReport report = ReadEventRecord(req.body, req.get_header_value("V-Sign"));
        if (!report.accepted) {
            Tell("refused an event record: " + report.refusal);
            res.status = 400;
            res.set_content(BuildStatusAnswer(400, report.refusal), "application/json");
            return;
        }
        for (const std::string& line : report.lines) Tell(line);
        res.set_content(BuildStatusAnswer(0, "ok"), "application/json");
    });
}

void CDemoServices::SetLauncherUpdate(const DemoLauncherUpdate& update)
{
    std::lock_guard<std::mutex> hold(m_answerLock);
    m_launcherUpdate = update;
    m_hasLauncherUpdate = true;
}

// Always copies the stored value out, but returns false until SetLauncherUpdate has been called.
bool CDemoServices::CurrentLauncherUpdate(DemoLauncherUpdate& update)
{
    std::lock_guard<std::mutex> hold(m_answerLock);
    update = m_launcherUpdate;
    return m_hasLauncherUpdate;
}

void CDemoServices::SetPatch(const DemoPatch& patch)
{
    std::lock_guard<std::mutex> hold(m_answerLock);
    m_patch = patch;
    m_hasPatch = true;
}

void CDemoServices::SetSignSecret(const std::string& secret)
{
    std::lock_guard<std::mutex> hold(m_answerLock);
    m_signSecret = secret;
    // Setting a secret turns on signature checks for both the version check and the launcher info
    // routes.
    m_checkSign = true;
}

void CDemoServices::SetPackageFaults(const DemoPackageFaults& faults)
{
    std::lock_guard<std::mutex> hold(m_answerLock);
    m_packageFaults = faults;
    // Passed on to the live routes when Start has already made them; otherwise Start applies the
    // stored faults.
    if (m_packageRoutes) m_packageRoutes->SetFaults(faults);
}

void CDemoServices::Tell(const std::string& line)
{
    // Without a sink, lines are dropped. The sink lock keeps lines from concurrent handlers from
    // interleaving.
    if (!m_sink) return;
    std::lock_guard<std::mutex> hold(m_sinkLock);
    m_sink(Printable(line));
}

void CDemoServices::Stop()
{
    if (m_server) m_server->stop();
    // A second call finds the thread no longer joinable and only calls stop again.
    if (m_thread.joinable()) m_thread.join();
}

std::string CDemoServices::BaseUrl() const
{
    // m_port is 0 before a successful Start, which gives ":0".
    return "https://" + std::string(kLoopback) + ":" + std::to_string(m_port);
}

std::string CDemoServices::LogBaseUrl() const
{
    return BaseUrl() + "/log";
}
