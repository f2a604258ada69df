// The two minisign records, decoded with libsodium's base64 and checked with its Ed25519 and
// BLAKE2b. Layouts (all little-endian as minisign writes them):
//   public key  "Ed" | key id (8) | Ed25519 public key (32)             = 42 bytes
//   signature   "Ed" or "ED" | key id (8) | Ed25519 signature (64)      = 74 bytes
//   global      Ed25519 signature (64) over signature (64) | trusted comment
#include "shell/updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace quorvel::shell::updater {

namespace {

constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment:";
// The trailing blank belongs to the prefix: what follows it is the exact text the global signature
// covers, so a blank left on the comment would make that check fail.
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";
constexpr std::size_t KEY_BYTES = 42;
constexpr std::size_t SIGNATURE_BYTES = 74;

// Splits text into lines at "\n", dropping a "\r" before it; a final line without a break counts.
std::vector<std::string_view> lines_of(std::string_view text)
{
    // The views point into `text`, whose storage must outlive them. "a\nb\n" gives two lines and
    // no empty third, so callers can compare the count exactly; "a\n\n" gives "a" and an empty
    // line.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool sodium_ready()
{
    // sodium_init is thread-safe and may be called again; a negative answer means unusable.
    static int const initialised = sodium_init();
    return initialised >= 0;
}

std::string hex_key_id(std::array<std::uint8_t, 8> const& id)
{
    // minisign prints the id as one little-endian 64-bit number.
    constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    // Walks from the last byte to the first, high half before low half: an id whose last byte is
    // 0xAB starts with "AB".
    for (std::size_t i = id.size(); i-- > 0;) {
        text += DIGITS[id[i] >> 4];
        text += DIGITS[id[i] & 0xF];
    }
    return text;
}

tl::unexpected<Error> malformed(std::string_view what)
{
    return fail("malformed signature: " + std::string(what));
}

}

// Decodes the standard alphabet with its padding required; characters listed in `ignore` are
// skipped. nullopt stands for text that does not decode and also for a crypto library that could
// not start.
std::optional<std::string> decode_base64(std::string_view text, char const* ignore)
{
    if (!sodium_ready())
        return std::nullopt;
    // Base64 never decodes to more bytes than it has characters, so the text's length is room
    // enough; the resize below cuts the string to the real length.
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    char const* end = nullptr;
    // Given an end pointer, libsodium reports where it stopped instead of failing on leftover
    // characters, so the comparison with the text's end is what rejects trailing junk.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          ignore, &length, &end, sodium_base64_VARIANT_ORIGINAL)
            != 0
        || end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

// The configured value is base64 in two layers: the outer one holds the whole two-line key file,
// and that file's second line holds the 42-byte record.
Result<MinisignPublicKey> MinisignPublicKey::from_config(std::string_view configured)
{
    auto invalid = [](std::string_view what) { return fail("invalid updater public key (pubkey): " + std::string(what)); };
    if (!sodium_ready())
        return invalid("the crypto library could not be initialised");
    auto file = decode_base64(configured);
    if (!file)
        return invalid("not base64");
    auto lines = lines_of(*file);
    if (lines.size() != 2 || !lines[0].starts_with(UNTRUSTED_PREFIX))
        return invalid("not a minisign public-key file");
    auto record = decode_base64(lines[1]);
    // The size is tested before any byte is read, which also keeps the copies below in range:
    // offset 10 plus 32 key bytes is exactly 42.
    if (!record || record->size() != KEY_BYTES || (*record)[0] != 'E' || (*record)[1] != 'd')
        return invalid("not an Ed25519 minisign key");
    MinisignPublicKey key;
    std::copy_n(record->begin() + 2, 8, key.key_id.begin());
    std::copy_n(record->begin() + 10, 32, key.key.begin());
    return key;
}

std::string MinisignPublicKey::key_id_text() const
{
    return hex_key_id(key_id);
}

// Succeeds only when both the file's signature and the global signature verify with `key`. The
// form of all four lines is checked first, then the key id, the file and the trusted comment. The
// comment is returned as a copy because the view points into `signature_file`.
Result<std::string> verify_minisign(std::string_view data, std::string_view signature_file, MinisignPublicKey const& key)
{
    if (!sodium_ready())
        return fail("the crypto library could not be initialised");
    auto lines = lines_of(signature_file);
    if (lines.size() != 4)
        return malformed("expected four lines");
    if (!lines[0].starts_with(UNTRUSTED_PREFIX))
        return malformed("no untrusted comment line");
    auto record = decode_base64(lines[1]);
    if (!record || record->size() != SIGNATURE_BYTES)
        return malformed("the signature line is not a minisign signature");
    // "ED" marks a signature over the BLAKE2b hash of the data, "Ed" one over the data itself;
    // this decides which bytes are verified below.
    bool const prehashed = (*record)[0] == 'E' && (*record)[1] == 'D';
    bool const legacy = (*record)[0] == 'E' && (*record)[1] == 'd';
    if (!prehashed && !legacy)
        return malformed("unknown signature algorithm");
    if (!lines[2].starts_with(TRUSTED_PREFIX))
        return malformed("no trusted comment line");
    std::string_view trusted_comment = lines[2].substr(TRUSTED_PREFIX.size());
    auto global = decode_base64(lines[3]);
    if (!global || global->size() != crypto_sign_BYTES)
        return malformed("the global signature line is not a signature");

    std::array<std::uint8_t, 8> key_id {};
    std::copy_n(record->begin() + 2, 8, key_id.begin());
    // Neither signature covers the id, so a match proves nothing. Comparing it first gives an
    // error that names both keys instead of a plain mismatch.
    if (key_id != key.key_id)
        return fail("the release was signed with key " + hex_key_id(key_id) + ", not with the updater's key "
                    + key.key_id_text());

    auto const* signature = reinterpret_cast<std::uint8_t const*>(record->data()) + 10;
    int checked = -1;
    if (prehashed) {
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash {};
        crypto_generichash(hash.data(), hash.size(), reinterpret_cast<unsigned char const*>(data.data()),
                           data.size(), nullptr, 0);
        checked = crypto_sign_verify_detached(signature, hash.data(), hash.size(), key.key.data());
    } else {
        checked = crypto_sign_verify_detached(signature, reinterpret_cast<unsigned char const*>(data.data()),
                                              data.size(), key.key.data());
    }
    if (checked != 0)
        return fail("the file does not match its signature");

    // The global signature covers the file's signature and the trusted comment together, so the
    // comment cannot be swapped or edited without the secret key.
    std::vector<std::uint8_t> covered(signature, signature + crypto_sign_BYTES);
    // The order must be signature, then comment without its prefix: a 20-byte comment gives 64 +
    // 20 = 84 covered bytes.
    covered.insert(covered.end(), trusted_comment.begin(), trusted_comment.end());
    if (crypto_sign_verify_detached(reinterpret_cast<unsigned char const*>(global->data()), covered.data(), covered.size(), key.key.data()) != 0)
        return fail("the trusted comment does not match its signature");
    return std::string(trusted_comment);
}

}
