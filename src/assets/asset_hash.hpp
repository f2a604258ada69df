// The key hash of the embedded asset table, shared by the generator (which searches for a seed
// and per-bucket displacements that make it perfect) and by the lookup. Both sides must compute
// exactly the same numbers, so everything here is constexpr arithmetic on fixed-width integers.
//
// Scheme (hash and displace, as in CHD): one 64-bit hash of the key gives a bucket number and two
// values f1, f2 below the slot count m. Every bucket carries one displacement k, read as the pair
// d0 = k / m, d1 = k % m, and the key's slot is (f1 + d0 * f2 + d1) mod m. A lookup therefore
// costs one hash of the key and one comparison against the entry in that slot.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvel::assets::detail {

// FNV-1a over the key's bytes, started from the seed and finished with the 64-bit finaliser of
// MurmurHash3 so that every output bit depends on every input bit.
constexpr std::uint64_t hash_key(std::string_view key, std::uint64_t seed)
{
    std::uint64_t h = 0xcbf29ce484222325ULL ^ (seed * 0x9e3779b97f4a7c15ULL);
    for (char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

struct KeyHash {
    std::uint32_t bucket; // below the bucket count
    std::uint32_t f1;     // below the slot count
    std::uint32_t f2;     // below the slot count
};

// Splits one key hash into its bucket and its two slot values. Both counts must be at least 1.
constexpr KeyHash split_hash(std::uint64_t h, std::uint32_t bucket_count, std::uint32_t slot_count)
{
    std::uint64_t second = (h ^ 0x9e3779b97f4a7c15ULL) * 0xbf58476d1ce4e5b9ULL;
    second ^= second >> 31;
    return KeyHash {
        static_cast<std::uint32_t>((h >> 32) % bucket_count),
        static_cast<std::uint32_t>((h & 0xffffffffULL) % slot_count),
        static_cast<std::uint32_t>((second >> 32) % slot_count),
    };
}

// The slot of a key whose bucket carries the displacement k. slot_count must be at least 1.
constexpr std::uint32_t slot_for(const KeyHash& kh, std::uint32_t k, std::uint32_t slot_count)
{
    const std::uint64_t m = slot_count;
    const std::uint64_t d0 = k / m;
    const std::uint64_t d1 = k % m;
    return static_cast<std::uint32_t>((kh.f1 + d0 * kh.f2 + d1) % m);
}

// Number of buckets for n keys: about four keys a bucket, the load that keeps the displacement
// search short.
constexpr std::uint32_t bucket_count_for(std::uint32_t n)
{
    return n == 0 ? 0 : (n + 3) / 4;
}

}
