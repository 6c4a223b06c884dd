#include "update/HttpsGetRequest.h"

#include <curl/curl.h>

#include <string>

namespace hlc
{
namespace
{
struct Transfer
{
    std::string body;
    bool tooLarge = false;
};

size_t collectBody (char* data, size_t size, size_t count, void* userData)
{
    auto& transfer = *static_cast<Transfer*> (userData);
    const auto bytes = size * count;

    if (transfer.body.size() + bytes > (size_t) HttpsGetRequest::maximumBodyBytes)
    {
        transfer.tooLarge = true;
        return 0; // ends the transfer
    }

    transfer.body.append (data, bytes);
    return bytes;
}

void initialiseCurlOnce()
{
    static const bool initialised = [] { return curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    juce::ignoreUnused (initialised);
}
} // namespace

HttpsGetRequest::Response HttpsGetRequest::get (const juce::String& address, int connectionTimeoutMs)
{
    initialiseCurlOnce();

    Response response;
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();

    if (easy == nullptr || multi == nullptr)
    {
        if (easy != nullptr)
            curl_easy_cleanup (easy);

        if (multi != nullptr)
            curl_multi_cleanup (multi);

        return response;
    }

    Transfer transfer;
    const auto url = address.toStdString();
    const long timeoutSeconds = (long) juce::jmax (1, (connectionTimeoutMs + 999) / 1000);

    // curl looks names up on a thread of its own, and by default ending a transfer during a lookup (an abort,
    // or the connection time-out running out) waits for getaddrinfo to give up: resolv.conf's timeout times
    // its attempts, 10 s by default, with a name server that does not answer. With this the lookup thread is
    // left to finish by itself. A libcurl older than 7.87 refuses the option and transfers as before.
    const auto quickExit = curl_easy_setopt (easy, CURLOPT_QUICK_EXIT, 1L);
    juce::ignoreUnused (quickExit);

    bool ready = curl_easy_setopt (easy, CURLOPT_URL, url.c_str()) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_HTTPGET, 1L) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_MAXREDIRS, 5L) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) connectionTimeoutMs) == CURLE_OK
              // A server that connects and then stalls would otherwise hold the check forever.
              && curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, 100L) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, timeoutSeconds) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, collectBody) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_WRITEDATA, &transfer) == CURLE_OK
              && curl_multi_add_handle (multi, easy) == CURLM_OK;

    {
        const juce::ScopedLock sl (activeLock);

        if (aborted.load())
            ready = false;
        else
            active = multi;
    }

    CURLcode result = CURLE_OK;
    bool done = false;

    while (ready && ! aborted.load())
    {
        int running = 0;

        if (curl_multi_perform (multi, &running) != CURLM_OK)
            break;

        int queued = 0;

        while (CURLMsg* message = curl_multi_info_read (multi, &queued))
        {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            {
                result = message->data.result;
                done = true;
            }
        }

        if (done || running == 0)
            break;

        // abort() wakes this at once; the time-out only bounds how long curl's own timers can wait.
        if (curl_multi_poll (multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
            break;
    }

    {
        const juce::ScopedLock sl (activeLock);
        active = nullptr;
    }

    if (done && ! aborted.load())
    {
        long status = 0;

        if (curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0)
        {
            response.received = true;
            response.statusCode = (int) status;

            // A cut-off, oversized or undecodable body is handed on empty: it is no manifest.
            if (result == CURLE_OK && ! transfer.tooLarge
                && juce::CharPointer_UTF8::isValidString (transfer.body.data(), (int) transfer.body.size()))
                response.body = juce::String::fromUTF8 (transfer.body.data(), (int) transfer.body.size());
        }
    }

    curl_multi_remove_handle (multi, easy);
    curl_easy_cleanup (easy);
    curl_multi_cleanup (multi);
    return response;
}

void HttpsGetRequest::abort()
{
    aborted.store (true);

    const juce::ScopedLock sl (activeLock);

    if (active != nullptr)
        curl_multi_wakeup (static_cast<CURLM*> (active));
}

} // namespace hlc
