// SPDX-License-Identifier: MIT
// elfhash::loaded_object against the system's loader: loads the library
// named, and for each name on standard input (nm -D --defined-only's: NAME,
// NAME@VERSION or NAME@@VERSION) compares find(NAME) with dlsym and
// find(NAME, VERSION) with dlvsym.  dlsym searches the library before its
// dependencies, so a lookup the library fails may still find the name in
// another object: find must then return nothing.  IFUNC, TLS and
// GNU_UNIQUE symbols are compared by presence (dlsym gives the resolver's
// choice, this thread's block, or the process's one copy), the others by
// address.  Prints the counts; exits 1 on a disagreement, 77 if the library
// cannot be loaded.
#include <elfhash/loaded_object.hpp>

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <set>
#include <string>

namespace {

struct target {
    const link_map *map;
    const elfhash::loaded_object *object = nullptr;
    alignas(elfhash::loaded_object) unsigned char storage[sizeof(elfhash::loaded_object)];
};

int find_object(dl_phdr_info *info, std::size_t, void *data)
{
    target &t = *static_cast<target *>(data);
    if (info->dlpi_addr != t.map->l_addr || std::strcmp(info->dlpi_name, t.map->l_name) != 0)
        return 0;
    t.object = new (t.storage) elfhash::loaded_object(*info);
    return 1;
}

bool by_presence(const ElfW(Sym) *s)
{
    const unsigned type = s->st_info & 0xf;
    return type == STT_GNU_IFUNC || type == STT_TLS || (s->st_info >> 4) == STB_GNU_UNIQUE;
}

// Whether address a lies in the library (a TLS block does not).
bool in_library(const void *a, const link_map *map)
{
    Dl_info info;
    return a != nullptr && dladdr(a, &info) != 0 && std::strcmp(info.dli_fname, map->l_name) == 0;
}

struct counts {
    unsigned checked = 0, by_address = 0, by_presence = 0, absent = 0, wrong = 0;
};

void compare(const std::string &query, const ElfW(Sym) *found, void *loader,
             const link_map *map, counts &c)
{
    ++c.checked;
    bool agree;
    if (found == nullptr) {
        // A miss here: the loader's answer, if any, is another object's.
        agree = !in_library(loader, map);
        ++c.absent;
    } else if (by_presence(found)) {
        agree = loader != nullptr;
        ++c.by_presence;
    } else {
        const ElfW(Addr) base = found->st_shndx == SHN_ABS ? 0 : map->l_addr;
        agree = reinterpret_cast<ElfW(Addr)>(loader) == base + found->st_value;
        ++c.by_address;
    }
    if (!agree) {
        ++c.wrong;
        std::cout << map->l_name << ": " << query << ": find gives "
                  << (found ? "a symbol" : "nothing") << ", the loader " << loader << '\n';
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: loaded_object_agrees LIBRARY < NAMES\n";
        return 2;
    }
    void *handle = dlopen(argv[1], RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr)
        return 77;
    target t;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &t.map) != 0)
        return 77;
    dl_iterate_phdr(find_object, &t);
    if (t.object == nullptr) {
        std::cout << argv[1] << ": dl_iterate_phdr does not report it\n";
        return 1;
    }
    counts plain, versioned;
    std::set<std::string> names;
    for (std::string line; std::getline(std::cin, line);) {
        const std::size_t at = line.find('@');
        const std::string name = line.substr(0, at);
        if (names.insert(name).second)
            compare(name, t.object->find(name), dlsym(handle, name.c_str()), t.map, plain);
        if (at == std::string::npos)
            continue;
        const std::string version = line.substr(line.find_first_not_of('@', at));
        compare(line, t.object->find(name, version),
                dlvsym(handle, name.c_str(), version.c_str()), t.map, versioned);
    }
    std::cout << argv[1] << ": names " << plain.checked << " (" << plain.by_address
              << " by address, " << plain.by_presence << " by presence, " << plain.absent
              << " absent), versioned " << versioned.checked << " (" << versioned.by_address
              << " by address, " << versioned.by_presence << " by presence, " << versioned.absent
              << " absent), disagreements " << plain.wrong + versioned.wrong << '\n';
    return plain.wrong + versioned.wrong == 0 ? 0 : 1;
}
