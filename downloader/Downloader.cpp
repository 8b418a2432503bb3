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
bool g_globalInitDone = false;
} // namespace

Downloader::Downloader() : d_(new DownloadOptions) {}

Downloader::~Downloader()
{
    std::shared_ptr<EntryHandler> run;
    {
        std::lock_guard<std::mutex> lock(d_->runMutex);
        run.swap(d_->entryHandler);
    }
    run.reset();
    delete d_;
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
    d_->verboseOutput = std::move(output);
}

void Downloader::setErrorOutput(OutputFunctor output)
{
    d_->errorOutput = std::move(output);
}

static bool IsActive(DownloadOptions* d)
{
    std::lock_guard<std::mutex> lock(d->runMutex);
    return d->entryHandler && d->entryHandler->state != Stopped;
}

static std::shared_ptr<EntryHandler> CurrentRun(DownloadOptions* d)
{
    std::lock_guard<std::mutex> lock(d->runMutex);
    return d->entryHandler;
}

Result Downloader::setThreadNum(int threadNum)
{
    if (IsActive(d_)) {
        return ALREADY_DOWNLOADING;
    }
    if (threadNum > kMaxThreadNum) {
        return INVALID_THREAD_NUM;
    }
    d_->threadNum = threadNum <= 0 ? 1 : threadNum;
    return SUCCESSED;
}

int Downloader::threadNum() const
{
    return d_->threadNum;
}

std::string Downloader::url() const
{
    return d_->url;
}

std::string Downloader::targetFilePath() const
{
    return d_->targetFilePath;
}

long long Downloader::originFileSize() const
{
    std::shared_ptr<EntryHandler> run = CurrentRun(d_);
    std::shared_ptr<SliceManager> manager = run ? run->CurrentSliceManager() : nullptr;
    if (!manager) {
        return -1;
    }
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
    std::shared_ptr<EntryHandler> run = CurrentRun(d_);
    return run ? static_cast<DownloadState>(run->state.load()) : Stopped;
}

Result Downloader::setNetworkConnectionTimeout(int milliseconds)
{
    d_->networkConnectionTimeout = milliseconds <= 0 ? kDefaultConnectionTimeout : milliseconds;
    return SUCCESSED;
}

int Downloader::networkConnectionTimeout() const
{
    return d_->networkConnectionTimeout;
}

Result Downloader::setFetchFileInfoRetryTimes(int retryTimes)
{
    d_->fetchFileInfoRetryTimes = retryTimes <= 0 ? 1 : retryTimes;
    return SUCCESSED;
}

int Downloader::fetchFileInfoRetryTimes() const
{
    return d_->fetchFileInfoRetryTimes;
}

Result Downloader::setTmpFileExpiredTime(int seconds)
{
    d_->tmpFileExpiredTime = seconds;
    return SUCCESSED;
}

int Downloader::tmpFileExpiredTime() const
{
    return d_->tmpFileExpiredTime;
}

Result Downloader::setMaxDownloadSpeed(int bytesPerSecond)
{
    int speed = bytesPerSecond <= 0 ? -1 : bytesPerSecond;
    int old = d_->maxDownloadSpeed.exchange(speed);
    if (old == speed) {
        return SUCCESSED;
    }
    std::shared_ptr<EntryHandler> run = CurrentRun(d_);
    if (!run || run->state == Stopped) {
        return SUCCESSED;
    }
    std::shared_ptr<SliceManager> manager = run->CurrentSliceManager();
    if (manager) {
        manager->SpreadSpeedCap(speed);
    }
    return SUCCESSED;
}

int Downloader::maxDownloadSpeed() const
{
    return d_->maxDownloadSpeed;
}

int Downloader::currentDownloadSpeed() const
{
    return d_->currentDownloadSpeed;
}

