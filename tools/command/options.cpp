// SPDX-License-Identifier: MIT
#include "options.hpp"

#include "escape.hpp"
#include "input_file.hpp"
#include "text_lines.hpp"

#include <getopt.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace elfhash::cli {

// Turns the command line of elfhash into one options value, and holds the usage and help texts
// that describe it. Parsing has two stages: getopt_long hands over options and operands one at a
// time, their values checked as they come, and once all are read the combinations are checked and
// the mode is chosen. Every refusal is a usage_error thrown on the spot, so a caller gets either a
// consistent value or an exception. Parsing sets and reads getopt's global variables, so two
// threads must not parse at once. A new option needs its table entry, its case in the switch, its
// combination rules and its place in both texts.
const char usage_text[] =
    "usage: elfhash [--gnu] [--unicode=WHICH] [--format=FORMAT] [NAME...]\n"
    "       elfhash --check [--stats] [--quiet] [-r [--exclude=GLOB]...] [--format=FORMAT]\n"
    "               [-C] [--unicode=WHICH] [-j N] FILE...\n"
    "       elfhash --dump [--quiet] [-r [--exclude=GLOB]...] [--format=FORMAT] [-C]\n"
    "               [--unicode=WHICH] [-j N] FILE...\n"
    "       elfhash --lookup NAME[@VERSION|@@VERSION] [--lookup NAME...] [--quiet]\n"
    "               [-r [--exclude=GLOB]...] [--format=FORMAT] [-C] [--unicode=WHICH]\n"
    "               [-j N] FILE...\n"
    "       elfhash --fix [--dry-run] [--quiet] [-r [--exclude=GLOB]...] [--format=FORMAT]\n"
    "               [-C] [--unicode=WHICH] [-j N] FILE...\n";

