// SPDX-License-Identifier: MIT
// The symbol version reader and the loader's matching rules, on the
// fixtures make_fixtures.sh links, on broken copies of them that corrupt_elf
// makes, and on the C libraries, each against two black-box witnesses: the
// names nm -D prints, and what the system's loader finds (loader_oracle).
//   elfhash_version_tests --fixtures=DIR --corrupt=CORRUPT_ELF
//       --oracle=LOADER_ORACLE --abi=PREFIX,NM,LIBC...
// Each --abi names a prefix of the fixtures, the nm for its files and its C
// library; the first is the host's, on which the loader is asked.
#include "elf_file.hpp"
#include "input_file.hpp"
#include "labels.hpp"
#include "lookup_rule.hpp"
#include "symbol_table.hpp"
#include "symbol_versions.hpp"
#include "version_match.hpp"

#include <cctype>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace elfhash::cli;

struct abi {
    std::string prefix, nm, libc;
};
struct {
    std::string fixtures, corrupt, oracle;
    std::vector<abi> abis;
} config;

const abi &host()
{
    if (config.abis.empty())
        throw std::runtime_error("no --abi given");
    return config.abis.front();
}

std::string quote(const std::string &s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The standard output of a shell command, which must succeed.
std::string output_of(const std::string &command)
{
    std::FILE *p = popen(command.c_str(), "r");
    if (!p)
        throw std::runtime_error("cannot run " + command);
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    if (pclose(p) != 0)
        throw std::runtime_error("failed: " + command);
    return out;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string fixture(const std::string &name)
{
    return config.fixtures + "/" + name + ".so";
}

// The copy of a fixture that corrupt_elf's mode makes, ARG its NAME; each
// test makes its own, as tests run at the same time.
std::string broken_copy(const std::string &mode, const std::string &name,
                        const std::string &arg = "-")
{
    std::string copy = config.fixtures + "/" + name + "-" + mode + "-" +
                       testing::UnitTest::GetInstance()->current_test_info()->name() + ".so";
    output_of(quote(config.corrupt) + " " + mode + " " + quote(fixture(name)) + " " + quote(copy) +
              " " + quote(arg));
    return copy;
}

// An ELF file's dynamic symbols and the extents of its version tables, as
// their section headers give them.
class versioned_file {
public:
    explicit versioned_file(const std::string &path)
        : in_(path), file_(loaded(in_)), dynsym_(section_of(sht_dynsym)),
          strings_(file_, extent_of(file_.linked(dynsym_, "string table"))),
          none_(file_, {}, 0), symbols_(file_, extent_of(dynsym_), strings_, none_)
    {
        section versym = section_of(sht_gnu_versym), verdef = section_of(sht_gnu_verdef),
                verneed = section_of(sht_gnu_verneed);
        tables_.versym = extent_of(versym);
        tables_.verdef = extent_of(verdef);
        tables_.verdef_count = info(verdef);
        tables_.verneed = extent_of(verneed);
        tables_.verneed_count = info(verneed);
        section strings = file_.linked(verdef.size ? verdef : verneed.size ? verneed : dynsym_,
                                       "string table");
        EXPECT_EQ(strings.index, file_.linked(dynsym_, "string table").index);
        tables_.strings = extent_of(strings);
    }

    const elf_file &file() const { return file_; }
    const symbol_table &symbols() const { return symbols_; }
    version_tables &tables() { return tables_; }
    symbol_versions versions() const { return symbol_versions(file_, tables_, symbols_.size()); }

    std::string name(std::size_t i, const symbol_versions &v) const
    {
        return versioned_name(symbols_.name(i), v.of(i), symbols_.at(i).shndx != 0);
    }
    // The index of the symbol nm would write so.
    std::size_t index_of(const std::string &printed, const symbol_versions &v) const
    {
        for (std::size_t i = 1; i < symbols_.size(); ++i)
            if (name(i, v) == printed)
                return i;
        throw std::runtime_error("no symbol " + printed);
    }

private:
    static elf_file loaded(input_file &in)
    {
        in.load();
        return elf_file(in.data(), in.size());
    }
    section section_of(std::uint32_t type) const
    {
        for (std::size_t k = 0; k < file_.section_count(); ++k)
            if (file_.section_at(k).type == type)
                return file_.section_at(k);
        return section{};
    }
    static extent extent_of(const section &s)
    {
        return s.size ? extent{s.offset, s.size, s.entsize, 0, region::section(s.index)} : extent{};
    }
    static std::uint64_t info(const section &s)
    {
        return s.size ? s.info : 0;
    }

    input_file in_;
    elf_file file_;
    section dynsym_;
    string_table strings_;
    symbol_versions none_; // the symbol table's own: the tests read them apart
    symbol_table symbols_;
    version_tables tables_;
};

// The names of the symbols, after symbol 0, as nm -D -p (in symbol order)
// writes them.
std::vector<std::string> nm_names(const std::string &nm, const std::string &path)
{
    std::vector<std::string> names;
    for (const std::string &line : lines_of(output_of(quote(nm) + " -D -p " + quote(path))))
        names.push_back(line.substr(line.find_last_of(' ') + 1));
    return names;
}

void expect_names_as_nm_writes_them(const std::string &nm, const std::string &path)
{
    SCOPED_TRACE(path);
    versioned_file f(path);
    symbol_versions v = f.versions();
    std::vector<std::string> ours;
    constexpr unsigned stt_section = 3; // nm lists every symbol but these
    for (std::size_t i = 1; i < f.symbols().size(); ++i)
        if ((f.symbols().at(i).info & 0xfu) != stt_section)
            ours.push_back(f.name(i, v));
    EXPECT_EQ(ours, nm_names(nm, path));
}

// The lookup of a query over every symbol of its name, in symbol order or
// backwards (as a SysV chain and a GNU run may meet them).
struct lookup {
    std::string found = "-"; // as nm writes it
    std::size_t index = 0;
    std::vector<std::pair<std::string, std::string>> passed; // name, reason
};
lookup look_up(const versioned_file &f, const symbol_versions &v, const std::string &query,
               bool backwards)
{
    const symbol_table &syms = f.symbols();
    version_query q;
    parse_version_query(query, q);
    version_search search(q, syms.machine());
    for (std::size_t k = 1; k < syms.size(); ++k) {
        std::size_t i = backwards ? syms.size() - k : k;
        if (syms.name_is(i, q.name) && !search.consider(i, syms.at(i), v.of(i)))
            break;
    }
    lookup r;
    if (search.found()) {
        r.index = *search.found();
        r.found = f.name(r.index, v);
    }
    for (const version_search::visit &p : search.passed_over())
        r.passed.emplace_back(f.name(p.index, v),
                              pass_reason(p.verdict, syms.at(p.index), v.of(p.index)));
    return r;
}

// A query, the symbol it finds (or "-"), and why it passes over the other
// symbols of the name: each that the walk meets before the one it finds,
// and when it finds none, all.
struct lookup_case {
    std::string query;
    std::string found;
    std::map<std::string, std::string> passed;
    // Whether loader_oracle can witness it: its NAME@@VERSION asks whether
    // dlsym finds the same, which it does not when NAME has an unversioned
    // definition too, or two default versions.
    bool witnessed = true;
};

void expect_lookups(const versioned_file &f, const symbol_versions &v,
                    const std::vector<lookup_case> &cases)
{
    for (const lookup_case &c : cases) {
        for (bool backwards : {false, true}) {
            SCOPED_TRACE(c.query + (backwards ? ", walked backwards" : ""));
            lookup r = look_up(f, v, c.query, backwards);
            EXPECT_EQ(r.found, c.found);
            for (const auto &[name, why] : r.passed) {
                auto expected = c.passed.find(name);
                if (expected == c.passed.end())
                    ADD_FAILURE() << "passed over " << name << ": " << why;
                else
                    EXPECT_EQ(why, expected->second) << name;
            }
            if (c.found == "-") {
                EXPECT_EQ(r.passed.size(), c.passed.size());
            }
        }
    }
}

// What the loader finds for each witnessed query on the file: "same" when
// it finds the symbol the lookup finds, "-" when the lookup finds none.
void expect_the_loader_agrees(const versioned_file &f, const symbol_versions &v,
                              const std::string &path, const std::vector<lookup_case> &cases)
{
    SCOPED_TRACE(path);
    std::vector<std::string> queries, expected;
    for (const lookup_case &c : cases) {
        if (!c.witnessed)
            continue;
        lookup r = look_up(f, v, c.query, false);
        if (r.found == "-") {
            queries.push_back(c.query);
            expected.push_back(c.query + " -");
            continue;
        }
        symbol s = f.symbols().at(r.index);
        char value[32];
        std::snprintf(value, sizeof value, "=%llx", static_cast<unsigned long long>(s.value));
        constexpr unsigned stt_gnu_ifunc = 10;
        queries.push_back(c.query + value + ((s.info & 0xfu) == stt_gnu_ifunc ? ":ifunc" : ""));
        expected.push_back(queries.back() + " same");
    }
    std::string command = "printf '%s\\n'";
    for (const std::string &q : queries)
        command += " " + quote(q);
    EXPECT_EQ(lines_of(output_of(command + " | " + quote(config.oracle) + " " + quote(path))),
              expected);
}

// The same, of the file's versions as its section headers give them.
void expect_the_loader_agrees(const std::string &path, const std::vector<lookup_case> &cases)
{
    versioned_file f(path);
    expect_the_loader_agrees(f, f.versions(), path, cases);
}

const std::string hidden = "hidden version", other = "other version", none = "no version";
std::string wrong_hash(const std::string &hash, const std::string &version)
{
    return "its version's hash, " + hash + ", is not the ELF hash of " + version;
}

// The versioned fixtures, and copies of them that corrupt_elf changes.
struct variant {
    std::string mode; // of corrupt_elf, on the symbols named x; empty for the fixture
    std::vector<std::string> names; // sorted, as nm writes them
    std::vector<lookup_case> cases;
};
const std::vector<variant> &variants()
{
    static const std::vector<variant> all = {
        {"",
         {"V1", "V2", "w@V1", "x@@V2", "x@V1", "y@@V2", "z"},
         {
             {"x", "x@@V2", {{"x@V1", hidden}}},
             {"x@V1", "x@V1", {{"x@@V2", other}}},
             {"x@V2", "x@@V2", {{"x@V1", other}}},
             {"x@@V2", "x@@V2", {{"x@V1", other}}},
             {"x@@V1", "-", {{"x@V1", hidden}, {"x@@V2", other}}},
             {"x@V3", "-", {{"x@V1", other}, {"x@@V2", other}}},
             {"y", "y@@V2", {}},
             {"y@V1", "-", {{"y@@V2", other}}},
             {"z", "z", {}},
             {"z@V1", "-", {{"z", none}}},
             {"w", "-", {{"w@V1", hidden}}},
             {"w@V1", "w@V1", {}},
             {"w@@V1", "-", {{"w@V1", hidden}}},
             {"absent", "-", {}},
             {"absent@V1", "-", {}},
         }},
        // x defined with no version and at the default version V1: a lookup
        // of x alone takes the unversioned one, wherever the walk meets it.
        {"versym-twin",
         {"V1", "V2", "w@V1", "x", "x@@V1", "y@@V2", "z"},
         {
             {"x", "x", {{"x@@V1", "an unversioned definition is taken instead"}}},
             {"x@V1", "x@@V1", {{"x", none}}},
             {"x@@V1", "x@@V1", {{"x", none}}, false},
             {"x@V2", "-", {{"x", none}, {"x@@V1", other}}},
         }},
        // x at two default versions: a lookup of x alone takes neither.
        {"versym-unhide",
         {"V1", "V2", "w@V1", "x@@V1", "x@@V2", "y@@V2", "z"},
         {
             {"x", "-", {{"x@@V1", "the name has another default version"},
                         {"x@@V2", "the name has another default version"}}},
             {"x@V1", "x@@V1", {{"x@@V2", other}}},
             {"x@@V2", "x@@V2", {{"x@@V1", other}}, false},
         }},
        // V1 flagged as the base version: nm still writes it, but the loader
        // no longer takes it for a version.
        {"verdef-base",
         {"V1", "V2", "w@V1", "x@@V2", "x@V1", "y@@V2", "z"},
         {
             {"x", "x@@V2", {{"x@V1", hidden}}},
             {"x@V1", "-", {{"x@V1", none}, {"x@@V2", other}}},
             {"w@V1", "-", {{"w@V1", none}}},
             {"w", "-", {{"w@V1", hidden}}},
         }},
        // V1's hash one bit off: the loader no longer finds it by version.
        {"verdef-hash",
         {"V1", "V2", "w@V1", "x@@V2", "x@V1", "y@@V2", "z"},
         {
             {"x", "x@@V2", {{"x@V1", hidden}}},
             {"x@V1", "-", {{"x@V1", wrong_hash("0000590", "V1")}, {"x@@V2", other}}},
             {"x@V2", "x@@V2", {{"x@V1", other}}},
             {"w@V1", "-", {{"w@V1", wrong_hash("0000590", "V1")}}},
             {"w", "-", {{"w@V1", hidden}}},
             {"y@V2", "y@@V2", {}},
         }},
        // V1 named V2, with V1's hash: only the true V2 is V2 to the loader.
        {"verdef-rename",
         {"V1@@V2", "V2", "w@V2", "x@@V2", "x@V2", "y@@V2", "z"},
         {
             {"x", "x@@V2", {{"x@V2", hidden}}},
             {"x@V2", "x@@V2", {{"x@V2", wrong_hash("0000591", "V2")}}},
             {"x@V1", "-", {{"x@V2", other}, {"x@@V2", other}}},
             {"w@V2", "-", {{"w@V2", wrong_hash("0000591", "V2")}}},
             {"w@V1", "-", {{"w@V2", other}}},
         }},
        // The object's own version without VER_FLG_BASE: a version like the
        // others, and z's.
        {"verdef-unbase",
         {"V1", "V2", "w@V1", "x@@V2", "x@V1", "y@@V2", "z@@libversioned.so"},
         {
             {"z", "z@@libversioned.so", {}},
             {"z@libversioned.so", "z@@libversioned.so", {}},
             {"z@@libversioned.so", "z@@libversioned.so", {}},
             {"z@V1", "-", {{"z@@libversioned.so", other}}},
             {"x", "x@@V2", {{"x@V1", hidden}}},
             {"x@V1", "x@V1", {{"x@@V2", other}}},
         }},
        // V2 at V1's index too, after it, and the symbols of V2's index at
        // V1's: the loader knows the index by the last definition, V2.
        {"verdef-twin",
         {"V1@@V2", "V2", "w@V2", "x@@V2", "x@V2", "y@@V2", "z"},
         {
             {"x", "x@@V2", {{"x@V2", hidden}}},
             {"x@V1", "-", {{"x@V2", other}, {"x@@V2", other}}},
             {"x@@V2", "x@@V2", {{"x@V2", hidden}}, false},
             {"w@V1", "-", {{"w@V2", other}}},
             {"w@V2", "w@V2", {}},
             {"w", "-", {{"w@V2", hidden}}},
             {"y@V1", "-", {{"y@@V2", other}}},
             {"y@V2", "y@@V2", {}},
         }},
        // x@@V2 of value 0, which loaders take for no definition.
        {"value-zero",
         {"V1", "V2", "w@V1", "x@@V2", "x@V1", "y@@V2", "z"},
         {
             {"x", "-", {{"x@V1", hidden}, {"x@@V2", "defined with value 0"}}},
             {"x@V2", "-", {{"x@V1", other}, {"x@@V2", "defined with value 0"}}},
             {"x@V1", "x@V1", {{"x@@V2", "defined with value 0"}}},
         }},
    };
    return all;
}

// The fixture, or the variant's copy of it.
std::string variant_file(const variant &v, const std::string &name)
{
    return v.mode.empty() ? fixture(name) : broken_copy(v.mode, name, "x");
}

// corrupt_elf works through SysV tables: its copies are of those fixtures
// that have one.
std::vector<std::string> styles_of(const variant &v)
{
    if (v.mode.empty())
        return {"", "-gnu", "-both"};
    return {"", "-both"};
}

TEST(SymbolVersions, DecodedAsNmWritesThem)
{
    for (const abi &a : config.abis) {
        for (const variant &v : variants())
            for (const std::string &style : styles_of(v))
                expect_names_as_nm_writes_them(a.nm,
                                               variant_file(v, a.prefix + "-versioned" + style));
        expect_names_as_nm_writes_them(a.nm, fixture(a.prefix + "-imports"));
        expect_names_as_nm_writes_them(a.nm, a.libc);
    }
}

TEST(SymbolVersions, TheVersionsOfEachKind)
{
    for (const abi &a : config.abis) {
        for (const variant &var : variants()) {
            for (const std::string &style : styles_of(var)) {
                SCOPED_TRACE(a.prefix + "-versioned" + style + " " + var.mode);
                versioned_file f(variant_file(var, a.prefix + "-versioned" + style));
                symbol_versions v = f.versions();
                ASSERT_TRUE(v.present());
                std::vector<std::string> names;
                for (std::size_t i = 1; i < f.symbols().size(); ++i)
                    names.push_back(f.name(i, v));
                std::sort(names.begin(), names.end());
                EXPECT_EQ(names, var.names);
            }
        }
        SCOPED_TRACE(a.prefix);
        versioned_file f(fixture(a.prefix + "-versioned"));
        symbol_versions v = f.versions();
        symbol_version x1 = v.of(f.index_of("x@V1", v)), x2 = v.of(f.index_of("x@@V2", v)),
                       z = v.of(f.index_of("z", v)), v1 = v.of(f.index_of("V1", v));
        EXPECT_EQ(x1.kind, version_kind::definition);
        EXPECT_EQ(x1.name, "V1");
        EXPECT_EQ(x1.versym, 0x8002); // V1 is the first after the object's own name
        EXPECT_TRUE(x1.hidden());
        EXPECT_FALSE(x1.base);
        EXPECT_EQ(x2.kind, version_kind::definition);
        EXPECT_EQ(x2.name, "V2");
        EXPECT_EQ(x2.versym, 3);
        EXPECT_EQ(z.kind, version_kind::unversioned);
        EXPECT_EQ(z.versym, 1);
        EXPECT_TRUE(z.name.empty());
        EXPECT_EQ(v1.name, "V1");
        EXPECT_FALSE(v1.hidden());

        versioned_file based(broken_copy("verdef-base", a.prefix + "-versioned", "x"));
        symbol_versions bv = based.versions();
        EXPECT_TRUE(bv.of(based.index_of("x@V1", bv)).base);
        EXPECT_FALSE(bv.of(based.index_of("x@@V2", bv)).base);

        // Needs name the file as well: puts and __cxa_finalize from the C
        // library, cos from the maths library; the other undefined symbols
        // are unversioned, and the definitions too (the file defines no
        // versions).
        versioned_file imports(fixture(a.prefix + "-imports"));
        symbol_versions iv = imports.versions();
        const symbol_table &syms = imports.symbols();
        const std::map<std::string, std::string> needed = {
            {"puts", "libc.so.6"}, {"__cxa_finalize", "libc.so.6"}, {"cos", "libm.so.6"}};
        for (std::size_t i = 1; i < syms.size(); ++i) {
            symbol_version sv = iv.of(i);
            auto need = needed.find(syms.name(i));
            if (need == needed.end()) {
                EXPECT_EQ(sv.kind, version_kind::unversioned) << syms.name(i);
                continue;
            }
            EXPECT_EQ(sv.kind, version_kind::need) << syms.name(i);
            EXPECT_EQ(sv.file, need->second) << syms.name(i);
            EXPECT_EQ(sv.name.substr(0, 8), "GLIBC_2.") << syms.name(i);
            EXPECT_EQ(syms.at(i).shndx, 0u) << syms.name(i);
        }
    }
    // A file with no versym table.
    versioned_file plain(fixture("bfd-names"));
    symbol_versions pv = plain.versions();
    EXPECT_FALSE(pv.present());
    EXPECT_EQ(pv.of(1).kind, version_kind::no_versions);
}

TEST(VersionMatch, LookupsOnEachAbi)
{
    for (const abi &a : config.abis) {
        for (const variant &var : variants()) {
            for (const std::string &style : styles_of(var)) {
                SCOPED_TRACE(a.prefix + "-versioned" + style + " " + var.mode);
                versioned_file f(variant_file(var, a.prefix + "-versioned" + style));
                expect_lookups(f, f.versions(), var.cases);
            }
        }
    }
}

TEST(VersionMatch, TheLoaderAgrees)
{
    for (const variant &var : variants())
        for (const std::string &style : styles_of(var))
            expect_the_loader_agrees(variant_file(var, host().prefix + "-versioned" + style),
                                     var.cases);
    // With no versym table, a versioned lookup takes the unversioned definition.
    expect_the_loader_agrees(fixture("bfd-names"), {{"printf", "printf", {}},
                                                    {"printf@V1", "printf", {}},
                                                    {"printf@@V1", "printf", {}}});
}

// A versym table without verdef or verneed, which the loader does not
// read: a lookup at any version takes what the name alone does.
TEST(VersionMatch, VersymWithoutChainsIsNoVersions)
{
    const std::vector<lookup_case> cases = {
        {"w", "w", {}},          {"w@V1", "w", {}}, {"w@V2", "w", {}}, {"y@V1", "y", {}},
        {"y@@V7", "y", {}, false}, {"z@V1", "z", {}}, {"absent@V1", "-", {}},
    };
    for (const abi &a : config.abis) {
        SCOPED_TRACE(a.prefix);
        // The copy's dynamic segment has no DT_VERDEF; its section headers
        // keep the section, which the tables read here leave out.
        const std::string path = broken_copy("no-verdef", a.prefix + "-versioned", "x");
        versioned_file f(path);
        f.tables().verdef = {};
        f.tables().verdef_count = 0;
        symbol_versions v = f.versions();
        EXPECT_FALSE(v.present());
        expect_lookups(f, v, cases);
        if (a.prefix == host().prefix)
            expect_the_loader_agrees(f, v, path, cases);
    }
}

// Undefined symbols are passed over, with the version each needs and the
// file it is needed from; one with a value (in an executable, a canonical
// PLT entry) is taken like a definition of the version it needs.  dlsym
// passes over even that, but relocations bind to it: canonical_plt.sh
// holds that against the loader.
TEST(VersionMatch, ImportedSymbols)
{
    for (const abi &a : config.abis) {
        SCOPED_TRACE(a.prefix);
        for (bool with_value : {false, true}) {
            std::string path = with_value
                                   ? broken_copy("undefined-value", a.prefix + "-imports", "puts")
                                   : fixture(a.prefix + "-imports");
            versioned_file f(path);
            symbol_versions v = f.versions();
            std::vector<lookup_case> cases;
            for (std::size_t i = 1; i < f.symbols().size(); ++i) {
                if ((f.symbols().info(i) >> 4) == 0) // local
                    continue;
                std::string name = f.symbols().name(i);
                symbol_version sv = v.of(i);
                if (f.symbols().at(i).shndx != 0 || f.symbols().at(i).value != 0) {
                    cases.push_back({name, f.name(i, v), {}});
                    if (sv.kind == version_kind::need)
                        cases.push_back({f.name(i, v), f.name(i, v), {}});
                    continue;
                }
                std::string why = "undefined here: imported";
                if (sv.kind == version_kind::need)
                    why += ", version " + std::string(sv.name) + " from " + std::string(sv.file);
                cases.push_back({name, "-", {{f.name(i, v), why}}});
                if (sv.kind == version_kind::need)
                    cases.push_back({f.name(i, v), "-", {{f.name(i, v), why}}});
            }
            expect_lookups(f, v, cases);
            if (a.prefix == host().prefix && !with_value)
                expect_the_loader_agrees(path, cases);
        }
    }
}

TEST(VersionMatch, TheCLibrary)
{
    versioned_file f(host().libc);
    symbol_versions v = f.versions();
    try {
        f.index_of("memcpy@@GLIBC_2.14", v);
    } catch (const std::runtime_error &) {
        GTEST_SKIP() << host().libc << " is not x86-64's: no memcpy@@GLIBC_2.14";
    }
    std::vector<lookup_case> cases = {
        {"memcpy", "memcpy@@GLIBC_2.14", {{"memcpy@GLIBC_2.2.5", hidden}}},
        {"memcpy@GLIBC_2.2.5", "memcpy@GLIBC_2.2.5", {{"memcpy@@GLIBC_2.14", other}}},
        {"memcpy@GLIBC_2.14", "memcpy@@GLIBC_2.14", {{"memcpy@GLIBC_2.2.5", other}}},
        {"memcpy@@GLIBC_2.14", "memcpy@@GLIBC_2.14", {{"memcpy@GLIBC_2.2.5", other}}},
        {"memcpy@@GLIBC_2.2.5",
         "-",
         {{"memcpy@GLIBC_2.2.5", hidden}, {"memcpy@@GLIBC_2.14", other}}},
        {"fopen@GLIBC_2.2.5", "fopen@@GLIBC_2.2.5", {}},
        {"fopen@GLIBC_2.1", "-", {{"fopen@@GLIBC_2.2.5", other}}},
        {"no_such_function_here", "-", {}},
    };
    expect_lookups(f, v, cases);
    expect_the_loader_agrees(host().libc, cases);
}

// Whether text is pattern, in which each # stands for a number.
bool like(const std::string &text, const std::string &pattern)
{
    std::size_t t = 0;
    for (char c : pattern) {
        if (c != '#') {
            if (t == text.size() || text[t++] != c)
                return false;
            continue;
        }
        std::size_t digits = t;
        while (t < text.size() && std::isxdigit(static_cast<unsigned char>(text[t])))
            ++t;
        if (t == digits)
            return false;
    }
    return t == text.size();
}

// Broken copies: each an elf_error whose message says what is wrong.
TEST(SymbolVersions, MalformedCopies)
{
    struct {
        std::string mode, prefix, fixture, arg, message;
    } cases[] = {
        {"versym-index", "bfd", "versioned", "x",
         "section #: symbol # has version index 4, which no version definition or need gives"},
        {"versym-index", "s390x-linux-gnu", "versioned-both", "w",
         "section #: symbol # has version index 4, which no version definition or need gives"},
        // A link back: a 32-bit loader would walk round it for ever, a
        // 64-bit one's goes 4 GiB on, out of the table.
        {"verdef-loop", "i686-linux-gnu", "versioned", "-",
         "section #: the chain of version definitions loops back from offset 56 to offset 0"},
        {"verdef-loop", "powerpc-linux-gnu", "versioned", "-",
         "section #: the chain of version definitions loops back from offset 56 to offset 0"},
        {"verdef-loop", "bfd", "versioned", "-",
         "section #: the version definition at offset 4294967296 runs past the end of the "
         "table (92 bytes)"},
        {"verdef-outside", "bfd", "versioned", "-",
         "section #: the version definition at offset 84 runs past the end of the table (92 "
         "bytes)"},
        {"verdef-outside", "powerpc-linux-gnu", "versioned-both", "-",
         "section #: the version definition at offset 84 runs past the end of the table (92 "
         "bytes)"},
        {"verneed-loop", "i686-linux-gnu", "imports", "-",
         "section #: the chain of version needs loops back from offset 48 to offset 0"},
        {"verneed-loop", "s390x-linux-gnu", "imports", "-",
         "section #: the version need at offset 4294967296 runs past the end of the table (64 "
         "bytes)"},
        {"vernaux-loop", "powerpc-linux-gnu", "imports", "-",
         "section #: the chain of versions of the need at offset 0 loops back from offset 32 "
         "to offset 16"},
    };
    for (const auto &c : cases) {
        if (std::none_of(config.abis.begin(), config.abis.end(),
                         [&](const abi &a) { return a.prefix == c.prefix; })) {
            std::printf("no %s fixtures: %s not tested on them\n", c.prefix.c_str(),
                        c.mode.c_str());
            continue;
        }
        SCOPED_TRACE(c.mode + " of " + c.prefix + "-" + c.fixture);
        versioned_file f(broken_copy(c.mode, c.prefix + "-" + c.fixture, c.arg));
        try {
            f.versions();
            ADD_FAILURE() << "no error";
        } catch (const elf_error &e) {
            EXPECT_TRUE(like(message_text(e.parts()), c.message)) << message_text(e.parts());
        }
    }
}

// Extents and counts that disagree with the tables, as a dynamic segment
// can give them.  The loader reads no count of a chain: one that is not
// its length leaves every version as the linker's count does, and is told.
TEST(SymbolVersions, MalformedExtents)
{
    struct change {
        const char *what;
        void (*change)(version_tables &);
        const char *message;
    };
    const change miscounted[] = {
        {"one definition fewer", [](version_tables &t) { --*t.verdef_count; },
         "section #: the chain of version definitions has 3 entries, but its count is 2"},
        {"no definitions counted", [](version_tables &t) { t.verdef_count = 0; },
         "section #: the chain of version definitions has 3 entries, but its count is 0"},
        {"one need more", [](version_tables &t) { ++*t.verneed_count; },
         "section #: the chain of version needs has 2 entries, but its count is 3"},
        {"no needs counted", [](version_tables &t) { t.verneed_count = 0; },
         "section #: the chain of version needs has 2 entries, but its count is 0"},
        {"no definition count given", [](version_tables &t) { t.verdef_count.reset(); },
         "section #: the chain of version definitions has 3 entries, but its count is not given"},
        {"no need count given", [](version_tables &t) { t.verneed_count.reset(); },
         "section #: the chain of version needs has 2 entries, but its count is not given"},
    };
    for (const abi &a : config.abis) {
        for (const change &c : miscounted) {
            SCOPED_TRACE(a.prefix + ": " + c.what);
            const std::string name =
                fixture(a.prefix + (std::strstr(c.what, "need") ? "-imports" : "-versioned"));
            versioned_file f(name), as_linked(name);
            c.change(f.tables());
            const symbol_versions v = f.versions(), linked = as_linked.versions();
            EXPECT_EQ(v.records().size(), linked.records().size());
            for (std::size_t i = 1; i < f.symbols().size(); ++i)
                EXPECT_EQ(f.name(i, v), as_linked.name(i, linked)) << i;
            EXPECT_TRUE(linked.miscounted().empty());
            ASSERT_EQ(v.miscounted().size(), 1u);
            EXPECT_TRUE(like(message_text(v.miscounted()[0].parts()), c.message))
                << message_text(v.miscounted()[0].parts());
        }
    }
    const change cases[] = {
        {"versym one entry short", [](version_tables &t) { t.versym.size -= 2; },
         "section #: # version entries for # symbols"},
        {"versym outside the file",
         [](version_tables &t) { t.versym.offset = ~std::uint64_t{0} - 1; },
         "section # (offset 0x#, size #) is outside the file"},
        {"verdef outside the file", [](version_tables &t) { t.verdef.size = ~std::uint64_t{0}; },
         "section # (offset 0x#, size #) is outside the file"},
        {"strings cut before the last name ends", [](version_tables &t) { t.strings.size -= 1; },
         "section #: the version name at offset # runs off its end"},
        {"no strings", [](version_tables &t) { t.strings.size = 0; },
         "section #: the version name at offset # is outside it (0 bytes)"},
    };
    for (const abi &a : config.abis) {
        for (const change &c : cases) {
            SCOPED_TRACE(a.prefix + ": " + c.what);
            // The imports fixture has needs, the versioned one definitions.
            versioned_file f(
                fixture(a.prefix + (std::strstr(c.what, "need") ? "-imports" : "-versioned")));
            c.change(f.tables());
            try {
                f.versions();
                ADD_FAILURE() << "no error";
            } catch (const elf_error &e) {
                EXPECT_TRUE(like(message_text(e.parts()), c.message)) << message_text(e.parts());
            }
        }
    }
}

// Crafted tables, appended to a fixture's bytes.
struct crafted {
    std::vector<unsigned char> bytes;
    std::uint64_t table = 0; // offset of the appended table

    explicit crafted(const std::string &path)
    {
        input_file in(path);
        in.load();
        bytes.assign(in.data(), in.data() + in.size());
        bytes.resize((bytes.size() + 7) & ~std::size_t{7});
        table = bytes.size();
    }
    void put(std::uint64_t at, std::size_t width, std::uint64_t v) // little-endian
    {
        for (std::size_t i = 0; i < width; ++i)
            bytes[static_cast<std::size_t>(at) + i] = static_cast<unsigned char>(v >> (8 * i));
    }
};

// Versions of indexes far apart, each found by its index, and no other
// index found; of two definitions of one index, the last.
TEST(SymbolVersions, EachIndexFindsItsVersion)
{
    crafted c(fixture("bfd-versioned"));
    const std::uint16_t indexes[] = {2, 700, 0x7fff, 701, 700};
    constexpr std::size_t n = sizeof indexes / sizeof indexes[0];
    // The names, then a Verdef and its Verdaux for each index.
    const std::uint64_t defs = c.table + 16;
    c.bytes.resize(static_cast<std::size_t>(defs + 28 * n));
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint64_t at = defs + 28 * k;
        c.put(at, 2, 1);                       // vd_version
        c.put(at + 4, 2, indexes[k]);          // vd_ndx
        c.put(at + 6, 2, 1);                   // vd_cnt
        c.put(at + 12, 4, 20);                 // vd_aux
        c.put(at + 16, 4, k + 1 < n ? 28 : 0); // vd_next
        c.put(at + 20, 4, 2 * k);              // vda_name
    }
    for (std::size_t k = 0; k < n; ++k) // the names "a" to "e", each with its zero
        c.put(c.table + 2 * k, 2, 'a' + k);
    elf_file file(c.bytes.data(), c.bytes.size());
    version_tables t;
    t.verdef = {defs, 28 * n, 0, 0, region::section(9)};
    t.verdef_count = n;
    t.strings = {c.table, 2 * n, 0, 0, region::section(1)};
    const version_definitions d(file, t);
    const std::pair<std::uint16_t, const char *> found[] = {
        {2, "a"}, {700, "e"}, {0x7fff, "c"}, {701, "d"}};
    for (const auto &[index, name] : found) {
        ASSERT_NE(d.find(index), nullptr) << index;
        EXPECT_EQ(d.find(index)->name, name) << index;
        EXPECT_EQ(d.find(index)->index, index);
    }
    const std::uint16_t absent[] = {0, 1, 3, 255, 256, 699, 702, 0x7ffe};
    for (std::uint16_t index : absent)
        EXPECT_EQ(d.find(index), nullptr) << index;
}

// Needs whose chains of versions share records would cost a walk of the
// chain per need, quadratic in the table's size; linkers never share them.
TEST(SymbolVersions, SharedChainsAreRefused)
{
    crafted c(fixture("bfd-imports"));
    constexpr std::uint64_t needs = 1000, versions = 1000;
    c.bytes.resize(static_cast<std::size_t>(c.table + 16 * (needs + versions)));
    for (std::uint64_t k = 0; k < needs; ++k) {
        std::uint64_t at = c.table + 16 * k;
        c.put(at, 2, 1);                               // vn_version
        c.put(at + 2, 2, versions);                    // vn_cnt
        c.put(at + 8, 4, 16 * (needs - k));           // vn_aux: the one shared chain
        c.put(at + 12, 4, k + 1 < needs ? 16 : 0);    // vn_next
    }
    for (std::uint64_t k = 0; k < versions; ++k) {
        std::uint64_t at = c.table + 16 * (needs + k);
        c.put(at + 6, 2, 2 + k);                       // vna_other
        c.put(at + 12, 4, k + 1 < versions ? 16 : 0); // vna_next
    }
    elf_file file(c.bytes.data(), c.bytes.size());
    version_tables t;
    t.verneed = {c.table, 16 * (needs + versions), 0, 0, region::section(9)};
    t.verneed_count = needs;
    t.strings = {0, c.table, 0, 0, region::section(1)};
    try {
        symbol_versions v(file, t, 0);
        ADD_FAILURE() << "no error";
    } catch (const elf_error &e) {
        EXPECT_EQ(message_text(e.parts()),
                  "section 9: its chains hold more records than fit in its 32000 bytes");
    }
}

// Needs whose vn_cnt each disagree with their chains of versions: every
// version is read, as the loader reads them, and the first need is told,
// the others counted, whatever their number.
TEST(SymbolVersions, MiscountedNeedsAreToldOnce)
{
    const std::uint64_t counts[] = {1, 2, 1000};
    for (const std::uint64_t needs : counts) {
        SCOPED_TRACE(needs);
        crafted c(fixture("bfd-imports"));
        c.bytes.resize(static_cast<std::size_t>(c.table + 32 * needs));
        for (std::uint64_t k = 0; k < needs; ++k) {
            const std::uint64_t at = c.table + 32 * k;
            c.put(at, 2, 1);                              // vn_version
            c.put(at + 2, 2, 2);                          // vn_cnt, of a chain of 1
            c.put(at + 8, 4, 16);                         // vn_aux
            c.put(at + 12, 4, k + 1 < needs ? 32 : 0);    // vn_next
            c.put(at + 16 + 6, 2, 2 + k);                 // vna_other
        }
        elf_file file(c.bytes.data(), c.bytes.size());
        version_tables t;
        t.verneed = {c.table, 32 * needs, 0, 0, region::section(9)};
        t.verneed_count = needs;
        t.strings = {0, c.table, 0, 0, region::section(1)};
        const version_definitions d(file, t);
        for (std::uint64_t k = 0; k < needs; ++k)
            EXPECT_NE(d.find(static_cast<std::uint16_t>(2 + k)), nullptr) << k;
        ASSERT_EQ(d.miscounted().size(), 1u);
        const std::string others = needs == 1   ? ""
                                   : needs == 2 ? ", and so are the counts of 1 other need"
                                                : ", and so are the counts of " +
                                                      std::to_string(needs - 1) + " other needs";
        EXPECT_EQ(message_text(d.miscounted()[0].parts()),
                  "section 9: the chain of versions of the need at offset 0 has 1 entries, but its "
                  "count is 2" + others);
    }
}

TEST(VersionQuery, SplitAtTheFirstAt)
{
    struct {
        std::string query, name, version;
        bool default_only;
    } cases[] = {
        {"memcpy", "memcpy", "", false},
        {"memcpy@GLIBC_2.2.5", "memcpy", "GLIBC_2.2.5", false},
        {"memcpy@@GLIBC_2.14", "memcpy", "GLIBC_2.14", true},
        {"", "", "", false},
        {"@V1", "", "V1", false},
        {"x@@@V", "x", "@V", true},
        {"x@V@W", "x", "V@W", false},
    };
    for (const auto &c : cases) {
        version_query q;
        EXPECT_TRUE(parse_version_query(c.query, q)) << c.query;
        EXPECT_EQ(q.name, c.name) << c.query;
        EXPECT_EQ(q.version, c.version) << c.query;
        EXPECT_EQ(q.default_only, c.default_only) << c.query;
    }
    for (const char *bad : {"x@", "x@@", "@", "@@"}) {
        version_query q;
        EXPECT_FALSE(parse_version_query(bad, q)) << bad;
    }
}

// The rules nm -D and the loader show, on versions no linker writes.
TEST(VersionMatch, RulesBeyondTheFixtures)
{
    auto version = [](version_kind kind, std::uint16_t versym, const char *name) {
        symbol_version v;
        v.kind = kind;
        v.versym = versym;
        v.name = name;
        // A record gives the versions of index 2 and up, with the right hash.
        v.recorded = (versym & 0x7fff) > 1;
        v.record_name = name;
        v.hash = static_cast<std::uint32_t>(elf_hash(name));
        return v;
    };
    const symbol_version def_hidden = version(version_kind::definition, 0x8002, "V1"),
                         def = version(version_kind::definition, 2, "V1"),
                         need = version(version_kind::need, 2, "V1"),
                         hidden_global = version(version_kind::unversioned, 0x8001, ""),
                         no_table = version(version_kind::no_versions, 0, "");
    // nm: an undefined symbol at a definition's index, and a definition at
    // a need's, get one '@'; the hidden bit of index 1 means nothing.
    EXPECT_EQ(versioned_name("y", def, false), "y@V1");
    EXPECT_EQ(versioned_name("y", need, true), "y@V1");
    EXPECT_EQ(versioned_name("y", hidden_global, true), "y");
    EXPECT_EQ(versioned_name("V1", def_hidden, true), "V1");
    EXPECT_EQ(versioned_name("V1", need, false), "V1@V1");

    const symbol func{0, 0x1000, 8, 0x12, 0, 7}, undefined_with_value{0, 0x1000, 0, 0x12, 0, 0},
        undefined{0, 0, 0, 0x12, 0, 0},
        absolute_zero{0, 0, 0, 0x11, 0, 0xfff1}, tls_zero{0, 0, 4, 0x16, 0, 9};
    version_query plain, at_v1;
    parse_version_query("y", plain);
    parse_version_query("y@V1", at_v1);
    // On MIPS an undefined symbol is a lazy stub, whatever its value, but
    // for a PLT entry (STO_MIPS_PLT): the loader passes over the stub.
    const symbol mips_stub{0, 0x1000, 0, 0x12, 0, 0}, mips_plt{0, 0x1000, 0, 0x12, 8, 0};
    constexpr unsigned x86_64 = 62, mips = 8;
    const struct {
        const version_query &query;
        symbol s;
        symbol_version v;
        unsigned machine;
        version_verdict verdict;
    } rows[] = {
        {plain, func, hidden_global, x86_64, version_verdict::match},
        {at_v1, func, hidden_global, x86_64, version_verdict::unversioned},
        {at_v1, func, no_table, x86_64, version_verdict::match},
        {at_v1, func, need, x86_64, version_verdict::match},
        {plain, undefined_with_value, def, x86_64, version_verdict::default_version},
        {at_v1, undefined_with_value, need, x86_64, version_verdict::match},
        {plain, undefined, need, x86_64, version_verdict::imported},
        {plain, absolute_zero, def, x86_64, version_verdict::default_version},
        {at_v1, tls_zero, def_hidden, x86_64, version_verdict::match},
        {plain, mips_stub, no_table, mips, version_verdict::imported},
        {at_v1, mips_stub, need, mips, version_verdict::imported},
        {plain, mips_plt, no_table, mips, version_verdict::match},
        {at_v1, mips_plt, need, mips, version_verdict::match},
        {plain, func, def, mips, version_verdict::default_version},
    };
    for (const auto &r : rows)
        EXPECT_EQ(match_version(r.query, r.s, r.v, r.machine), r.verdict)
            << "row " << &r - rows;
    EXPECT_EQ(pass_reason(version_verdict::imported, undefined, no_table),
              "undefined here: imported");
    EXPECT_EQ(pass_reason(version_verdict::imported, undefined, def),
              "undefined here: imported, version V1");
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char *option) {
            std::size_t n = std::strlen(option);
            return arg.compare(0, n, option) == 0 ? arg.substr(n) : std::string();
        };
        if (!value("--fixtures=").empty()) {
            config.fixtures = value("--fixtures=");
        } else if (!value("--corrupt=").empty()) {
            config.corrupt = value("--corrupt=");
        } else if (!value("--oracle=").empty()) {
            config.oracle = value("--oracle=");
        } else if (!value("--abi=").empty()) {
            std::string fields = value("--abi=");
            std::size_t a = fields.find(','), b = fields.find(',', a + 1);
            config.abis.push_back(
                {fields.substr(0, a), fields.substr(a + 1, b - a - 1), fields.substr(b + 1)});
        } else {
            std::fprintf(stderr, "elfhash_version_tests: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}
