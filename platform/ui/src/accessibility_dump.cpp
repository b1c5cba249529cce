#include "accessibility_dump.h"

#include <vrel_ui/accessibility_json.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vrel_ui {

namespace {

std::string problem(std::string const& path, int error)
{
    return "cannot write the accessibility dump " + path + ": " + std::strerror(error);
}

// Writes `text` to PATH.tmp and renames it over PATH, so a reader sees the old file or the
// new one, never half of one.
std::optional<std::string> replace_file(std::string const& path, std::string const& text)
{
    std::string const temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return problem(temporary, errno);
    bool const written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    int const write_error = errno;
    // The close's result counts: a full disk may only show when the buffer is flushed.
    bool const closed = std::fclose(file) == 0;
    if (!written || !closed) {
        int const error = written ? errno : write_error;
        std::remove(temporary.c_str());
        return problem(temporary, error);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        int const error = errno;
        std::remove(temporary.c_str());
        return problem(path, error);
    }
    return std::nullopt;
}

} // namespace

AccessibilityDump::AccessibilityDump(std::string path)
    : m_path(std::move(path))
{
}

std::optional<AccessibilityDump> AccessibilityDump::from_environment()
{
    char const* path = std::getenv("VREL_ACCESSIBILITY_DUMP");
    if (!path || !*path)
        return std::nullopt;
    return AccessibilityDump(path);
}

std::optional<std::string> AccessibilityDump::update(std::span<AccessNode const> nodes)
{
    std::string json = accessibility_json(nodes) + "\n";
    if (json == m_written)
        return std::nullopt;
    if (auto failure = replace_file(m_path, json)) {
        bool const first = !m_failing;
        m_failing = true;
        return first ? failure : std::nullopt;
    }
    m_failing = false;
    m_written = std::move(json);
    return std::nullopt;
}

} // namespace vrel_ui
