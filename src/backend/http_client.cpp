/*
 * Keeps one configured libcurl handle as a template and gives each request its own copy. create()
 * initialises libcurl, sets the user agent on the template and passes it to the client, which
 * frees it on destruction. new_request() copies it under the lock.
 */
#include "backend/http_client.hpp"

#include <curl/curl.h>

namespace quorvel::backend {

void CurlHandleDeleter::operator()(CURL* handle) const noexcept
{
    curl_easy_cleanup(handle);
}

Result<std::unique_ptr<HttpClient>> HttpClient::create(std::string user_agent)
{
    // curl_global_init is not thread-safe and must run once before any handle exists.
    static CURLcode const initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    // The static keeps the first outcome, so a failed initialisation is reported again on every
    // later call.
    if (initialised != CURLE_OK)
        return fail(curl_easy_strerror(initialised));

    CURL* settings = curl_easy_init();
    if (!settings)
        return fail("libcurl could not create a handle");
    if (CURLcode set = curl_easy_setopt(settings, CURLOPT_USERAGENT, user_agent.c_str()); set != CURLE_OK) {
        // No client owns the handle yet, so this path frees it.
        curl_easy_cleanup(settings);
        return fail(curl_easy_strerror(set));
    }
    return std::unique_ptr<HttpClient>(new HttpClient(std::move(user_agent), settings));
}

HttpClient::HttpClient(std::string user_agent, CURL* settings)
    : m_user_agent(std::move(user_agent))
    , m_settings(settings)
{
}

HttpClient::~HttpClient()
{
    curl_easy_cleanup(m_settings);
}

CurlHandle HttpClient::new_request() const
{
    std::lock_guard lock(m_settings_lock);
    return CurlHandle(curl_easy_duphandle(m_settings));
}

}
