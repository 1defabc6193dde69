# SPDX-License-Identifier: MIT
# elfhash_check(TARGET [POST_BUILD | FIX]): check the symbol hash tables of
# the shared library or program TARGET builds with `elfhash --check -q`, so
# that a table through which a loader would miss a symbol is caught where it
# is made.  By default the check is a CTest test, elfhash_check_TARGET; with
# POST_BUILD it runs after each link of TARGET and fails the build.  With
# FIX, `elfhash --fix -q` repairs the tables right after each link instead
# (for a project that must keep a linker that writes them wrong, as lld 14
# and 16 write SysV tables), and fails the build only for a table it cannot
# fix in place.
#
# The command is elfhash::elfhash_command: the installed one after
# find_package(elfhash), the one built alongside with add_subdirectory or
# FetchContent (which needs ELFHASH_BUILD_TOOLS=ON there).
#
# Both forms run this very file as a script (the part just below): it runs
# the command and, when the check fails, says what to do.

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    # cmake -DELFHASH=COMMAND -DFILE=FILE -DTARGET=TARGET [-DKEEP=ON] [-DFIX=ON]
    #       -P elfhash_check.cmake
    # A failing POST_BUILD step makes the Makefile generators delete the
    # file just linked, so KEEP copies it beside itself first, for
    # inspection; a later sound link drops the stale copy.  FIX fixes the
    # tables rather than check them.  TARGET is named in the advice.
    set(kept "${FILE}.elfhash-failed")
    set(verb check)
    if(FIX)
        set(verb fix)
    endif()
    # The command's lines are shown as they come, and read for the advice.
    execute_process(COMMAND ${ELFHASH} --${verb} -q ${FILE} RESULT_VARIABLE status
        OUTPUT_VARIABLE out ECHO_OUTPUT_VARIABLE)
    if(status EQUAL 0)
        file(REMOVE "${kept}")
        return()
    endif()
    set(text "elfhash_check: ${FILE}: ")
    if(status EQUAL 1 AND FIX)
        string(APPEND text "a hash table a loader uses cannot be fixed in place")
    elseif(status EQUAL 1)
        string(APPEND text "a loader would not find every symbol through its hash tables")
    elseif(status EQUAL 3 AND FIX)
        string(APPEND text "elfhash fixed it, but a step after that failed (exit status 3)")
    else()
        string(APPEND text "elfhash could not ${verb} it (exit status ${status})")
    endif()
    if(KEEP)
        execute_process(COMMAND ${CMAKE_COMMAND} -E copy ${FILE} ${kept})
        string(APPEND text "; the file as linked is kept as ${kept}")
    endif()
    if(status EQUAL 1)
        # The kinds of the tables at fault, from their lines (-q prints only
        # those): each line starts with the file and the table, and a table
        # --fix fixed whole is no fault.
        set(faulty)
        string(LENGTH "${FILE}: " skip)
        string(REPLACE ";" "," lines "${out}")
        string(REPLACE "\n" ";" lines "${lines}")
        foreach(line IN LISTS lines)
            string(FIND "${line}" "${FILE}: " at)
            if(NOT at EQUAL 0)
                continue()
            endif()
            string(SUBSTRING "${line}" ${skip} -1 line)
            if(NOT line MATCHES "^(section [0-9]+ [(][^)]*(SysV|GNU|MIPS xhash)[)]|DT_(HASH|GNU_HASH|MIPS_XHASH) at 0x[0-9a-f]+): .*unreachable")
                continue()
            endif()
            set(kind gnu)
            if(CMAKE_MATCH_2 STREQUAL "SysV" OR CMAKE_MATCH_3 STREQUAL "HASH")
                set(kind sysv)
            endif()
            if(FIX AND NOT line MATCHES "cannot be fixed in place|still unreachable")
                continue()
            endif()
            list(APPEND faulty ${kind})
        endforeach()
        # The ways to sound tables, the one nearest to hand first: a repair
        # by the command itself after each link, where its dry run says it
        # would make every table sound (not where that is what failed).
        # A POST_BUILD step's file is gone (the Makefiles delete it), its
        # copy kept is not.
        set(remedies)
        set(fixable FALSE)
        if(NOT FIX)
            execute_process(COMMAND ${ELFHASH} --fix --dry-run -q ${FILE}
                OUTPUT_VARIABLE preview ERROR_QUIET)
            if(NOT preview MATCHES ": cannot be fixed in place: |, [0-9]+ still unreachable, ")
                set(fixable TRUE)
            endif()
        endif()
        if(fixable AND KEEP)
            list(APPEND remedies "fix it after each link with elfhash_check(${TARGET} FIX) in place "
                "of POST_BUILD (elfhash --fix --dry-run ${kept} shows what that changes)")
        elseif(fixable)
            list(APPEND remedies "fix it after each link with elfhash_check(${TARGET} FIX), or "
                "once with elfhash --fix ${FILE}")
        endif()
        list(JOIN remedies "" remedies)
        list(APPEND remedies
            "relink it with GNU ld, gold or mold (-fuse-ld=bfd, -fuse-ld=gold or -fuse-ld=mold)")
        # Without a SysV table, a loader searches the GNU one: the way out
        # only where the SysV table alone is at fault.
        list(FIND faulty sysv sysv_at)
        list(FIND faulty gnu gnu_at)
        if(sysv_at GREATER -1 AND gnu_at EQUAL -1)
            list(APPEND remedies "link it with -Wl,--hash-style=gnu, as only its SysV table is unsound")
        endif()
        list(JOIN remedies "; or " remedies)
        string(APPEND text ".\nWhat to do: ${remedies}.")
    endif()
    message(FATAL_ERROR "${text}")
