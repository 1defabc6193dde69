#include "input_file.hpp"

#include "elf_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace elfcheck {

std::vector<unsigned char> read_input_file(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        throw elf_error(errno == ENOENT ? "no such file" : std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        throw elf_error("is a directory");

    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        throw elf_error(std::strerror(errno));
    std::vector<unsigned char> bytes;
    unsigned char buf[65536];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + got);
    bool failed = std::ferror(f) != 0;
    int error = errno;
    std::fclose(f);
    if (failed)
        throw elf_error(std::string("cannot read: ") + std::strerror(error));
    return bytes;
}

} // namespace elfcheck
