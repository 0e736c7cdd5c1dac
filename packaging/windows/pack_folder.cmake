# Lays out the Windows program folder in STAGE and zips it into ZIP (cmake -P, arguments as -D).
# The DLLs are the executable's and the plugins' imports, resolved in DLL_DIRS and the Qt
# prefix; an import found nowhere must be one of Windows' own.
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
file(COPY ${EXE} DESTINATION ${STAGE})
foreach(f IN LISTS DATA_FILES)
  file(COPY ${DATA_DIR}/${f} DESTINATION ${STAGE})
endforeach()
set(_plugins)
foreach(p IN LISTS QT_PLUGINS)
  get_filename_component(_dir ${p} DIRECTORY)
  file(COPY ${QT_PREFIX}/plugins/${p} DESTINATION ${STAGE}/${_dir})
  list(APPEND _plugins ${QT_PREFIX}/plugins/${p})
endforeach()

set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND ${OBJDUMP})
file(GET_RUNTIME_DEPENDENCIES
  EXECUTABLES ${EXE}
  MODULES ${_plugins}
  DIRECTORIES ${QT_PREFIX}/bin ${DLL_DIRS}
  PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
  RESOLVED_DEPENDENCIES_VAR _found
  UNRESOLVED_DEPENDENCIES_VAR _unfound)
foreach(dll IN LISTS _unfound)
  string(TOLOWER ${dll} _lower)
  if(NOT EXISTS ${SYSTEM_DLL_DIR}/${_lower})
    message(FATAL_ERROR "${dll} is imported but found neither beside the build nor in Windows")
  endif()
endforeach()
foreach(dll IN LISTS _found)
  file(COPY ${dll} DESTINATION ${STAGE})
endforeach()

get_filename_component(_parent ${STAGE} DIRECTORY)
get_filename_component(_top ${STAGE} NAME)
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${_top}
  WORKING_DIRECTORY ${_parent} RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "cannot write ${ZIP}")
endif()
