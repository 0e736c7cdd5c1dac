# The cross build for Windows: Wine runs the build's own Windows programs (the icon drawer,
# the tests) as CMake's emulator.
set(VANTREL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
get_filename_component(_cxx_dir ${CMAKE_CXX_COMPILER} DIRECTORY)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
  OUTPUT_VARIABLE _libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(_gcc_runtime_dir ${_libgcc} DIRECTORY)
# libcurl, libssh2 and libcrypto for Windows, built by scripts/build-windows.sh.
set(VANTREL_CURL_WIN "" CACHE PATH "The folder of libcurl, libssh2 and libcrypto built for Windows")
set(VANTREL_WINDOWS_DLL_DIRS
  ${Qt6_DIR}/../../../bin
  ${_gcc_runtime_dir}
  /usr/x86_64-w64-mingw32/lib)
if(VANTREL_CURL_WIN)
  list(APPEND VANTREL_WINDOWS_DLL_DIRS ${VANTREL_CURL_WIN}/bin)
endif()
set(_wine_path)
foreach(dir IN LISTS VANTREL_WINDOWS_DLL_DIRS)
  get_filename_component(dir ${dir} REALPATH)
  string(REPLACE "/" "\\" dir "${dir}")
  list(APPEND _wine_path "Z:${dir}")
endforeach()
list(JOIN _wine_path ";" VANTREL_WINE_PATH)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