// Nothing ties this text to the parser except the two assertions after it, so a changed option,
// default or limit has to be changed here by hand. The string is printed as it stands: "\\xHH" in
// the source shows as \xHH, and "\\\\" as two backslashes.
const char help_text[] =
    "Prints the ELF (System V ABI) hash of each NAME, as 7 hex digits, two\n"
    "spaces and the name; a name is cut after 4096 printed bytes and\n"
    "followed by its length, as in abc... (5000 bytes).  With no NAME, or for a\n"
    "NAME of -, it hashes each line of standard input (less a trailing carriage\n"
    "return) as it reads it, so that a line of any length takes the same memory.\n"
    "A zero byte ends the name that is hashed.  A NAME that is an ELF file or an\n"
    "ar archive is an error, which asks whether --check was meant (a name on\n"
    "standard input is hashed whatever it names).\n"
    "\n"
    "  --gnu          print the GNU hash (of SHT_GNU_HASH tables), as 8 hex\n"
    "                 digits, instead of the ELF hash\n"
    "  --check        check the symbol hash tables of each ELF FILE, SysV\n"
    "                 (DT_HASH) and GNU (DT_GNU_HASH), found through the dynamic\n"
    "                 segment as a loader finds them: each definition a lookup\n"
    "                 can return (by the loader's rule, elfhash(1)) must be found\n"
    "                 through each table, and the hashes of version names must\n"
    "                 be their names'\n"
    "  --stats        with --check, also show how long the chains are\n"
    "  --dump         check as --check does, and show each table's contents: its\n"
    "                 header, Bloom, bucket and chain words (and a MIPS xhash\n"
    "                 table's translation), the symbols of each bucket in the\n"
    "                 order a lookup meets them, and the buckets per chain length\n"
    "                 with the shares readelf --histogram gives\n"
    "  --lookup NAME  search each hash table of each FILE for NAME, as a loader does;\n"
    "                 may be given several times.  NAME alone asks what dlsym asks:\n"
    "                 an unversioned definition, or the default version (@@),\n"
    "                 never a hidden one (@).  NAME@VERSION asks what dlvsym asks:\n"
    "                 that version, hidden or not, by its name and its hash;\n"
    "                 NAME@@VERSION, its default one.\n"
    "                 Each line names the symbol found with its version, as in\n"
    "                 memcpy@@GLIBC_2.14, and the symbols of the name it passed\n"
    "                 over, with why.  Where a FILE has more than one table, a\n"
    "                 line after them says which one glibc's loader searches\n"
    "  --fix          rebuild, in its own bytes, each hash table of each FILE that\n"
    "                 a loader uses and that misses a symbol, and rewrite each\n"
    "                 needed version's hash that is not its name's where the\n"
    "                 file it is needed from, found as the loader finds it,\n"
    "                 defines the name, then check the result as --check\n"
    "                 would; the file is replaced by a fixed copy written beside\n"
    "                 it and flushed to disk first, keeping its mode, owner and\n"
    "                 extended attributes, so that it is the old file or the\n"
    "                 fixed one whatever happens.  A sound file is not written.\n"
    "                 A symbolic link's target is fixed; a file with other hard\n"
    "                 links, or read-only, is refused\n"
    "  -n, --dry-run  with --fix, say what would change, and write nothing; exit 1\n"
    "                 if a file would change\n"
    "  -q, --quiet    with --check, print only unsound tables (their summary and\n"
    "                 unreachable symbols; with --dump, their contents) and errors;\n"
    "                 with --lookup, only the tables that miss a NAME their symbol\n"
    "                 table defines; with --fix, only the tables that were wrong\n"
    "  -r, --recursive\n"
    "                 with --check, --lookup or --fix, also take the files in each\n"
    "                 directory FILE and below it, in bytewise order of their\n"
    "                 names; symbolic links to directories are not followed, and\n"
    "                 files there that are not ELF are skipped and counted, and\n"
    "                 split debug files, archives and core files counted apart\n"
    "  --exclude=GLOB with -r, pass over the files and directories whose path, or\n"
    "                 a part of it after a '/', matches GLOB, as grep -r does; may\n"
    "                 be given several times\n"
    "  --format=FORMAT\n"
    "                 text (the default), or json: JSON Lines, one object per\n"
    "                 name hashed, report, error and summary, all on standard\n"
    "                 output\n"
    "  --unicode=WHICH\n"
    "                 how the text shows the characters of names and file names\n"
    "                 beyond ASCII: locale (the default: as they are where the\n"
    "                 locale is one of UTF-8, else escaped), escape (\\xHH, the\n"
    "                 form --lookup takes back), hex (<0xc3a9>), or highlight\n"
    "                 (escaped, in red); control characters are escaped always\n"
    "  -C, --demangle show the C++ names of symbols as their source spells them\n"
    "  -j, --jobs=N   check N files at once (by default as many as the\n"
    "                 processors allow, up to 4)\n"
    "  -h, --help     show this help\n"
    "  -V, --version  show the version\n"
    "Short options combine: -qr is -q -r.  A long option may be cut short where\n"
    "no other begins so: --rec is --recursive.\n"
    "\n"
    "A FILE of - is standard input.  Standard input, pipes and devices are read\n"
    "up to 256 MiB; regular files are mapped (small ones read), whatever their\n"
    "size; a walk checks regular files alone.  A byte of a name that --unicode\n"
    "does not show is \\xHH, and a backslash \\\\; in --check and --lookup\n"
    "output names and versions are cut after 4096 printed bytes and\n"
    "followed by their length, as in \"abc...\"... (5000 bytes), and after 64\n"
    "where a table's report has printed them before (\"as above\").\n"
    "\n"
    "Each file is checked once, under the first name that reaches it, several at\n"
    "a time; the reports keep the order of the FILEs.  A walk (-r), or a run of\n"
    "more than one file, ends with a summary on standard error, --quiet or not,\n"
    "that counts the files checked; JSON always ends with one.  A split debug\n"
    "file (objcopy --only-keep-debug), an ar archive and a core file have\n"
    "nothing a loader reads: named, each says so (an archive, how many members\n"
    "it holds), and each is counted apart.\n"
    "\n"
    "Exit status:\n"
    "  0  every table checked is sound, including when a FILE has no hash table\n"
    "     at all; with --lookup, every table of every FILE finds every NAME; with\n"
    "     --fix, every table a loader uses is sound now, fixed or already, and\n"
    "     --check would exit 0 on the result\n"
    "  1  a symbol is unreachable through a table a loader uses, the section\n"
    "     headers disagree with the dynamic segment, a version's hash is not its\n"
    "     name's, a version is needed from a file no DT_NEEDED names, or the\n"
    "     dynamic segment names symbols but no hash table; with --lookup, a\n"
    "     table misses NAME, or a FILE has no table that finds it; with --fix, a\n"
    "     table a loader uses cannot be fixed in place, a version's hash is\n"
    "     left, or another finding remains\n"
    "  2  a FILE cannot be used (missing, not ELF, truncated, a table or symbol\n"
    "     that points outside the file or its section, a chain that loops or that\n"
    "     two buckets share, tables that overlap, versions without DT_VERSYM, too\n"
    "     large a stream, changed while it was being read, names or version\n"
    "     tables shared so much that checking them would cost more than the\n"
    "     file's work budget), a walk meets an entry it cannot read or one\n"
    "     swapped since it was listed, standard input cannot be read (it is\n"
    "     closed), output cannot be written, memory ran out, or the command\n"
    "     line is wrong; with --fix, a FILE cannot be replaced (not a regular\n"
    "     file, read-only, other hard links) or a write failed, and it is then\n"
    "     as it was\n"
    "With several FILEs every one is checked and the highest status wins.\n";

