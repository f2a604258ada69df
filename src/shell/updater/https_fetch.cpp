// libcurl is initialised once per process (https_ready); every transfer uses its own easy handle.
#include "shell/updater/https_fetch.hpp"

#include <curl/curl.h>

#include <memory>

namespace quorvel::shell::updater {

namespace {

// State of one https_get call, handed to both libcurl callbacks as their user pointer. `body`
// never grows past `max_bytes`, which keeps the subtraction in on_body from wrapping. `observer`
// and `cancel` are borrowed and must outlive the transfer.
struct Transfer {
    CURL* handle = nullptr;
    std::string body;
    std::size_t max_bytes = 0;
    bool too_large = false;
    bool started = false;
    FetchObserver const* observer = nullptr;
    std::atomic<bool> const* cancel = nullptr;

    // Reports the start at most once: on_body calls it before the first chunk, and https_get calls
    // it after a successful end in case no chunk came. libcurl gives -1 when the length is
    // unknown, which becomes nullopt here.
    void announce()
    {
        if (started)
            return;
        started = true;
        if (observer == nullptr || !observer->started)
            return;
        curl_off_t length = -1;
        if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0)
            observer->started(std::nullopt);
        else
            observer->started(static_cast<std::uint64_t>(length));
    }
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t const length = size * count;
    // Compares with the room left rather than with a sum, which could overflow. With max_bytes 100
    // and 90 bytes held, a chunk of 10 fits, while one of 11 stops the transfer before any of it
    // is stored or reported.
    if (length > transfer->max_bytes - transfer->body.size()) {
        transfer->too_large = true;
        return 0; // makes libcurl stop with CURLE_WRITE_ERROR
    }
    transfer->announce();
    transfer->body.append(data, length);
    if (transfer->observer != nullptr && transfer->observer->chunk)
        transfer->observer->chunk(length);
    return length;
}

// libcurl also calls this while no data arrives, so `cancel` takes effect during connecting or a
// stall. A nonzero return ends the transfer with CURLE_ABORTED_BY_CALLBACK, which https_get maps
// to Cancelled.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<Transfer*>(user);
    return transfer->cancel != nullptr && transfer->cancel->load() ? 1 : 0;
}

struct EasyDeleter {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};

}

bool https_ready()
{
    // The static keeps the first result, so a failed initialisation is not retried.
    static CURLcode const initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    return initialised == CURLE_OK;
}

tl::expected<std::string, FetchError> https_get(std::string const& url, FetchLimits const& limits,
                                                FetchObserver const& observer, std::atomic<bool> const* cancel)
{
    auto network = [](std::string message) { return tl::unexpected(FetchError { FetchFailure::Network, 0, std::move(message) }); };
    if (!https_ready())
        return network("libcurl could not be initialised");
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle)
        return network("libcurl could not create a handle");

    Transfer transfer;
    transfer.handle = handle.get();
    transfer.max_bytes = limits.max_bytes;
    transfer.observer = &observer;
    transfer.cancel = cancel;

    CURL* h = handle.get();
    // Every option below is a safety property; one that cannot be set stops the request rather
    // than running it with a weaker setting.
    CURLcode set = CURLE_OK;
    // Keeps the first failure. Later options are still applied, but the check after the last one
    // returns before anything is sent.
    auto option = [&set](CURLcode code) {
        if (set == CURLE_OK)
            set = code;
    };
    option(curl_easy_setopt(h, CURLOPT_URL, url.c_str()));
    option(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https"));
    option(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
    option(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L));
    option(curl_easy_setopt(h, CURLOPT_MAXREDIRS, limits.max_redirects));
    option(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L));
    option(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L));
    if (!limits.ca_file.empty())
        option(curl_easy_setopt(h, CURLOPT_CAINFO, limits.ca_file.c_str()));
    option(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L)); // no SIGALRM from a worker thread
    option(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count())));
    if (limits.total_timeout.count() > 0)
        option(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_timeout.count())));
    option(curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L));
    option(curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall_timeout.count())));
    // Refuses early when the announced length is too large. A body without an announced length can
    // get past this, and libcurl reads 0 as no limit; the count in on_body enforces max_bytes in
    // both cases.
    option(curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes)));
    option(curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L));
    option(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body));
    option(curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer));
    // Progress callbacks are off by default; without this line on_progress would not run and
    // `cancel` would have no effect.
    option(curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L));
    option(curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress));
    option(curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer));
    if (!limits.user_agent.empty())
        option(curl_easy_setopt(h, CURLOPT_USERAGENT, limits.user_agent.c_str()));
    if (set != CURLE_OK)
        return network(curl_easy_strerror(set));

    CURLcode const done = curl_easy_perform(h);
    // Tested before the general error case: a refusal by on_body comes back as CURLE_WRITE_ERROR
    // and would otherwise be reported as Network.
    if (transfer.too_large || done == CURLE_FILESIZE_EXCEEDED)
        return tl::unexpected(FetchError { FetchFailure::TooLarge, 0, {} });
    if (done == CURLE_ABORTED_BY_CALLBACK)
        return tl::unexpected(FetchError { FetchFailure::Cancelled, 0, {} });
    // CURLOPT_FAILONERROR turns a status of 400 or more into this code, so an error page is not
    // returned as the body.
    if (done == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        return tl::unexpected(FetchError { FetchFailure::HttpStatus, status, {} });
    }
    if (done != CURLE_OK)
        return network(curl_easy_strerror(done));
    transfer.announce(); // an empty body still starts and ends
    return std::move(transfer.body);
}

}
