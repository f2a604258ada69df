// The updater against a local https feed (feed_server.py: a test certificate authority made by
// openssl at start) with minisign keys made by `minisign` at start. One table of releases: each
// either installs, is not offered, or is refused with its text — and whenever it does not install,
// the executable is unchanged byte for byte.
#include "shell/updater/updater.hpp"

#include "support/temp_folder.hpp"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

namespace quorvel::shell::updater {
namespace {

namespace fs = std::filesystem;

using quorvel::testing::read_file;

// The stream is a temporary, so it is flushed and closed when the statement ends. Later steps,
// such as signing with an outside program, therefore read the complete file.
void write_file(fs::path const& path, std::string const& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string base64(std::string const& bytes)
{
    // The encoded length counts the terminating NUL that sodium writes. Three bytes need room for
    // five characters, and the resize below leaves the four that are text.
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1); // the terminating NUL
    return text;
}

// Gives back the raw status of std::system, where 0 means the command ran and succeeded. The text
// goes through a shell, so callers must quote paths and comments themselves.
int run(std::string const& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// Keys, certificate and feed server are set up once for the suite and shared through static
// members. Each case keeps to its own folders below the shared one, so cases do not disturb each
// other.
class UpdaterFeed : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // sodium_init returns 1 when the library is already initialised, so only a negative result
        // is a failure.
        ASSERT_GE(sodium_init(), 0);
        s_temp = std::make_unique<quorvel::testing::TempFolder>();
        s_folder = s_temp->path();
        fs::create_directories(s_folder / "feed");
        // Updaters are configured with the "good" public key; "other" exists to sign a release
        // with a key they do not expect. -W makes keys without a password, so signing never stops
        // at a prompt.
        for (char const* key : { "good", "other" }) {
            auto base = (s_folder / key).string();
            ASSERT_EQ(run("minisign -G -W -p '" + base + ".pub' -s '" + base + ".key'"), 0) << "minisign missing?";
        }

        // The pipe carries the server's standard output, on which it reports its two ports once it
        // is ready.
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        s_server = fork();
        ASSERT_GE(s_server, 0);
        if (s_server == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execlp("python3", "python3", FEED_SERVER_SCRIPT, s_folder.c_str(), static_cast<char*>(nullptr));
            // Reached only if python3 could not be started. _exit leaves the child without running
            // the exit handlers or flushing the stream buffers it copied from the test process.
            _exit(127);
        }
        // The parent must drop its copy of the write end. Otherwise a server that died early would
        // never produce an end of file, and the read below would wait for ever.
        close(out[1]);
        FILE* lines = fdopen(out[0], "r");
        // Blocks until the server has reported, so no test can ask for a URL before the ports are
        // known.
        ASSERT_EQ(std::fscanf(lines, "ready %d %d", &s_port, &s_silent_port), 2) << "the feed server did not start";
        // Closes the pipe's read end as well, since the stream owns that descriptor.
        std::fclose(lines);
    }

    static void TearDownTestSuite()
    {
        // The guard matters: the id is -1 when no server was started or the fork failed, and kill
        // with -1 would signal every process the user is allowed to signal.
        if (s_server > 0) {
            kill(s_server, SIGTERM);
            // Waits for the server to end, so it leaves no zombie and has stopped before the
            // folder it uses is given up.
            waitpid(s_server, nullptr, 0);
        }
        s_temp.reset();
    }

    static std::string url(std::string const& path) { return "https://127.0.0.1:" + std::to_string(s_port) + path; }

    // Settings with which a correct release installs. The public key is the base64 of the whole
    // .pub file, not just of its key line. The certificate authority is the test's own, so the
    // local server is accepted. The time-outs are short to let the unanswered case end quickly.
    static UpdaterSettings settings(std::string endpoint)
    {
        UpdaterSettings settings;
        settings.endpoints = { std::move(endpoint) };
        settings.public_key = base64(read_file(s_folder / "good.pub"));
        settings.ca_file = (s_folder / "ca.pem").string();
        settings.connect_timeout = std::chrono::milliseconds(1500);
        settings.manifest_timeout = std::chrono::milliseconds(1500);
        settings.download_stall_timeout = std::chrono::seconds(5);
        return settings;
    }

