// SPDX-License-Identifier: MIT
// elfhash::loaded_object as a witness of symbol lookups, in the form of
// loader_oracle.c, so that engine_agrees.sh can set the two side by side:
//   engine_oracle FILE < QUERIES
// dlopen()s FILE (RTLD_NOW | RTLD_LOCAL), finds it among the objects
// dl_iterate_phdr reports, and answers each query (NAME, NAME@VERSION or
// NAME@@VERSION, escaped as elfhash prints names) through find: the line, a
// space and "-" for nothing, "present" for a symbol whose address is not
// its value (SHN_ABS, STT_TLS, STT_GNU_IFUNC, STB_GNU_UNIQUE), else its
// st_value in hex, or "error" and the table error where the lookup cannot
// be made (but "-" for an object without a hash table, where the loader
// finds nothing).  Each answer is flushed before the next query is read.
#include <elfhash/loaded_object.hpp>

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

namespace {

const link_map *object;
std::optional<elfhash::loaded_object> tables;

int find_object(dl_phdr_info *info, std::size_t, void *)
{
    if (info->dlpi_addr != object->l_addr || std::strcmp(info->dlpi_name, object->l_name) != 0)
        return 0;
    tables.emplace(*info);
    return 1;
}

bool unescape(std::string &s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] != '\\') {
            out += s[i++];
        } else if (i + 1 < s.size() && s[i + 1] == '\\') {
            out += '\\';
            i += 2;
        } else if (i + 3 < s.size() && s[i + 1] == 'x') {
            out += static_cast<char>(std::strtoul(s.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 4;
        } else {
            return false;
        }
    }
    s = out;
    return true;
}

std::string answer(const ElfW(Sym) *s)
{
    if (s == nullptr)
        return "-";
    const unsigned type = s->st_info & 0xf, binding = s->st_info >> 4;
    // dlsym's answer for an absolute symbol of value 0 is a null pointer.
    if (s->st_shndx == SHN_ABS && s->st_value == 0)
        return "-";
    if (s->st_shndx == SHN_ABS || type == STT_TLS || type == STT_GNU_IFUNC ||
        binding == STB_GNU_UNIQUE)
        return "present";
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(s->st_value));
    return hex;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: engine_oracle FILE < QUERIES\n";
        return 2;
    }
    void *handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &object) != 0) {
        std::cerr << "engine_oracle: " << argv[1] << ": cannot load it\n";
        return 2;
    }
    dl_iterate_phdr(find_object, nullptr);
    if (!tables) {
        std::cerr << "engine_oracle: " << argv[1] << ": dl_iterate_phdr does not report it\n";
        return 2;
    }
    for (std::string line; std::getline(std::cin, line);) {
        std::string name = line.substr(0, line.find('@')), version;
        bool default_only = false;
        if (name.size() != line.size()) {
            version = line.substr(name.size() + 1);
            default_only = !version.empty() && version[0] == '@';
            if (default_only)
                version.erase(0, 1);
        }
        if (!unescape(name) || !unescape(version)) {
            std::cerr << "engine_oracle: not a query: " << line << '\n';
            return 2;
        }
        const elfhash::table_error e = tables->error();
        const elfhash::lookup_result r =
            version.empty() && line.size() == name.size()
                ? elfhash::lookup(tables->tables(), name)
                : elfhash::lookup(tables->tables(), name, version);
        std::string a;
        if (e == elfhash::table_error::no_table) {
            a = "-";
        } else if (e != elfhash::table_error::none || r.error != elfhash::table_error::none) {
            a = std::string("error ") +
                elfhash::describe(e != elfhash::table_error::none ? e : r.error);
        } else {
            const ElfW(Sym) *s = version.empty() ? tables->find(name) : tables->find(name, version);
            if (default_only && s != tables->find(name))
                s = nullptr;
            a = answer(s);
        }
        std::cout << line << ' ' << a << std::endl;
    }
    return 0;
}
