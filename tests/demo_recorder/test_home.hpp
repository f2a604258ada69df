// A temporary home folder for the whole test process, whose user-dirs file points the XDG
// videos folder at <home>/Videos.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace quorvel::demo_recorder::testing {

class TestHome {
public:
    TestHome()
    {
        // mkdtemp replaces the six X's in place, so the pattern must be a writable string and the
        // folder's real name is known only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-rec-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        // Set before home() and videos() are used below, since both derive their paths from it.
        s_root = pattern;
        std::filesystem::create_directories(home() / ".config");
        std::ofstream(home() / ".config" / "user-dirs.dirs") << "XDG_VIDEOS_DIR=\"" << videos().string() << "\"\n";
        setenv("HOME", home().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home() / ".config").c_str(), 1);
    }
    ~TestHome() { std::filesystem::remove_all(s_root); }
    TestHome(TestHome const&) = delete;
    TestHome& operator=(TestHome const&) = delete;

    // Static, so fixtures can ask for paths without the object; the folders exist only while the
    // instance lives.
    static std::filesystem::path root() { return s_root; }
    static std::filesystem::path home() { return s_root / "home"; }
    static std::filesystem::path videos() { return home() / "Videos"; }

private:
    static inline std::filesystem::path s_root;
};

}
