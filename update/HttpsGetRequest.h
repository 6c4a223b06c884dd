#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace hlc
{

/*  One HTTPS GET at a time, abortable from another thread within milliseconds.

    Why not juce::WebInputStream: on Linux its curl loop sleeps in select() for as long as curl's next
    timer allows, which during a stalled TLS handshake is the whole connection time-out; cancel() from
    another thread only takes effect after that sleep, so an owner that must wait for its thread would wait
    seconds. Here the transfer sleeps in curl_multi_poll, which abort() wakes at once, and a name lookup that
    is still running is left behind instead of waited for.

    Certificate and host-name verification are always on, only https is spoken (redirects included), and
    the body is capped: a manifest is a few hundred bytes and an endpoint must not be able to fill memory.
*/
class HttpsGetRequest
{
public:
    struct Response
    {
        bool received = false;   // an HTTP response arrived (its status is known)
        int statusCode = 0;      // 0 when no response arrived
        juce::String body;       // as far as it arrived; empty when it is not valid UTF-8 or too large
    };

    static constexpr int maximumBodyBytes = 1 << 20;

    HttpsGetRequest() = default;

    // Blocks until the response has arrived, the transfer failed or abort() was called. After an abort,
    // returns at once with nothing received.
    Response get (const juce::String& address, int connectionTimeoutMs);

    // Ends a running get() and makes every later one return at once. Any thread.
    void abort();

    bool wasAborted() const noexcept { return aborted.load(); }

private:
    juce::CriticalSection activeLock;   // guards `active` between get() and abort()
    void* active = nullptr;             // the running transfer's CURLM handle
    std::atomic<bool> aborted { false };

    JUCE_DECLARE_NON_COPYABLE (HttpsGetRequest)
};

} // namespace hlc
