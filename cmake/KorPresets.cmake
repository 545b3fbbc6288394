# Preset banks and bank lists compiled from text at build time.
#
# kor_compile_presets(<source> <output> DESCRIPTION <compiled description>)
#
#   Adds the build step that runs presetc (Tools/presetc) on the text <source>
#   with the parameter definitions of <compiled description> (an output of
#   kor_compile_description_file) and writes <output>: the stored block, "abnk"
#   (a bank) or "alst" (a bank list), as the source's "format" says. It runs again
#   when the source, the description or presetc changes. A refused source fails
#   the build with presetc's "<source>:<line>: error:" message. Relative paths are
#   taken from the calling folder (the output and the description from its binary
#   folder). Embed the output with kor_embed_resources (cmake/KorResources.cmake).
function(kor_compile_presets source output)
    cmake_parse_arguments(P "" "DESCRIPTION" "" ${ARGN})
    if(NOT P_DESCRIPTION OR P_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "kor_compile_presets(${source}): takes <source> <output> DESCRIPTION <file>")
    endif()
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(output "${output}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    get_filename_component(description "${P_DESCRIPTION}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    get_filename_component(folder "${output}" DIRECTORY)
    file(RELATIVE_PATH shown "${CMAKE_SOURCE_DIR}" "${source}")
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND presetc ${description} ${source} ${output}
        DEPENDS presetc ${description} ${source}
        COMMENT "Compiling presets ${shown}"
        VERBATIM)
endfunction()
