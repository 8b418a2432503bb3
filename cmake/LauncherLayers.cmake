# launcher_layer(<target> ROOTS <folders...> SOURCES <files...> LINKS <targets...>
#                [DEFINITIONS <definitions...>])
# Makes the target of one folder of the launcher's layers (DESIGN.md): a static library of
# SOURCES, or, while the folder has no source yet, an interface library, so that the
# layers above can name it before its first file arrives and it joins the build as soon
# as its glob finds one. Its public include roots are ROOTS, the folders of its own
# headers and nothing else; it links LINKS, which must lie below it, publicly, so that a
# header of a layer that it does not link does not build in it. DEFINITIONS are public
# compile definitions of its headers.
function(launcher_layer name)
  cmake_parse_arguments(L "" "" "ROOTS;SOURCES;LINKS;DEFINITIONS" ${ARGN})
  if(L_SOURCES)
    add_library(${name} STATIC ${L_SOURCES})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${L_ROOTS})
  target_link_libraries(${name} ${scope} ${L_LINKS})
  if(L_DEFINITIONS)
    target_compile_definitions(${name} ${scope} ${L_DEFINITIONS})
  endif()
endfunction()
