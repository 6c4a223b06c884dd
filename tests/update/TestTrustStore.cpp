#include "tests/update/TestTrustStore.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>
#include <string>

namespace
{
std::mutex trustMutex;
std::string trustedAuthorityFile;

using SetOption = CURLcode (*) (CURL*, CURLoption, ...);

SetOption realSetOption()
{
    static const auto real = reinterpret_cast<SetOption> (::dlsym (RTLD_NEXT, "curl_easy_setopt"));
    return real;
}
} // namespace

namespace hlc::test
{
void trustOnlyCertificateAuthority (const juce::File& pemFile)
{
    const std::lock_guard<std::mutex> guard (trustMutex);
    trustedAuthorityFile = pemFile == juce::File() ? std::string() : pemFile.getFullPathName().toStdString();
}
} // namespace hlc::test

/*  The test executable's own curl_easy_setopt, found before libcurl's by the linker: it passes every
    option through unchanged and, once a transfer's address is set, points that transfer's trust anchors at
    the test authority. The code under test and its TLS settings stay exactly as shipped.
*/
extern "C" CURLcode curl_easy_setopt (CURL* handle, CURLoption option, ...)
{
    const auto real = realSetOption();

    if (real == nullptr)
        return CURLE_FAILED_INIT;

    va_list arguments;
    va_start (arguments, option);
    CURLcode result;

    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = real (handle, option, va_arg (arguments, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = real (handle, option, va_arg (arguments, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = real (handle, option, va_arg (arguments, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = real (handle, option, va_arg (arguments, curl_off_t));
    else
        result = real (handle, option, va_arg (arguments, void*));

    va_end (arguments);

    if (option == CURLOPT_URL && result == CURLE_OK)
    {
        const std::lock_guard<std::mutex> guard (trustMutex);

        if (! trustedAuthorityFile.empty())
        {
            real (handle, CURLOPT_CAINFO, trustedAuthorityFile.c_str());
            real (handle, CURLOPT_CAPATH, static_cast<const char*> (nullptr));
        }
    }

    return result;
}