    static inline std::unique_ptr<quorvel::testing::TempFolder> s_temp;
    static inline fs::path s_folder; // s_temp's path
    static inline pid_t s_server = -1;
    static inline int s_port = 0;
    static inline int s_silent_port = 0;
};

// What a case's release looks like after signing, for its tampering step.
struct Prepared {
    std::string file;      // the release file served
    std::string signature; // the .minisig text the manifest carries
    // Written out as latest.json after tampering; its signature field carries the base64 of the
    // text above.
    nlohmann::json manifest;
};

// Says how far a case gets. NotOffered means the check succeeds with an empty result. InstallFails
// means the check still offers the release and the refusal comes from the download or the
// verification.
enum class Outcome { Installs, NotOffered, CheckFails, InstallFails };

// The defaults describe a release that installs, so each row names only what differs from it.
struct Case {
    std::string name;
    Outcome outcome;
    std::string error = {}; // a fragment of the refusal's text
    // The version the manifest claims. It is independent of the signed comment below, which lets a
    // row make the two disagree.
    std::string version = "0.7.0";
    std::string comment = "timestamp:1765000000\tfile:quorvel\tversion:0.7.0";
    // Name of the key pair that signs, without its extension.
    std::string key = "good";
    // Signs with minisign's -l, the older form over the file itself instead of over its hash.
    bool legacy = false;
    // Serves the file through the /cut path, where the download ends early.
    bool cut_off = false;
    std::size_t download_limit = 256 * 1024 * 1024;
    // Runs after signing, so its changes to the file or comment are not covered by the signature.
    std::function<void(Prepared&)> tamper = {};
    // Runs last on the settings, so it can replace any of them.
    std::function<void(UpdaterSettings&)> configure = {};
};

// Each case builds a release, signs it, may spoil it, publishes it and then runs a real check and
// install on a fresh executable. An assertion that fails ends the whole table, not just its row.
TEST_F(UpdaterFeed, InstallsOnlyASignedNewerReleaseAndLeavesTheExecutableWholeOtherwise)
{
    std::string const platform(platform_key());
    // Each refusal is meant to trip one rule. The tampered file differs by one bit and keeps its
    // length. The edited comment swaps 13 characters for 13, so the file's own signature still
    // holds and only the comment's fails. Notes of 70 × 1024 = 71680 bytes alone exceed the
    // manifest limit of 65536.
    Case const cases[] = {
        { .name = "valid-prehashed", .outcome = Outcome::Installs },
        { .name = "valid-legacy", .outcome = Outcome::Installs, .comment = "version:0.7.0", .legacy = true },
        { .name = "tampered-file", .outcome = Outcome::InstallFails, .error = "the file does not match its signature",
          .tamper = [](Prepared& p) { p.file[1000] ^= 1; } },
        { .name = "wrong-key-id", .outcome = Outcome::InstallFails, .error = "signed with key", .key = "other" },
        { .name = "missing-signature", .outcome = Outcome::CheckFails, .error = "has no \"signature\"",
          .tamper = [&](Prepared& p) { p.manifest["platforms"][platform].erase("signature"); } },
        { .name = "truncated-signature", .outcome = Outcome::InstallFails, .error = "malformed signature",
          .tamper = [](Prepared& p) { p.signature.resize(p.signature.size() / 2); } },
        { .name = "edited-trusted-comment", .outcome = Outcome::InstallFails,
          .error = "the trusted comment does not match its signature", .comment = "version:0.7.0",
          .tamper = [](Prepared& p) { p.signature.replace(p.signature.find("version:0.7.0"), 13, "version:0.7.1"); } },
        { .name = "signed-as-another-version", .outcome = Outcome::InstallFails,
          .error = "the signed file is not version 0.7.0", .comment = "version:0.6.0" },
        { .name = "oversized-manifest", .outcome = Outcome::CheckFails,
          .error = "the update manifest is larger than 65536 bytes",
          .tamper = [](Prepared& p) { p.manifest["notes"] = std::string(70 * 1024, 'n'); } },
        { .name = "older-version", .outcome = Outcome::NotOffered, .version = "0.6.14", .comment = "version:0.6.14" },
        { .name = "same-version", .outcome = Outcome::NotOffered, .version = "0.6.15", .comment = "version:0.6.15" },
        { .name = "cut-off-download", .outcome = Outcome::InstallFails, .error = "network error", .cut_off = true },
        { .name = "oversized-download", .outcome = Outcome::InstallFails,
          .error = "the update file is larger than 1000 bytes", .download_limit = 1000 },
        { .name = "feed-not-answering", .outcome = Outcome::CheckFails, .error = "network error: Timeout was reached",
          .configure = [](UpdaterSettings& s) {
              // The server's second port is the one that gives no answer, so only the updater's
              // own time-out ends this check.
              s.endpoints = { "https://127.0.0.1:" + std::to_string(s_silent_port) + "/latest.json" };
          } },
        { .name = "untrusted-certificate", .outcome = Outcome::CheckFails, .error = "network error",
          .configure = [](UpdaterSettings& s) { s.ca_file.clear(); } },
        { .name = "no-feed-published", .outcome = Outcome::CheckFails, .error = "404 not found",
          .configure = [](UpdaterSettings& s) { s.endpoints = { url("/nothing/latest.json") }; } },
    };

    // Differs from every new program in both text and length, so an exchange or a partial write
    // shows in the comparison.
    std::string const old_program = "old program\n" + std::string(4096, 'o');
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path const release_path = s_folder / "feed" / c.name / "quorvel.bin";
        Prepared prepared;
        // A little over 300 KiB: enough to exceed the 1000-byte limit of the oversized row and to
        // contain the byte at offset 1000 that another row flips.
        prepared.file = "new program " + c.name + "\n" + std::string(300 * 1024, 'n');
        // The file must be on disk first, because minisign signs it there and puts the .minisig
        // beside it.
        write_file(release_path, prepared.file);
        auto key = (s_folder / c.key).string() + ".key";
        // -t sets the trusted comment, which the signature covers too. The single quotes keep its
        // tabs and spaces together as one argument.
        std::string const sign = "minisign -S -s '" + key + "' -m '" + release_path.string() + "' -t '" + c.comment
            + "'" + (c.legacy ? " -l" : "");
        ASSERT_EQ(run(sign), 0);
        prepared.signature = read_file(release_path.string() + ".minisig");
        std::string const file_path = "/" + c.name + "/quorvel.bin";
        prepared.manifest = {
            { "version", c.version },
            { "notes", "Faster lists." },
            { "pub_date", "2026-12-01T10:00:00Z" },
            { "platforms", { { platform, { { "url", url(c.cut_off ? "/cut" + file_path : file_path) }, { "signature", "" } } } } },
        };
        // Tampering may touch the file, the signature text or the manifest, so the manifest's
        // signature is filled in twice: before the step and again from whatever it left.
        if (c.tamper) {
            // The signature goes in first so that a tampering step can remove or replace it.
            prepared.manifest["platforms"][platform]["signature"] = base64(prepared.signature);
            c.tamper(prepared);
            // Assigning through the brackets would create the field again, so the row that erased
            // its signature must be left without one.
            if (prepared.manifest["platforms"][platform].contains("signature"))
                prepared.manifest["platforms"][platform]["signature"] = base64(prepared.signature);
        } else {
            prepared.manifest["platforms"][platform]["signature"] = base64(prepared.signature);
        }
        // Writes the file a second time, replacing the signed bytes with the possibly altered ones
        // that are served.
        write_file(release_path, prepared.file);
        write_file(s_folder / "feed" / c.name / "latest.json", prepared.manifest.dump());

        fs::path const executable = s_folder / "installed" / c.name / "quorvel";
        write_file(executable, old_program);
        // An unusual mode, so an install that gave the new file default permissions would be
        // noticed.
        fs::permissions(executable, fs::perms(0751), fs::perm_options::replace);

        UpdaterSettings config = settings(url("/" + c.name + "/latest.json"));
        config.download_limit = c.download_limit;
        if (c.configure)
            c.configure(config);
        // The running version is 0.6.15: a feed with 0.7.0 is newer, while 0.6.14 and 0.6.15
        // itself must not be offered.
        auto updater = Updater::create(config, "0.6.15", executable);
        ASSERT_TRUE(updater) << updater.error().message;

        auto started = std::chrono::steady_clock::now();
        auto found = updater->check();
        auto checked_in = std::chrono::steady_clock::now() - started;
        if (c.outcome == Outcome::CheckFails) {
            ASSERT_FALSE(found);
            // A search from the end limited to position 0 matches only at the start, so this tests
            // the prefix. The case's own fragment may stand anywhere after it.
            EXPECT_EQ(found.error().message.rfind("failed to check for updates: ", 0), 0U) << found.error().message;
            EXPECT_NE(found.error().message.find(c.error), std::string::npos) << found.error().message;
            // A feed that never answers ends at its time-out, not whenever the peer gives up.
            EXPECT_LT(checked_in, std::chrono::seconds(10));
        } else if (c.outcome == Outcome::NotOffered) {
            ASSERT_TRUE(found) << found.error().message;
            // Nothing newer is a success with an empty result, not an error.
            EXPECT_FALSE(*found);
        } else {
            ASSERT_TRUE(found) << found.error().message;
            ASSERT_TRUE(*found);
            EXPECT_EQ((*found)->version_text, "0.7.0");

            // Stays empty if the start is never reported or comes without a length, and an empty
            // value does not equal the file size compared below.
            std::optional<std::uint64_t> announced;
            std::size_t received = 0;
            int finished = 0;
            DownloadObserver observer;
            observer.started = [&](std::optional<std::uint64_t> length) { announced = length; };
            observer.chunk = [&](std::size_t length) {
                // Every chunk must arrive before the end is reported.
                EXPECT_EQ(finished, 0);
                received += length;
            };
            observer.finished = [&] { ++finished; };
            auto installed = updater->download_and_install(**found, observer);
            if (c.outcome == Outcome::Installs) {
                ASSERT_TRUE(installed) << installed.error().message;
                EXPECT_EQ(read_file(executable), prepared.file);
                // The new program takes over the mode of the one it replaced.
                EXPECT_EQ(fs::status(executable).permissions() & fs::perms::all, fs::perms(0751));
                EXPECT_EQ(announced, prepared.file.size());
                EXPECT_EQ(received, prepared.file.size());
                // Counted instead of flagged, so a second report would fail as well.
                EXPECT_EQ(finished, 1);
            } else {
                ASSERT_FALSE(installed);
                EXPECT_EQ(installed.error().message.rfind("failed to install update: ", 0), 0U)
                    << installed.error().message;
                EXPECT_NE(installed.error().message.find(c.error), std::string::npos) << installed.error().message;
            }
        }
        // Covers the failed check, the release not offered and the refused install alike: both the
        // bytes and the mode must be as they were.
        if (c.outcome != Outcome::Installs) {
            EXPECT_EQ(read_file(executable), old_program);
            EXPECT_EQ(fs::status(executable).permissions() & fs::perms::all, fs::perms(0751));
        }
        // Nothing is left beside the executable: no temporary file of a refused install.
        EXPECT_EQ(std::distance(fs::directory_iterator(executable.parent_path()), fs::directory_iterator {}), 1);
    }
}

}
}
