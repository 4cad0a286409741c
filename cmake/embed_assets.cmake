# Embeds every file of the built front end in the executable, Brotli-compressed.
# The file list is read at build time, so a new front-end build needs no re-configure.
function(orvane_embed_assets target dist_dir)
  set(out_dir "${CMAKE_BINARY_DIR}/embedded_assets")
  set(generated "${out_dir}/assets.S" "${out_dir}/asset_table.cpp")
  add_custom_target(${target}_generate
    COMMAND ${CMAKE_COMMAND}
      -DDIST_DIR=${dist_dir} -DOUT_DIR=${out_dir} -DBROTLI=${BROTLI_EXECUTABLE}
      -P ${CMAKE_SOURCE_DIR}/cmake/generate_assets.cmake
    BYPRODUCTS ${generated}
    COMMENT "Embedding the front end from ${dist_dir}"
    VERBATIM)
  add_library(${target} STATIC ${generated})
  add_dependencies(${target} ${target}_generate)
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/src")
endfunction()
