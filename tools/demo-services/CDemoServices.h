#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "CDemoCertificateAuthority.h"
#include "DemoLauncherUpdate.h"
#include "DemoPackage.h"
#include "DemoPackageRoutes.h"

namespace httplib {
class Server;
}

// The publisher's services as the demo offers them, over HTTPS on 127.0.0.1 with a
// certificate of a CA made at start: the package-version answer at
// "/sdk/pc/config/pkgVerCheck" (for a form whose sign is right), the packages below
// "/packages/" and again below "/backup/packages/" (with HEAD and byte ranges, so downloads
// resume, and with the faults of SetPackageFaults), the cloud configuration at
// "/sdk-hot-deploy/featureFlag/client/config" and the event collector at
// "/log/collector/api/report".
class CDemoServices {
public:
    // Receives one line for each request worth telling (an event received, a record
    // refused, a configuration asked); called on the server's threads, one at a time.
    using LineSink = std::function<void(const std::string& line)>;

    explicit CDemoServices(LineSink sink = nullptr);
    ~CDemoServices();
    CDemoServices(const CDemoServices&) = delete;
    CDemoServices& operator=(const CDemoServices&) = delete;

    // Makes the CA, writes its certificate to caFile (a Linux path) and serves package
    // (its file below packagesFolder) on port, 0 for any free one. False, with Error(),
    // when the CA, its file or the port failed.
    bool Start(const DemoPackage& package, const std::string& packagesFolder, const std::string& caFile, int port = 0);
    // Offers patch in the version answer from now on (before Start, or while running).
    void SetPatch(const DemoPatch& patch);
    // From now on the version check answers only a form whose sign is right under secret
    // (which may be "", as a Launcher without the setting signs); until the first call
    // every form is answered.
    void SetSignSecret(const std::string& secret);
    // The faults the package downloads show from now on (before Start, or while running).
    void SetPackageFaults(const DemoPackageFaults& faults);
    // Offers update as a newer launcher from now on: the version answer names it in its
    // launcher_info, and its installer is served (before Start, or while running).
    void SetLauncherUpdate(const DemoLauncherUpdate& update);
    // Ends every connection and the server's thread; idempotent.
    void Stop();

    int Port() const { return m_port; }
    // "https://127.0.0.1:PORT": the base address of the publisher's services.
    std::string BaseUrl() const;
    // The base address of the event-log service: BaseUrl() followed by "/log".
    std::string LogBaseUrl() const;
    // The PEM file of the CA that clients must trust.
    const std::string& CaFile() const { return m_caFile; }
    const std::string& Error() const { return m_error; }

private:
    void AddRoutes();
    bool CurrentLauncherUpdate(DemoLauncherUpdate& update);
    void Tell(const std::string& line);

    CDemoCertificateAuthority m_authority;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    LineSink m_sink;
    std::mutex m_sinkLock;
    DemoPackage m_package;
    DemoPatch m_patch;
    bool m_hasPatch = false;
    std::string m_signSecret;
    bool m_checkSign = false;
    std::unique_ptr<CDemoPackageRoutes> m_packageRoutes;
    DemoPackageFaults m_packageFaults;
    DemoLauncherUpdate m_launcherUpdate;
    bool m_hasLauncherUpdate = false;
    // m_patch, m_hasPatch, m_signSecret, m_checkSign, m_packageRoutes and m_packageFaults,
    // m_launcherUpdate and m_hasLauncherUpdate
    std::mutex m_answerLock;
    std::string m_caFile;
    std::string m_error;
    int m_port = 0;
};