Result Downloader::setDiskCacheSize(int bytes)
{
    if (IsActive(d_)) {
        return ALREADY_DOWNLOADING;
    }
    d_->diskCacheSize = bytes < 0 ? 0 : bytes;
    return SUCCESSED;
}

int Downloader::diskCacheSize() const
{
    return d_->diskCacheSize;
}

void Downloader::setCAPath(const std::string& caPath)
{
    d_->caPath = caPath;
}

void Downloader::setDohUrlList(std::vector<std::string> dohUrlList)
{
    if (!dohUrlList.empty()) {
        d_->dohUrlList = std::move(dohUrlList);
    }
}

void Downloader::setStopEvent(Event* stopEvent)
{
    d_->stopEvent = stopEvent;
}

Event* Downloader::stopEvent()
{
    return d_->stopEvent;
}

void Downloader::setRedirectedUrlCheckEnabled(bool enabled)
{
    d_->redirectedUrlCheckEnabled = enabled;
}

bool Downloader::redirectedUrlCheckEnabled() const
{
    return d_->redirectedUrlCheckEnabled;
}

void Downloader::setContentMd5Enabled(bool enabled)
{
    d_->contentMd5Enabled = enabled;
}

bool Downloader::contentMd5Enabled() const
{
    return d_->contentMd5Enabled;
}

Result Downloader::setSlicePolicy(SlicePolicy policy, long long value)
{
    switch (policy) {
    case Auto:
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
    d_->slicePolicy = policy;
    d_->slicePolicyValue = value;
    return SUCCESSED;
}

void Downloader::slicePolicy(SlicePolicy& policy, long long& value) const
{
    policy = d_->slicePolicy;
    value = d_->slicePolicyValue;
}

Result Downloader::setHashVerifyPolicy(HashVerifyPolicy policy, HashType hashType, const std::string& hash)
{
    if (IsActive(d_)) {
        return ALREADY_DOWNLOADING;
    }
    d_->hashVerifyPolicy = policy;
    d_->hashType = hashType;
    d_->hash = hash;
    return SUCCESSED;
}

void Downloader::hashVerifyPolicy(HashVerifyPolicy& policy, HashType& hashType, std::string& hash) const
{
    policy = d_->hashVerifyPolicy;
    hashType = d_->hashType;
    hash = d_->hash;
}

std::shared_future<Result> Downloader::start(const std::string& url, const std::string& targetFilePath,
                                             ResultFunctor resultFunctor, ProgressFunctor progressFunctor,
                                             SpeedFunctor speedFunctor)
{
    if (IsActive(d_)) {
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
        std::lock_guard<std::mutex> lock(d_->runMutex);
        previous.swap(d_->entryHandler);
    }
    previous.reset();
    d_->url = url;
    d_->targetFilePath = targetFilePath;
    d_->resultFunctor = std::move(resultFunctor);
    d_->progressFunctor = std::move(progressFunctor);
    d_->speedFunctor = std::move(speedFunctor);
    std::shared_ptr<EntryHandler> run = std::make_shared<EntryHandler>();
    {
        std::lock_guard<std::mutex> lock(d_->runMutex);
        d_->entryHandler = run;
    }
    return run->Launch(d_);
}

void Downloader::pause(const bool& flag)
{
    std::shared_ptr<EntryHandler> run = CurrentRun(d_);
    if (run) {
        run->pauseArgument = flag;
        run->pauseFlag = true;
        run->state = Paused;
        // The transfer loop may sit in a wait of up to a second.
        run->Wake();
    }
}

void Downloader::resume()
{
    std::shared_ptr<EntryHandler> run = CurrentRun(d_);
    if (run) {
        run->pauseFlag = false;
        run->state = Downloading;
    }
}

void Downloader::stop()
{
    std::shared_ptr<EntryHandler> run = CurrentRun(d_);
    if (run && !d_->finishedEvent.isSetted()) {
        run->RequestStop();
        d_->finishedEvent.set();
    }
}

} // namespace DOWNLOADER
