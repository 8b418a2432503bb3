/*
 * Makes one blocking libcurl easy transfer per call. Certificate and host-name checks are on, the
 * time limit is 30 s, and the body is gathered through Append into the returned answer. The
 * answer's transfer code, status and body are all filled in even when the transfer fails.
 */
#include "support/HttpsFetch.h"

namespace {

size_t Append(char* data, size_t size, size_t count, void* body)
{
    // libcurl hands over size * count bytes. Returning that same count tells it all were taken,
    // and any other count aborts the transfer.
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

} // namespace

HttpsAnswer HttpsFetch(const std::string& url, const std::string& caFile, const std::string* post,
                       const std::vector<std::string>& headers)
{
    HttpsAnswer answer;
    CURL* handle = curl_easy_init();
    // If no handle is made, transfer stays CURLE_FAILED_INIT and status stays 0.
    if (handle == nullptr) return answer;
    curl_slist* list = nullptr;
    for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 30L);
    // Without this, libcurl's timeout handling may use signals, which do not suit a process with
    // other threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer.body);
    if (post != nullptr) {
        // libcurl does not copy POSTFIELDS data, so *post must live until curl_easy_perform
        // returns, as it does here. The explicit size lets the body contain zero bytes.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, post->data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post->size()));
    }
    answer.transfer = curl_easy_perform(handle);
    // The code is read even after a failure and stays 0 when no response came.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
    // The header list is freed only after the transfer, since libcurl reads it during the
    // transfer.
    curl_slist_free_all(list);
    curl_easy_cleanup(handle);
    return answer;
}
