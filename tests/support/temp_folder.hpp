// A fresh folder under the system's temporary folder for one test, removed with everything in
// it when the test ends, and whole-file reads and writes for checking what code left there.
// Shared by every native test folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvel::testing {

class TempFolder {
public:
    TempFolder()
    {
        auto pattern = (std::filesystem::temp_directory_path() / "quorvel-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    TempFolder(TempFolder const&) = delete;
    TempFolder& operator=(TempFolder const&) = delete;
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }

    std::filesystem::path const& path() const { return m_path; }
    std::filesystem::path operator/(std::filesystem::path const& child) const { return m_path / child; }

    // Writes `text` to `relative` inside the folder, creating the folders on the way.
    std::filesystem::path write(std::filesystem::path const& relative, std::string_view text) const
    {
        auto const file = m_path / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

private:
    std::filesystem::path m_path;
};

// The whole file; nothing when it cannot be opened.
inline std::optional<std::string> read_file_if_any(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The whole file; empty when it cannot be read.
inline std::string read_file(std::filesystem::path const& path)
{
    return read_file_if_any(path).value_or(std::string());
}

inline void write_file(std::filesystem::path const& path, std::string_view contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

}
