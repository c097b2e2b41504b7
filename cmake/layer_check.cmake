# rgm_check_layer(lib): links every object of `lib` into a program together with only
# the libraries `lib` declares, so a call into a layer it does not name fails the build.
function(rgm_check_layer lib)
  add_executable(${lib}_layer_check EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/layer_check_main.cpp)
  target_link_libraries(${lib}_layer_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  add_dependencies(layer_checks ${lib}_layer_check)
endfunction()