// Stops the build when the limit moves away from the "256 MiB" of the help: 256 << 20 is 268435456
// bytes. The assertion compares with its own number and does not read the text, so limit,
// assertion and help change together.
static_assert(stream_limit == std::size_t{256} << 20, "the help states the limit");
// The help gives this number twice, for hashed names and for --check and --lookup output. Its
// other cut, after 64 bytes, is not asserted here.
static_assert(name_print_limit == 4096, "the help states the limit");

// Splits one --lookup value into name, version and the "@@" flag: memcpy@@GLIBC_2.14 gives memcpy,
// GLIBC_2.14 and default_only set. The result holds strings of its own, so it outlives both the
// argument and the local copy.
lookup_query lookup_query_of(std::string_view given)
{
    // Unescaping comes before the split, so the parser sees the bytes that the escapes stand for;
    // the error messages below escape them again through printable().
    const std::string asked = unescaped(given);
    version_query q;
    if (!parse_version_query(asked, q))
        throw usage_error("no version after the '@' of '" + printable(asked) + "'");
    // A version with nothing before it, as in @GLIBC_2.14, is refused. An empty name is refused by
    // this test only when a version came with it.
    if (q.name.empty() && !q.version.empty())
        throw usage_error("no name before the '@' of '" + printable(asked) + "'");
    return {asked, std::string(q.name), std::string(q.version), q.default_only};
}

