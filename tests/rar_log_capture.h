// Points the RAR reader's debug log at a fresh temp file for the life of the
// object, so a test can read back what the reader logged.
#ifndef RAR_LOG_CAPTURE_H
#define RAR_LOG_CAPTURE_H

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "rar_internal.h"

class RarLogCapture {
public:
    RarLogCapture()
    {
        const char *dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/rar_log_XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int fd = mkstemp(name.data());
        if (fd < 0)
            throw std::runtime_error("cannot create a temp file for the log");
        close(fd);
        path_ = name.data();
        // The first operation of a run would otherwise open the fixed path.
        rar_log_first = 0;
        rar_log_open(path_.c_str());
    }

    ~RarLogCapture()
    {
        // Switch the log off first, or the next entry would create the file again.
        rar_log_on = 0;
        rar_log_path[0] = '\0';
        std::remove(path_.c_str());
    }

    RarLogCapture(const RarLogCapture &) = delete;
    RarLogCapture &operator=(const RarLogCapture &) = delete;

    std::string Text() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // Empties the log (it starts again with its banner).
    void Clear() { rar_log_open(path_.c_str()); }

    bool Contains(const std::string &text) const { return Text().find(text) != std::string::npos; }

    // Texts of the entries in order (the line behind "- " of each entry).
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> out;
        std::istringstream in(Text());
        std::string line;
        const std::string lead = "              - ";
        while (std::getline(in, line))
            if (line.compare(0, lead.size(), lead) == 0)
                out.push_back(line.substr(lead.size()));
        return out;
    }

    // Line numbers of the entries in order.
    std::vector<unsigned> Lines() const
    {
        std::vector<unsigned> out;
        std::istringstream in(Text());
        std::string line;
        while (std::getline(in, line)) {
            size_t at = line.find(" ms (line ");
            if (at != std::string::npos)
                out.push_back(static_cast<unsigned>(std::strtoul(line.c_str() + at + 10, nullptr, 10)));
        }
        return out;
    }

    const std::string &path() const { return path_; }

private:
    std::string path_;
};

#endif
