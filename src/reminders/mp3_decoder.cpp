// libmpg123 in feeder mode: the whole MP3 is handed over at open, so "needs more input" from
// the decoder can only mean the stream has ended (or never began, when no frame was found).
#include "reminders/mp3_decoder.hpp"

#include <mpg123.h>

#include <mutex>
#include <string>
#include <utility>

namespace quorvel::reminders {

namespace {

// Older libmpg123 releases need one process-wide initialisation that is not safe to race;
// newer ones ignore the call. Sound threads may open decoders at the same time.
void initialise_library_once()
{
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

}

void Mp3Decoder::HandleDeleter::operator()(mpg123_handle_struct* handle) const
{
    mpg123_delete(handle);
}

Mp3Decoder::Mp3Decoder(std::unique_ptr<mpg123_handle_struct, HandleDeleter> handle)
    : m_handle(std::move(handle))
{
}

Result<Mp3Decoder> Mp3Decoder::open(std::span<unsigned char const> mp3)
{
    initialise_library_once();
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle_struct, HandleDeleter> handle(mpg123_new(nullptr, &error));
    if (!handle)
        return fail(mpg123_plain_strerror(error));
    mpg123_handle* const h = handle.get();

    // Quiet: libmpg123 would otherwise print its own warnings to standard error.
    // A single allowed output format makes libmpg123 convert whatever the stream holds.
    if (mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0) != MPG123_OK
        || mpg123_format_none(h) != MPG123_OK
        || mpg123_format(h, RATE, MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK
        || mpg123_open_feed(h) != MPG123_OK
        || mpg123_feed(h, mp3.data(), mp3.size()) != MPG123_OK)
        return fail(mpg123_strerror(h));

    long rate = 0;
    int channels = 0;
    int encoding = 0;
    int const status = mpg123_getformat(h, &rate, &channels, &encoding);
    if (status == MPG123_NEED_MORE)
        return fail("no MP3 frame found");
    if (status != MPG123_OK)
        return fail(mpg123_strerror(h));
    if (rate != RATE || channels != CHANNELS || encoding != MPG123_ENC_FLOAT_32)
        return fail("unexpected output format " + std::to_string(rate) + " Hz, " + std::to_string(channels) + " channels");
    return Mp3Decoder(std::move(handle));
}

Result<std::size_t> Mp3Decoder::read(std::span<float> out)
{
    while (!m_ended) {
        std::size_t bytes_done = 0;
        int const status = mpg123_read(m_handle.get(), out.data(), out.size_bytes(), &bytes_done);
        switch (status) {
        case MPG123_OK:
        case MPG123_NEW_FORMAT:  // announced once; the format was fixed at open
            break;
        case MPG123_NEED_MORE:  // everything was fed at open
        case MPG123_DONE:
            m_ended = true;
            break;
        default:
            return fail(mpg123_strerror(m_handle.get()));
        }
        if (bytes_done > 0)
            return bytes_done / sizeof(float);
    }
    return 0;
}

Result<DecodedAudio> decode_mp3(std::span<unsigned char const> mp3)
{
    auto decoder = Mp3Decoder::open(mp3);
    if (!decoder)
        return tl::unexpected(decoder.error());
    DecodedAudio audio { Mp3Decoder::RATE, Mp3Decoder::CHANNELS, {} };
    std::vector<float> chunk(8192);
    for (;;) {
        auto count = decoder->read(chunk);
        if (!count)
            return tl::unexpected(count.error());
        if (*count == 0)
            return audio;
        audio.samples.insert(audio.samples.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*count));
    }
}

}