namespace {

// The options that have no letter, by number past every letter's.
enum long_only : int { opt_check = 256, opt_dump, opt_fix, opt_stats, opt_gnu, opt_lookup,
                       // Counting on from 256, these three are 262, 263 and 264. They can meet
                       // neither a letter nor the 1 that marks an operand, so one switch can tell
                       // all of them apart.
                       opt_exclude, opt_format, opt_unicode };

// getopt_long's table: a long option may be cut to any prefix that names it
// alone, as in --rec.
const ::option long_options[] = {
    {"check", no_argument, nullptr, opt_check},
    {"dump", no_argument, nullptr, opt_dump},
    {"fix", no_argument, nullptr, opt_fix},
    {"dry-run", no_argument, nullptr, 'n'},
    {"stats", no_argument, nullptr, opt_stats},
    {"quiet", no_argument, nullptr, 'q'},
    {"gnu", no_argument, nullptr, opt_gnu},
    {"lookup", required_argument, nullptr, opt_lookup},
    {"recursive", no_argument, nullptr, 'r'},
    {"exclude", required_argument, nullptr, opt_exclude},
    {"format", required_argument, nullptr, opt_format},
    {"unicode", required_argument, nullptr, opt_unicode},
    {"demangle", no_argument, nullptr, 'C'},
    {"jobs", required_argument, nullptr, 'j'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
// '-': operands come back in their place, as option 1, so that options may
// follow them whatever POSIXLY_CORRECT says; ':': a missing value is told
// apart from an unknown option.
const char short_options[] = "-:nqrCj:hV";

// Finds the table entry whose value is id, or null if there is none. It serves letters as well as
// long-only numbers, because each letter in short_options also has a long name in the table. The
// entry with a null name ends the search, so it must stay last.
const ::option *option_of(int id)
{
    for (const ::option *o = long_options; o->name; ++o)
        if (o->val == id)
            return o;
    return nullptr;
}

// What an option that needs a value says without one.
std::string missing_value(int id)
{
    // An option that requires a value needs its own case here, or its error falls back to the
    // general message, which does not name it.
    switch (id) {
    case opt_lookup: return "--lookup needs a NAME";
    case opt_exclude: return "--exclude needs a GLOB";
    case opt_format: return "--format needs text or json";
    case opt_unicode: return "--unicode needs locale, escape, hex or highlight";
    // Both -j and --jobs arrive as 'j', so either spelling gets the message with the long name.
    case 'j': return "--jobs needs a number of files";
    default: return "an option needs a value";
    }
}

// The refusal of what getopt_long did not take: `given` is the argument
// it was in.
std::string refusal_of(int id, std::string_view given)
{
    // A long option that takes no value, given one after '='.
    const ::option *o = id != 0 ? option_of(id) : nullptr;
    // For --dry-run=5 the id is 'n', whose entry takes no value, and the argument starts with
    // "--": the answer is "--dry-run takes no value". The name comes from the table, so a
    // shortened --dry=5 is reported under its full name.
    if (o && o->has_arg == no_argument && given.substr(0, 2) == "--")
        return "--" + std::string(o->name) + " takes no value";
    // A nonzero id left over is a letter that short_options lacks, as in -z. It may be any byte,
    // control characters included, hence printable().
    if (id != 0)
        return "unknown option '-" + printable(std::string(1, static_cast<char>(id))) + "'";
    // An unknown long option, or a prefix of more than one.
    const std::string_view name = given.substr(0, given.find('='));
    // The table is searched again by prefix, because getopt_long gives the same answer for an
    // unknown name and an ambiguous one. For --d, the "d" after the dashes begins dump, dry-run
    // and demangle, so n ends at 3 and matches reads "--dump, --dry-run, --demangle".
    std::string matches;
    std::size_t n = 0;
    for (const ::option *l = long_options; l->name; ++l)
        if (name.size() > 2 &&
            std::string_view(l->name).substr(0, name.size() - 2) == name.substr(2))
            matches += std::string(n++ ? ", --" : "--") + l->name;
    // Two or more matches make the name ambiguous; otherwise it is unknown, and neither message
    // repeats what followed the '='.
    if (n > 1)
        return "ambiguous option '" + printable(name) + "' (" + matches + ")";
    return "unknown option '" + printable(name) + "'";
}

// Reads the value of --jobs as a decimal number from 1 to 256 and throws for anything else. Since
// 0 is refused, a jobs of 0 in options can only mean that the option was not given.
std::size_t jobs_of(std::string_view text)
{
    constexpr std::size_t most = 256;
    // At most three characters, all digits: this shuts out signs, spaces and suffixes such as
    // "4x", which std::stoul would accept in part, and keeps the number at 999 or less, so the
    // conversion cannot overflow or throw.
    const bool digits = !text.empty() && text.size() <= 3 &&
                        text.find_first_not_of("0123456789") == std::string_view::npos;
    // Text that is not a short run of digits becomes 0 and so shares the range error below. "007"
    // gives 7, "300" fails as above 256, and "1000" fails by its length.
    const std::size_t n = digits ? std::stoul(std::string(text)) : 0;
    if (n == 0 || n > most)
        throw usage_error("--jobs wants a number of files from 1 to " + std::to_string(most) +
                          ", not '" + printable(text) + "'");
    return n;
}

// Maps the value of --unicode to a display. An empty result is not an error but the choice to
// follow the locale, the same as leaving the option out; an unknown word throws.
std::optional<unicode_display> unicode_of(std::string_view text)
{
    // "default" is taken as another word for "locale". Either one also undoes an earlier
    // --unicode=hex, since the caller overwrites the field each time.
    if (text == "locale" || text == "default")
        return std::nullopt;
    if (text == "escape")
        return unicode_display::escape;
    if (text == "hex")
        return unicode_display::hex;
    if (text == "highlight")
        return unicode_display::highlight;
    throw usage_error("unknown --unicode '" + printable(text) +
                      "' (locale, escape, hex or highlight)");
}

} // namespace

// Fills o while reading the arguments, then tests the combinations once everything is known, so
// the order of options on the command line does not matter to those tests.
options parse_options(int argc, const char *const *argv)
{
    options o;
    // The mode options are kept as separate flags until the end, so that two given together can be
    // refused instead of the later one winning silently.
    bool check = false, dump = false, lookup = false, fix = false, jobs = false;
    // getopt_long may reorder the pointers it is given, never the strings.
    std::vector<char *> args;
    // Copies the pointers only; the strings remain the caller's, and getopt_long's optarg points
    // into them.
    for (int i = 0; i < argc; ++i)
        args.push_back(const_cast<char *>(argv[i]));
    // Ends the copy with a null pointer, as argv itself ends. argc does not count it.
    args.push_back(nullptr);
    ::opterr = 0; // its messages are the command's own
    ::optind = 0; // from the start, as if never called
    // Ends at -1, which means that the arguments ran out or that "--" was met. Operands do not end
    // it, since they come back as 1.
    for (int id;
         (id = ::getopt_long(argc, args.data(), short_options, long_options, nullptr)) != -1;) {
        // optarg is null for an option without a value, and a string_view must not be built from a
        // null pointer, hence the empty string. For an operand it is the operand itself.
        const std::string_view value = ::optarg ? ::optarg : "";
        switch (id) {
        // A lone "-" also arrives here, as an operand, and is kept as it is for the modes that
        // read standard input.
        case 1: o.operands.emplace_back(value); break;
        case opt_check: check = true; break;
        case opt_dump: dump = true; break;
        case opt_fix: fix = true; break;
        case 'n': o.dry_run = true; break;
        case opt_stats: o.stats = true; break;
        case 'q': o.quiet = true; break;
        case opt_gnu: o.gnu = true; break;
        case opt_lookup:
            // Each --lookup adds a query, in the order given, and a malformed one throws at once,
            // before later arguments are read.
            o.queries.push_back(lookup_query_of(value));
            lookup = true;
            break;
        case 'r': o.recursive = true; break;
        case opt_exclude: o.excludes.emplace_back(value); break;
        case opt_format:
            // Given twice, the last --format wins. The comparison is exact, so "JSON" is refused.
            if (value == "text")
                o.format = output_format::text;
            else if (value == "json")
                o.format = output_format::json;
            else
                throw usage_error("unknown format '" + printable(value) + "' (text or json)");
            break;
        case opt_unicode: o.unicode = unicode_of(value); break;
        case 'C': o.demangle = true; break;
        case 'j':
            o.jobs = jobs_of(value);
            jobs = true;
            break;
        // Returns at once, past the checks on combinations: --check --gnu --help shows the help.
        // An error earlier on the line still comes first, as in --bogus --help.
        case 'h': o.mode = options::help; return o;
        case 'V': o.mode = options::version; return o;
        // The leading ':' in short_options, after the '-', makes getopt_long return ':' for a
        // missing value and leave the option's number in optopt.
        case ':': throw usage_error(missing_value(::optopt));
        // Whatever else comes back is a refusal. For a long option, optind has already moved past
        // the argument at fault, so it is the one before; operands are returned in place, so the
        // index fits argv as well as the copy. An option put in the table without a case above
        // would end here too.
        default: throw usage_error(refusal_of(::optopt, ::optind > 0 ? argv[::optind - 1] : ""));
        }
    }
    // After "--", everything is an operand.
    for (int i = ::optind; i < argc; ++i)
        o.operands.emplace_back(argv[i]);
    // True for each mode whose operands are files; false means that the operands are names to
    // hash. Most of the checks below rest on it.
    const bool files = check || dump || lookup || fix;
    // The first check that fails gives the message, so clashes between modes are reported before
    // options that do not suit a mode.
    if (check && lookup)
        throw usage_error("--check and --lookup do not go together");
    if (dump && (check || lookup || fix))
        throw usage_error("--dump goes with none of --check, --lookup and --fix");
    // --fix with --dump was refused just above. Past this point at most one of check, dump, lookup
    // and fix is true, which the two chains of conditions below rely on.
    if (fix && (check || lookup))
        throw usage_error("--fix goes with neither --check nor --lookup");
    // Tests check alone, so --stats is refused with --dump as well as in name mode.
    if (o.stats && !check)
        throw usage_error("--stats goes with --check");
    if (o.dry_run && !fix)
        throw usage_error("--dry-run goes with --fix");
    // Refuses --quiet in name mode: elfhash -q main ends here and does not hash main. --recursive,
    // --demangle and --jobs are held to the same rule below.
    if (o.quiet && !files)
        throw usage_error("--quiet goes with --check, --dump, --lookup or --fix");
    if (o.recursive && !files)
        throw usage_error("--recursive goes with --check, --dump, --lookup or --fix");
    // As --recursive has already been tied to a file mode, this ties --exclude to one too.
    if (!o.excludes.empty() && !o.recursive)
        throw usage_error("--exclude goes with --recursive");
    if (o.demangle && !files)
        throw usage_error("--demangle goes with --check, --dump, --lookup or --fix");
    if (jobs && !files)
        throw usage_error("--jobs goes with --check, --dump, --lookup or --fix");
    // The reverse of the rules above: --gnu chooses the hash printed for names, and is refused
    // with any of the four file modes, --dump included.
    if (o.gnu && files)
        throw usage_error("--gnu goes with names, not with --check, --lookup or --fix");
    // Only the file modes need an operand; with no mode option an empty list is valid. Exactly one
    // flag is set here, so the message names the option that was given.
    if (files && o.operands.empty())
        throw usage_error(std::string(check    ? "--check"
                                      : dump   ? "--dump"
                                      : lookup ? "--lookup"
                                               : "--fix") +
                          " needs at least one FILE");
    // Looks through all the operands, those after "--" included, and one "-" refuses the whole run
    // before any file is touched. Only the exact string counts: a file of that name can be given
    // as ./-.
    if (fix && std::find(o.operands.begin(), o.operands.end(), "-") != o.operands.end())
        throw usage_error("--fix replaces files, not standard input");
    // With at most one flag set, the order of these tests does not change the result. With none
    // set, the mode is hash_names.
    o.mode = check    ? options::check
             : dump   ? options::dump
             : lookup ? options::lookup
             : fix    ? options::fix
                      : options::hash_names;
    return o;
}

} // namespace elfhash::cli
