# The Windows program folder, packed as Vantrel-<version>-win64.zip: vantrel.exe (a GUI
# program with the globe icon and a version resource), its publishing library, the run-time
# files, and the DLLs and Qt plugins they load, found from their imports.

# The globe as a Windows icon, drawn by the build's own icon drawer under the emulator.
set(_ico ${CMAKE_CURRENT_BINARY_DIR}/vantrel.ico)
add_custom_command(OUTPUT ${_ico}
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:vantrel_icons> --ico ${_ico} 16 24 32 48 64 128 256
  DEPENDS vantrel_icons
  COMMENT "Drawing the Windows icon")
add_custom_target(vantrel_ico DEPENDS ${_ico})

set(VANTREL_ICO ${_ico})
set(_rc ${CMAKE_CURRENT_BINARY_DIR}/vantrel.rc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vantrel.rc.in ${_rc} @ONLY)
set_source_files_properties(${_rc} PROPERTIES OBJECT_DEPENDS ${_ico})
target_sources(vantrel PRIVATE ${_rc})
add_dependencies(vantrel vantrel_ico)
set_target_properties(vantrel PROPERTIES WIN32_EXECUTABLE ON)

# What the folder needs from Qt besides the DLLs the program imports.
get_filename_component(_qt_prefix ${Qt6_DIR}/../../.. REALPATH)
set(VANTREL_QT_PLUGINS platforms/qwindows.dll styles/qwindowsvistastyle.dll)
# Windows' own DLLs are those Wine ships as built-ins.
set(VANTREL_SYSTEM_DLL_DIR /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
find_program(VANTREL_OBJDUMP ${MINGW_TRIPLET}-objdump REQUIRED)
find_program(VANTREL_STRIP ${MINGW_TRIPLET}-strip REQUIRED)

set(VANTREL_ZIP_NAME Vantrel-${PROJECT_VERSION}-win64)
set(VANTREL_ZIP ${CMAKE_BINARY_DIR}/${VANTREL_ZIP_NAME}.zip PARENT_SCOPE)
set(VANTREL_ZIP ${CMAKE_BINARY_DIR}/${VANTREL_ZIP_NAME}.zip)
add_custom_command(OUTPUT ${VANTREL_ZIP}
  COMMAND ${CMAKE_COMMAND}
    -DEXE=$<TARGET_FILE:vantrel>
    -DMODULES=$<TARGET_FILE:vantrel_publishing>
    -DDATA_DIR=${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
    "-DDATA_FILES=${VANTREL_DATA_FILES}"
    -DQT_PREFIX=${_qt_prefix}
    "-DQT_PLUGINS=${VANTREL_QT_PLUGINS}"
    "-DDLL_DIRS=${VANTREL_WINDOWS_DLL_DIRS}"
    -DSYSTEM_DLL_DIR=${VANTREL_SYSTEM_DLL_DIR}
    -DOBJDUMP=${VANTREL_OBJDUMP}
    -DSTRIP=${VANTREL_STRIP}
    -DSTAGE=${CMAKE_CURRENT_BINARY_DIR}/stage/${VANTREL_ZIP_NAME}
    -DZIP=${VANTREL_ZIP}
    -DLICENCES=${VANTREL_CURL_WIN}/licences
    -P ${CMAKE_CURRENT_LIST_DIR}/pack_folder.cmake
  DEPENDS vantrel vantrel_publishing vantrel_data ${CMAKE_CURRENT_LIST_DIR}/pack_folder.cmake
  COMMENT "Packing ${VANTREL_ZIP_NAME}.zip"
  VERBATIM)
add_custom_target(win_zip ALL DEPENDS ${VANTREL_ZIP})
