# rgm_check_layer(lib): links every object of `lib` into a program together with only
# the libraries `lib` declares, so a call into a layer it does not name fails the build.
function(rgm_check_layer lib)
  add_executable(${lib}_layer_check EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/layer_check_main.cpp)
  target_link_libraries(${lib}_layer_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  add_dependencies(layer_checks ${lib}_layer_check)
endfunction()

# rgm_layer_root(dir lib...): the libraries of the layer in folder `dir` (say
# record_io/numeric) find headers only under an include root of the layer's own,
# build/layer_roots/<dir, / as _>, which holds nothing but a link to the folder. Its
# sources, and whoever links only the layer, then reach the headers of the folder and
# of the folders inside it; a header of a higher layer is not found, and the file does
# not build. Every header of the folder is compiled once under that root too
# (headers.cpp beside the link, in the first library), so that a header no source of
# the layer includes is held to the same rule.
function(rgm_layer_root dir)
  string(REPLACE "/" "_" stem ${dir})
  set(root ${CMAKE_BINARY_DIR}/layer_roots/${stem})
  get_filename_component(parent ${root}/${dir} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${dir} ${root}/${dir} SYMBOLIC)
  foreach(lib ${ARGN})
    target_include_directories(${lib} PUBLIC ${root})
  endforeach()

  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${dir}/*.h)
  set(text "// Every header of ${dir}, under the layer's own include root.\n")
  foreach(header ${headers})
    string(APPEND text "#include \"${header}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${root}/headers.cpp CONTENT "${text}")
  list(GET ARGN 0 first)
  target_sources(${first} PRIVATE ${root}/headers.cpp)
endfunction()
