/*
 * Implements the public Downloader on top of a DownloadOptions record it owns. Setters write the
 * record directly; those that shape a run refuse with ALREADY_DOWNLOADING while IsActive sees a
 * handler not yet Stopped. start releases the previous EntryHandler under runMutex, stores the
 * URL, path and callbacks, and launches a new handler. pause, resume, stop and the speed limit
 * reach the running handler through CurrentRun, and the size query reads that handler's slice
 * manager.
 */
#include "Downloader.h"

#include <mutex>

#include <curl/curl.h>

#include "DownloadOptions.h"
#include "EntryHandler.h"
#include "Slice.h"
#include "SliceManager.h"

namespace DOWNLOADER {

namespace {
const int kMaxThreadNum = 100;
const int kDefaultConnectionTimeout = 3000;
const long long kDefaultSliceSize = 10485760;

// Answers a refused start on another thread, as an accepted one would be.
std::shared_future<Result> Refuse(Result code, ResultFunctor resultFunctor)
{
    // The refusal runs on a new thread, so the callback is never called from inside start, just as
    // with an accepted start.
    return std::async(std::launch::async,
                      [code, resultFunctor] {
                          if (resultFunctor) {
                              resultFunctor(code);
                          }
                          return code;
                      })
        .share();
}

std::mutex& GlobalInitMutex()
{
    static std::mutex mutex;
    return mutex;
}
// Guarded by GlobalInitMutex. GlobalUnInit does not reset it, so a GlobalInit after cleanup does
// nothing.
bool g_globalInitDone = false;
} // namespace

Downloader::Downloader() : m_d(new DownloadOptions) {}

Downloader::~Downloader()
{
    // The handler is taken out under the lock and released after it. Its destructor waits for the
    // run's thread, so that wait never blocks other users of runMutex.
    std::shared_ptr<EntryHandler> run;
    {
        std::lock_guard<std::mutex> lock(m_d->runMutex);
        run.swap(m_d->entryHandler);
    }
    run.reset();
    // Deleted after this object's reference to the run is released; the run thread reads these
    // options through a plain pointer.
    delete m_d;
}

void Downloader::GlobalInit()
{
    std::lock_guard<std::mutex> lock(GlobalInitMutex());
    if (!g_globalInitDone) {
        g_globalInitDone = true;
        curl_global_init(CURL_GLOBAL_ALL);
    }
}

void Downloader::GlobalUnInit()
{
    curl_global_cleanup();
}

void Downloader::setVerboseOutput(OutputFunctor output)
{
    m_d->verboseOutput = std::move(output);
}

void Downloader::setErrorOutput(OutputFunctor output)
{
    m_d->errorOutput = std::move(output);
}

static bool IsActive(DownloadOptions* d)
{
    std::lock_guard<std::mutex> lock(d->runMutex);
    // A run whose thread has already set state to Stopped counts as inactive, even before its
    // handler is released.
    return d->entryHandler && d->entryHandler->state != Stopped;
}

static std::shared_ptr<EntryHandler> CurrentRun(DownloadOptions* d)
{
    std::lock_guard<std::mutex> lock(d->runMutex);
    return d->entryHandler;
}

Result Downloader::setThreadNum(int threadNum)
{
    if (IsActive(m_d)) {
        return ALREADY_DOWNLOADING;
    }
    if (threadNum > kMaxThreadNum) {
        return INVALID_THREAD_NUM;
    }
    m_d->threadNum = threadNum <= 0 ? 1 : threadNum;
    return SUCCESSED;
}

int Downloader::threadNum() const
{
    return m_d->threadNum;
}

std::string Downloader::url() const
{
    return m_d->url;
}

std::string Downloader::targetFilePath() const
{
    return m_d->targetFilePath;
}

long long Downloader::originFileSize() const
{
    std::shared_ptr<EntryHandler> run = CurrentRun(m_d);
    std::shared_ptr<SliceManager> manager = run ? run->CurrentSliceManager() : nullptr;
    if (!manager) {
        return -1;
    }
    // A known size wins. Otherwise the slices' announced totals are summed: two slices announcing
    // 400 and 600 bytes give 1000.
    if (manager->FileSize() > 0) {
        return manager->FileSize();
    }
    long long total = 0;
    for (const std::shared_ptr<Slice>& slice : manager->SlicesSnapshot()) {
        total += slice->announcedTotal;
    }
    return total;
}

DownloadState Downloader::state() const
{
    std::shared_ptr<EntryHandler> run = CurrentRun(m_d);
    return run ? static_cast<DownloadState>(run->state.load()) : Stopped;
}

Result Downloader::setNetworkConnectionTimeout(int milliseconds)
{
    m_d->networkConnectionTimeout = milliseconds <= 0 ? kDefaultConnectionTimeout : milliseconds;
    return SUCCESSED;
}

int Downloader::networkConnectionTimeout() const
{
    return m_d->networkConnectionTimeout;
}

Result Downloader::setFetchFileInfoRetryTimes(int retryTimes)
{
    m_d->fetchFileInfoRetryTimes = retryTimes <= 0 ? 1 : retryTimes;
    return SUCCESSED;
}

int Downloader::fetchFileInfoRetryTimes() const
{
    return m_d->fetchFileInfoRetryTimes;
}

Result Downloader::setTmpFileExpiredTime(int seconds)
{
    m_d->tmpFileExpiredTime = seconds;
    return SUCCESSED;
}

int Downloader::tmpFileExpiredTime() const
{
    return m_d->tmpFileExpiredTime;
}

Result Downloader::setMaxDownloadSpeed(int bytesPerSecond)
{
    int speed = bytesPerSecond <= 0 ? -1 : bytesPerSecond;
    // exchange stores the new cap and returns the old one. An unchanged cap skips the spreading,
    // for example 0 and -5 both become -1.
    int old = m_d->maxDownloadSpeed.exchange(speed);
    if (old == speed) {
        return SUCCESSED;
    }
    std::shared_ptr<EntryHandler> run = CurrentRun(m_d);
    if (!run || run->state == Stopped) {
        return SUCCESSED;
    }
    std::shared_ptr<SliceManager> manager = run->CurrentSliceManager();
    if (manager) {
        // The new cap goes straight to a live run's slice manager; with no manager it is only
        // stored.
        manager->SpreadSpeedCap(speed);
    }
    return SUCCESSED;
}

int Downloader::maxDownloadSpeed() const
{
    return m_d->maxDownloadSpeed;
}

int Downloader::currentDownloadSpeed() const
{
    return m_d->currentDownloadSpeed;
}

Result Downloader::setDiskCacheSize(int bytes)
{
    if (IsActive(m_d)) {
        return ALREADY_DOWNLOADING;
    }
    m_d->diskCacheSize = bytes < 0 ? 0 : bytes;
    return SUCCESSED;
}

int Downloader::diskCacheSize() const
{
    return m_d->diskCacheSize;
}

void Downloader::setCAPath(const std::string& caPath)
{
    m_d->caPath = caPath;
}

void Downloader::setDohUrlList(std::vector<std::string> dohUrlList)
{
    // An empty list is ignored, so this call cannot clear the stored list.
    if (!dohUrlList.empty()) {
        m_d->dohUrlList = std::move(dohUrlList);
    }
}

void Downloader::setStopEvent(Event* stopEvent)
{
    m_d->stopEvent = stopEvent;
}

Event* Downloader::stopEvent()
{
    return m_d->stopEvent;
}

void Downloader::setRedirectedUrlCheckEnabled(bool enabled)
{
    m_d->redirectedUrlCheckEnabled = enabled;
}

bool Downloader::redirectedUrlCheckEnabled() const
{
    return m_d->redirectedUrlCheckEnabled;
}

void Downloader::setContentMd5Enabled(bool enabled)
{
    m_d->contentMd5Enabled = enabled;
}

bool Downloader::contentMd5Enabled() const
{
    return m_d->contentMd5Enabled;
}

Result Downloader::setSlicePolicy(SlicePolicy policy, long long value)
{
    switch (policy) {
    case Auto:
        // Auto discards the given value; NoSlice stores it unchanged.
        value = 0;
        break;
    case FixedSliceSize:
        value = value <= 0 ? kDefaultSliceSize : value;
        break;
    case FixedSliceNum:
        value = value <= 0 ? 1 : value;
        break;
    case NoSlice:
        break;
    default:
        return INVALID_SLICE_POLICY;
    }
    m_d->slicePolicy = policy;
    m_d->slicePolicyValue = value;
    return SUCCESSED;
}

void Downloader::slicePolicy(SlicePolicy& policy, long long& value) const
{
    policy = m_d->slicePolicy;
    value = m_d->slicePolicyValue;
}

Result Downloader::setHashVerifyPolicy(HashVerifyPolicy policy, HashType hashType, const std::string& hash)
{
    if (IsActive(m_d)) {
        return ALREADY_DOWNLOADING;
    }
    m_d->hashVerifyPolicy = policy;
    m_d->hashType = hashType;
    m_d->hash = hash;
    return SUCCESSED;
}

void Downloader::hashVerifyPolicy(HashVerifyPolicy& policy, HashType& hashType, std::string& hash) const
{
    policy = m_d->hashVerifyPolicy;
    hashType = m_d->hashType;
    hash = m_d->hash;
}

std::shared_future<Result> Downloader::start(const std::string& url, const std::string& targetFilePath,
                                             ResultFunctor resultFunctor, ProgressFunctor progressFunctor,
                                             SpeedFunctor speedFunctor)
{
    if (IsActive(m_d)) {
        return Refuse(ALREADY_DOWNLOADING, resultFunctor);
    }
    if (url.empty()) {
        return Refuse(INVALID_URL, resultFunctor);
    }
    if (targetFilePath.empty()) {
        return Refuse(INVALID_TARGET_FILE_PATH, resultFunctor);
    }
    // The previous run has ended (it is not active), so dropping its record
    // waits only for its thread to return.
    std::shared_ptr<EntryHandler> previous;
    {
        std::lock_guard<std::mutex> lock(m_d->runMutex);
        previous.swap(m_d->entryHandler);
    }
    previous.reset();
    // Options are written only after the previous run is released, so its thread cannot read them
    // while they change.
    m_d->url = url;
    m_d->targetFilePath = targetFilePath;
    m_d->resultFunctor = std::move(resultFunctor);
    m_d->progressFunctor = std::move(progressFunctor);
    m_d->speedFunctor = std::move(speedFunctor);
    std::shared_ptr<EntryHandler> run = std::make_shared<EntryHandler>();
    {
        std::lock_guard<std::mutex> lock(m_d->runMutex);
        m_d->entryHandler = run;
    }
    // Launch keeps the plain pointer to these options, which is why they must outlive the handler.
    return run->Launch(m_d);
}

void Downloader::pause(const bool& flag)
{
    std::shared_ptr<EntryHandler> run = CurrentRun(m_d);
    if (run) {
        run->pauseArgument = flag;
        run->pauseFlag = true;
        // state becomes Paused at once, so state() reports it before the transfer loop reacts.
        run->state = Paused;
        // The transfer loop may sit in a wait of up to a second.
        run->Wake();
    }
}

void Downloader::resume()
{
    std::shared_ptr<EntryHandler> run = CurrentRun(m_d);
    if (run) {
        run->pauseFlag = false;
        run->state = Downloading;
    }
}

void Downloader::stop()
{
    std::shared_ptr<EntryHandler> run = CurrentRun(m_d);
    // finishedEvent doubles as the stop signal, and the run checks it through StopSeen. A second
    // stop finds it set and does nothing.
    if (run && !m_d->finishedEvent.isSetted()) {
        // RequestStop sets stopFlag and wakes any pending libcurl poll, so the run notices without
        // waiting out its timeout.
        run->RequestStop();
        m_d->finishedEvent.set();
    }
}

} // namespace DOWNLOADER
