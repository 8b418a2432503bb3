#include "support/InProcessLauncher.h"

#include <chrono>
#include <thread>

#include "CNetTryHelp.h"
#include "CWorkerRegistry.h"
#include "tcp/CTcpListener.h"

namespace {

class LauncherCloseDuringDiagnosisTest : public CInProcessLauncherTest {};

} // namespace

// The silent diagnosis runs on the cloud configuration's counted thread; its probes wait
// on targets that accept and never answer. Closing the launcher ends the probe under way
// and the whole shutdown (its wait for the workers included) within 2 s, with libcurl
// taken down after the run.
TEST_F(LauncherCloseDuringDiagnosisTest, CloseDuringASilentRunAgainstStalledTargetsEndsWithinTwoSeconds)
{
    testsupport::CTcpListener stalled(true);
    stalled.Start();
    ASSERT_TRUE(Start());
    CNetTryHelp* help = CNetTryHelp::GetInstance();
    std::vector<FNetTryTarget> targets;
    for (int protocol : {1, 6, 5}) {
        FNetTryTarget target;
        target.address = protocol == 5 ? stalled.Url("wss", "/ws") : stalled.Url("https", "/probe.bin");
        target.protocol = protocol;
        targets.push_back(target);
    }
    help->SetTargets(targets);
    const int ticket = CWorkerRegistry::Instance().BeginJob("cloud configuration");
    ASSERT_NE(0, ticket);
    std::thread silent([help, ticket] {
        help->Run(true);
        CWorkerRegistry::Instance().EndJob(ticket);
    });
    ASSERT_TRUE(stalled.WaitForAccepted(1, 5000)) << "the first probe never connected";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const auto start = std::chrono::steady_clock::now();
    Close();
    ShutDown();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    silent.join();
    EXPECT_LE(seconds, 2.0);
    EXPECT_EQ(1, stalled.Accepted()) << "no further probe starts after the close";
    EXPECT_FALSE(m_folder->LogHas("libcurl stays set up: workers still run"));
    EXPECT_FALSE(m_folder->LogHas("the main window object stays for the workers that still run"));
}
