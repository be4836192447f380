# Build helpers: embedding files into the program, globbed libraries.
# qv_embed(<target> SYMBOL <name> BASE_DIR <dir> FILES <relative paths...> [COMPRESS])
# Adds a generated source to <target> that defines, in namespace qv::embedded,
#   extern const std::span<const EmbeddedFile> <name>;
# with one entry per file keyed "/<relative path>". With COMPRESS the bytes are stored
# Brotli-compressed (quality 11); otherwise as they are.
set(QV_EMBED_GEN "${CMAKE_CURRENT_LIST_DIR}/EmbedGen.cmake")

function(qv_embed target)
  cmake_parse_arguments(E "COMPRESS" "SYMBOL;BASE_DIR" "FILES" ${ARGN})
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded_${E_SYMBOL}.cpp")
  set(deps)
  foreach(f IN LISTS E_FILES)
    list(APPEND deps "${E_BASE_DIR}/${f}")
  endforeach()
  set(compress 0)
  if(E_COMPRESS)
    set(compress 1)
  endif()
  string(REPLACE ";" "|" files_arg "${E_FILES}")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND "${CMAKE_COMMAND}" "-DOUT=${out}" "-DSYMBOL=${E_SYMBOL}" "-DBASE_DIR=${E_BASE_DIR}"
            "-DFILES=${files_arg}" "-DCOMPRESS=${compress}" "-DBROTLI=${BROTLI_EXECUTABLE}"
            -P "${QV_EMBED_GEN}"
    DEPENDS ${deps} "${QV_EMBED_GEN}"
    COMMENT "Embedding ${E_SYMBOL}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()

# qv_layer(<name> <PREFIX> [PRIVATE]): a static library of every .cpp in the current source folder,
# one layer of src/. Its headers are included as "<PREFIX>/<file>.h" (PREFIX is the folder's path
# under src/, e.g. "platform/gtk"). Each layer's include root holds links to its own headers and
# nothing else, so a file sees only the headers of the layers its target links to: an include that
# runs upward, or into a backend, does not compile. With PRIVATE the headers are the layer's own.
# FOLDERS names subfolders that belong to the layer itself (its feature folders, not backends):
# their sources join the library and their headers are included as "<PREFIX>/<folder>/<file>.h".
function(qv_layer name prefix)
  cmake_parse_arguments(L "PRIVATE" "" "FOLDERS" ${ARGN})
  set(folders .)
  list(APPEND folders ${L_FOLDERS})
  set(srcs)
  foreach(folder IN LISTS folders)
    file(GLOB folder_srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
    list(APPEND srcs ${folder_srcs})
  endforeach()
  if(NOT srcs)
    set(srcs "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
    file(WRITE "${srcs}" "")
  endif()
  add_library(${name} STATIC ${srcs})

  set(root "${PROJECT_BINARY_DIR}/layers/${name}")
  file(REMOVE_RECURSE "${root}")
  foreach(folder IN LISTS folders)
    file(MAKE_DIRECTORY "${root}/${prefix}/${folder}")
    file(GLOB headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h")
    foreach(header IN LISTS headers)
      get_filename_component(file_name "${header}" NAME)
      file(CREATE_LINK "${header}" "${root}/${prefix}/${folder}/${file_name}" SYMBOLIC)
    endforeach()
  endforeach()
  if(L_PRIVATE)
    target_include_directories(${name} PRIVATE "${root}")
  else()
    target_include_directories(${name} PUBLIC "${root}")
  endif()
endfunction()
