# Graphics data sets made from text at build time by gfxgen (Tools/gfxgen).
#
# kor_generate_graphics(<kind> OUTPUTS <file>... SOURCES <file>... [ARGS <arg>...])
#
#   Adds the build step "gfxgen <kind> <sources> <args> <output>" that makes the
#   <outputs> (absolute, or relative to the calling binary folder); <output> is the
#   one output for "brushes" and the outputs' folder otherwise. It runs again when a
#   source or gfxgen changes. A refused source fails the build with gfxgen's
#   "<source>:<line>: error:" message. Sources are relative to the calling folder.
#   Embed the outputs with kor_embed_resources (cmake/KorResources.cmake).
#
# KOR_GFXGEN names a gfxgen built by another configuration of the same sources
# (the release build's, <release>/Tools/gfxgen/gfxgen) to run instead of this
# build's own; the outputs are the same bytes. The sanitizer builds take it: their
# own gfxgen, instrumented, makes the brush set many times slower. That gfxgen is
# built first; this build's own is still built for the tools' tests.
set(KOR_GFXGEN "" CACHE FILEPATH "A gfxgen built elsewhere to make the graphics data sets (empty: this build's own)")
function(kor_generate_graphics kind)
    cmake_parse_arguments(G "" "" "OUTPUTS;SOURCES;ARGS" ${ARGN})
    if(NOT G_OUTPUTS OR NOT G_SOURCES OR G_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "kor_generate_graphics(${kind}): takes OUTPUTS <file>... SOURCES <file>... [ARGS ...]")
    endif()
    set(outputs "")
    foreach(output IN LISTS G_OUTPUTS)
        get_filename_component(output "${output}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
        list(APPEND outputs "${output}")
    endforeach()
    set(sources "")
    foreach(source IN LISTS G_SOURCES)
        get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        list(APPEND sources "${source}")
    endforeach()
    list(GET outputs 0 first)
    get_filename_component(folder "${first}" DIRECTORY)
    if(kind STREQUAL "brushes")
        set(target "${first}")
    else()
        set(target "${folder}")
    endif()
    list(GET sources 0 shown)
    file(RELATIVE_PATH shown "${CMAKE_SOURCE_DIR}" "${shown}")
    if(KOR_GFXGEN)
        set(gfxgen "${KOR_GFXGEN}")
    else()
        set(gfxgen gfxgen)
    endif()
    add_custom_command(
        OUTPUT ${outputs}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${gfxgen} ${kind} ${sources} ${G_ARGS} ${target}
        DEPENDS ${gfxgen} ${sources}
        COMMENT "Generating ${kind} from ${shown}"
        VERBATIM)
endfunction()
