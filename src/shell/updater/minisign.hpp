// Minisign signatures checked with libsodium: the public key of the updater's configuration and
// the detached signature that a release carries. A signature is accepted only when its key id is
// the key's, its Ed25519 signature holds over the file (legacy "Ed") or over the file's
// BLAKE2b-512 hash (prehashed "ED"), and its global signature holds over the signature and the
// trusted comment. Nothing here touches the file system or the network.
#pragma once

#include "util/result.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::shell::updater {

// Standard base64 (with padding) to bytes; characters of `ignore` (e.g. line breaks) are skipped.
// Nothing when the text is not base64 through to its end.
[[nodiscard]] std::optional<std::string> decode_base64(std::string_view text, char const* ignore = nullptr);

class MinisignPublicKey {
public:
    // `configured` is the base64 text of a minisign public-key file (its comment line and its
    // key line). Errors: "invalid updater public key (pubkey): " and what is wrong.
    [[nodiscard]] static Result<MinisignPublicKey> from_config(std::string_view configured);

    // The key id as minisign prints it (16 upper-case hex digits).
    [[nodiscard]] std::string key_id_text() const;

    std::array<std::uint8_t, 8> key_id {};
    std::array<std::uint8_t, 32> key {};

private:
    MinisignPublicKey() = default;
};

// Checks `signature_file` (the text of a .minisig file: untrusted comment, signature line,
// "trusted comment: " line, global signature line) for `data` against `key`. Returns the trusted
// comment (the text after "trusted comment: ") once everything holds. Errors name what failed:
// a malformed signature, another key id, a file that does not match, a trusted comment that does
// not match.
[[nodiscard]] Result<std::string> verify_minisign(std::string_view data, std::string_view signature_file,
                                                  MinisignPublicKey const& key);

}
