# Text descriptions compiled to the binary description format at build time.
#
# kor_compile_description_file(<xml file> <output file>)
#
#   Adds the build step that runs xmlc (Tools/xmlc) on <xml file> and writes
#   <output file>; it runs again when the text or xmlc changes. A refused
#   description fails the build with xmlc's messages; warnings are shown and the
#   build goes on. Relative paths are taken from the calling folder (the output
#   from its binary folder). Use it to embed descriptions together with other
#   resources in one kor_embed_resources table.
#
# kor_compile_description(<target> <xml file> <resource name> [TABLE <table>])
#
#   Compiles <xml file> as above into
#   <binary folder>/kor_descriptions/<table>/<resource name with every run of characters
#   other than letters and digits made one "_">.bin and embeds it in <target> under
#   exactly <resource name>, through kor_embed_resources
#   (cmake/KorResources.cmake), in a resource table of its own: <table>, by
#   default Description_ and the same mangled name ("SharedData.xml" ->
#   Description_SharedData_xml). The program then includes "<table>.h" and either
#   registers the table,
#     kor::CResourceReader::registerResources(kor::embedded::<table>::Table);
#   or lists its block in a table of its own. Call it from the folder that
#   defines <target>. The path of the compiled file is left in
#   KOR_DESCRIPTION_FILE in the caller's scope.

function(kor_compile_description_file xml output)
    get_filename_component(xml "${xml}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(output "${output}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    get_filename_component(folder "${output}" DIRECTORY)
    file(RELATIVE_PATH shown "${CMAKE_SOURCE_DIR}" "${xml}")
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND xmlc ${xml} ${output}
        DEPENDS xmlc ${xml}
        COMMENT "Compiling description ${shown}"
        VERBATIM)
endfunction()

function(kor_compile_description target xml name)
    if(NOT COMMAND kor_embed_resources)
        message(FATAL_ERROR "kor_compile_description(${target}): kor_embed_resources (cmake/KorResources.cmake) "
                            "must be included first")
    endif()
    cmake_parse_arguments(D "" "TABLE" "" ${ARGN})
    if(D_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "kor_compile_description(${target}): unexpected arguments ${D_UNPARSED_ARGUMENTS}")
    endif()
    string(REGEX REPLACE "[^A-Za-z0-9]+" "_" mangled "${name}")
    string(REGEX REPLACE "^_+" "" mangled "${mangled}")
    if(mangled STREQUAL "")
        message(FATAL_ERROR "kor_compile_description(${target}): resource name '${name}' holds no letter or digit")
    endif()
    set(table "${D_TABLE}")
    if(NOT table)
        set(table "Description_${mangled}")
    endif()
    # One file per table: two tables of one target may embed different
    # descriptions under the same resource name.
    set(output ${CMAKE_CURRENT_BINARY_DIR}/kor_descriptions/${table}/${mangled}.bin)
    kor_compile_description_file("${xml}" "${output}")
    kor_embed_resources(${target} TABLE ${table} RESOURCES "${name}" "${output}")
    set(KOR_DESCRIPTION_FILE "${output}" PARENT_SCOPE)
endfunction()
