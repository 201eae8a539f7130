// Temporary directories, current directory and environment changes for tests,
// each undone when it goes out of scope.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kov::test {

// Paths as the program holds them (UTF-8) and as the library does; on Windows
// a plain std::string would pass through the ANSI code page instead.
inline std::filesystem::path pathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
inline std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// Whether the file system tells names apart by case: a lookup may then find
// a name given in another case, where Windows simply opens the file.
#ifdef _WIN32
constexpr bool NAMES_DIFFER_BY_CASE = false;
#else
constexpr bool NAMES_DIFFER_BY_CASE = true;
#endif

// The names as that file system tells them apart.
inline std::vector<std::string> asFileSystemNames(std::vector<std::string> names) {
    if (!NAMES_DIFFER_BY_CASE)
        for (std::string& name : names)
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return names;
}

class ScratchDir {
public:
    // A new directory of our own: create_directory fails on a name that
    // exists, and another is drawn.
    ScratchDir() {
        static std::mt19937 draw{std::random_device{}()};
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const std::filesystem::path candidate = base / ("kov-test-" + std::to_string(draw()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) path_ = utf8Of(candidate);
        }
        EXPECT_FALSE(path_.empty());
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(pathFromUtf8(path_), ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Writes a file (parent directories made as needed); returns its path.
    std::string write(const std::string& name, const std::string& content = "x") const {
        std::filesystem::path file = pathFromUtf8(path_) / pathFromUtf8(name);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return utf8Of(file);
    }
    std::string makeDirectory(const std::string& name) const {
        std::filesystem::create_directories(pathFromUtf8(path_) / pathFromUtf8(name));
        return path_ + "/" + name;
    }

private:
    std::string path_;
};

class CurrentDirectoryGuard {
public:
    explicit CurrentDirectoryGuard(const std::string& dir) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(pathFromUtf8(dir));
    }
    ~CurrentDirectoryGuard() {
        std::error_code ignored;
        std::filesystem::current_path(saved_, ignored);
    }

private:
    std::filesystem::path saved_;
};

// Sets (or, with nullopt, removes) an environment variable for one scope.
class EnvironmentGuard {
public:
    EnvironmentGuard(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        apply(value);
    }
    ~EnvironmentGuard() { apply(saved_); }

private:
    void apply(const std::optional<std::string>& value) {
#ifdef _WIN32
        // An empty value removes the variable there; tests set no empty ones.
        _putenv_s(name_.c_str(), value ? value->c_str() : "");
#else
        if (value)
            setenv(name_.c_str(), value->c_str(), 1);
        else
            unsetenv(name_.c_str());
#endif
    }
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace kov::test
