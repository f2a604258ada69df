// Decodes an MP3 held in memory into interleaved 32-bit float samples with libmpg123, always at
// 44.1 kHz stereo (libmpg123 converts a stream that differs). Reads no file. Each decoder owns
// its own libmpg123 handle, so decoders on different threads never share state.
#pragma once

#include "util/result.hpp"

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

struct mpg123_handle_struct;

namespace quorvel::reminders {

class Mp3Decoder {
public:
    static constexpr long RATE = 44100;   // samples per second and channel
    static constexpr int CHANNELS = 2;    // interleaved left, right

    // Opens a decoder on `mp3` and reads up to the first frame's header, so a buffer that holds
    // no MP3 stream fails here. `mp3` must stay valid while the decoder lives. The error is
    // the cause only; callers add their own "failed to ..." prefix.
    [[nodiscard]] static Result<Mp3Decoder> open(std::span<unsigned char const> mp3);

    // Writes the next samples (interleaved, in [-1, 1] for a sane stream) into `out` and
    // returns how many it wrote; 0 means the stream has ended. The error is the cause only.
    [[nodiscard]] Result<std::size_t> read(std::span<float> out);

private:
    struct HandleDeleter {
        void operator()(mpg123_handle_struct* handle) const;
    };
    explicit Mp3Decoder(std::unique_ptr<mpg123_handle_struct, HandleDeleter> handle);

    std::unique_ptr<mpg123_handle_struct, HandleDeleter> m_handle;
    bool m_ended { false };
};

struct DecodedAudio {
    long rate;                   // samples per second and channel
    int channels;
    std::vector<float> samples;  // interleaved
};

// Decodes the whole of `mp3` at once. The error is the cause only.
[[nodiscard]] Result<DecodedAudio> decode_mp3(std::span<unsigned char const> mp3);

}
