# kor_embed_resources(<target> TABLE <table> RESOURCES <name> <file> [<name> <file> ...])
#
# Embeds each <file> under the exact resource name <name> into <target>. The tool
# resembed (Tools/resembed) writes, at build time, <table>.cpp and <table>.h into
# the binary folder kor_resources/<table>, adds the source to <target> and puts the
# folder on <target>'s include path. The header declares, in namespace
# kor::embedded::<table>:
#   - one block per resource, `extern const unsigned char <symbol>[]`: the byte
#     count as a little-endian int32, then the file's bytes (written as string
#     literals, which compile quickly at megabytes); <symbol> is the name
#     with leading punctuation dropped and every other run of non-alphanumeric
#     characters turned into one underscore ("../../../Gfx/Palettes/Default.pal"
#     is Gfx_Palettes_Default_pal);
#   - `extern const kor::CResourceReader::CResourceEntry Table[]`: every block with
#     its resource name, in the order given here, ended by {nullptr, nullptr}.
# A program registers the whole table with
#   kor::CResourceReader::registerResources(kor::embedded::<table>::Table);
# or lists single blocks by address and name in a table of its own.
# <file> is relative to the calling folder unless absolute. Call this function from
# the folder that defines <target>. Names may not hold a tab, a line feed or ";".
function(kor_embed_resources target)
    cmake_parse_arguments(E "" "TABLE" "RESOURCES" ${ARGN})
    if(NOT E_TABLE OR NOT E_TABLE MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
        message(FATAL_ERROR "kor_embed_resources(${target}): TABLE must be a C++ identifier")
    endif()
    list(LENGTH E_RESOURCES count)
    math(EXPR odd "${count} % 2")
    if(count EQUAL 0 OR odd)
        message(FATAL_ERROR "kor_embed_resources(${target}): RESOURCES takes pairs of <name> <file>")
    endif()

    set(outdir ${CMAKE_CURRENT_BINARY_DIR}/kor_resources/${E_TABLE})
    set(manifest ${outdir}/${E_TABLE}.manifest)
    set(source ${outdir}/${E_TABLE}.cpp)
    set(header ${outdir}/${E_TABLE}.h)
    set(content "")
    set(files "")
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET E_RESOURCES ${i} name)
        list(GET E_RESOURCES ${j} file)
        if(name MATCHES "[\t\n]")
            message(FATAL_ERROR "kor_embed_resources(${target}): resource name '${name}' holds a tab or line feed")
        endif()
        get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        # A file that the build makes (kor_compile_description) exists only later.
        get_source_file_property(generated "${file}" GENERATED)
        if(NOT EXISTS "${file}" AND NOT generated)
            message(FATAL_ERROR "kor_embed_resources(${target}): ${file} does not exist")
        endif()
        string(APPEND content "${name}\t${file}\n")
        list(APPEND files "${file}")
    endforeach()

    # Rewritten only when the list changes, so the blocks are regenerated when a
    # file or the list changes and not otherwise.
    set(old "")
    if(EXISTS "${manifest}")
        file(READ "${manifest}" old)
    endif()
    if(NOT old STREQUAL content)
        file(WRITE "${manifest}" "${content}")
    endif()

    add_custom_command(
        OUTPUT ${source} ${header}
        COMMAND resembed ${manifest} ${E_TABLE} ${source} ${header}
        DEPENDS resembed ${manifest} ${files}
        COMMENT "Embedding resources of ${E_TABLE}"
        VERBATIM)
    target_sources(${target} PRIVATE ${source} ${header})
    target_include_directories(${target} PRIVATE ${outdir})
endfunction()