endif()

function(elfhash_check target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "POST_BUILD;FIX" "" "")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "elfhash_check(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT TARGET ${target})
        message(FATAL_ERROR "elfhash_check(${target}): no such target")
    endif()
    # Only what the loader maps has dynamic hash tables.  An archive or an
    # object library is skipped, not refused, so that one project builds
    # with BUILD_SHARED_LIBS=OFF as with ON.
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC|OBJECT|INTERFACE)_LIBRARY$")
        string(TOLOWER "${CMAKE_MATCH_1}" kind)
        message(STATUS "elfhash_check(${target}): skipped, ${kind} libraries have no dynamic hash tables")
        return()
    elseif(NOT type MATCHES "^(SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
        message(FATAL_ERROR "elfhash_check(${target}): a ${type} target; "
            "only shared libraries, modules and programs have dynamic hash tables")
    endif()
    # A fix follows each link: it is a POST_BUILD step.
    if(arg_FIX)
        set(arg_POST_BUILD TRUE)
    endif()
    get_target_property(imported ${target} IMPORTED)
    if(arg_POST_BUILD AND imported)
        set(form POST_BUILD)
        if(arg_FIX)
            set(form FIX)
        endif()
        message(FATAL_ERROR "elfhash_check(${target} ${form}): an imported target is not "
            "linked here; check it as a test, without ${form}")
    endif()
    if(NOT TARGET elfhash::elfhash_command)
        message(FATAL_ERROR "elfhash_check(${target}): no elfhash command: install it (the "
            "Debian package elfhash), or set ELFHASH_BUILD_TOOLS=ON before adding elfhash's sources")
    endif()
    set(check ${CMAKE_COMMAND} -DELFHASH=$<TARGET_FILE:elfhash::elfhash_command>
        -DFILE=$<TARGET_FILE:${target}> -DTARGET=${target})
    if(arg_FIX)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${check} -DKEEP=ON -DFIX=ON -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
            COMMENT "Fixing the symbol hash tables of ${target}" VERBATIM)
    elseif(arg_POST_BUILD)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${check} -DKEEP=ON -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
            COMMENT "Checking the symbol hash tables of ${target}" VERBATIM)
    else()
        add_test(NAME elfhash_check_${target} COMMAND ${check} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
        # Whether the test can run is known only once the whole project is
        # read: enable_testing() may come after this call.
        cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [==[${CMAKE_SOURCE_DIR}]==]
            CALL _elfhash_check_testing_enabled [==[${target}]==] [==[${CMAKE_CURRENT_BINARY_DIR}]==])")
    endif()
endfunction()

# Without enable_testing() in the directory of the test and in each one
# above it, as it stood when the directory was added, CTest never sees the
# test, and `ctest` passes having run nothing.  The project is stopped
# rather than testing enabled behind its back: enabling it here would still
# miss a test below a directory added before, and whether a project has
# tests (and include(CTest)'s BUILD_TESTING and dashboard targets) is its
# own choice.  A project that turns BUILD_TESTING off has chosen: no test,
# no error.  (enable_testing() sets CMAKE_TESTING_ENABLED in the directory.)
function(_elfhash_check_testing_enabled target dir)
    if(DEFINED BUILD_TESTING AND NOT BUILD_TESTING)
        return()
    endif()
    set(at "${dir}")
    while(at)
        get_directory_property(enabled DIRECTORY "${at}" DEFINITION CMAKE_TESTING_ENABLED)
        if(NOT enabled)
            get_directory_property(source DIRECTORY "${at}" SOURCE_DIR)
            message(FATAL_ERROR "elfhash_check(${target}) made the test elfhash_check_${target}, "
                "but testing is not enabled in ${source}, so CTest would never run it. Call "
                "enable_testing() or include(CTest) near the top of the top-level CMakeLists.txt, "
                "before the directories with tests are added; or check ${target} after each "
                "link instead, with elfhash_check(${target} POST_BUILD).")
        endif()
        get_directory_property(at DIRECTORY "${at}" PARENT_DIRECTORY)
    endwhile()
endfunction()
