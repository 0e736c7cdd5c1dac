# Joins the form mailer's parts into the one mailer.cgi a web author uploads:
#   cmake -DSOURCE_DIR=DIR -DOUTPUT=FILE "-DAT_START=a.pl;b.pl" "-DON_DEMAND=c.pl;d.pl" -P assemble_mailer.cmake
# The parts compiled at every start stand as they are; those compiled on first use go, as
# text, into the here-document of on_demand_code, which the first call of one of their subs
# compiles. The #line in front makes their warnings and errors name their line in the script.
set(_terminator VANTREL_ON_DEMAND_CODE)

function(read_part name out)
  file(READ ${SOURCE_DIR}/${name} _text)
  string(REGEX MATCH "(^|\n)(${_terminator}|__END__)(\r?\n|$)" _clash "${_text}")
  if(_clash)
    message(FATAL_ERROR "${name}: a line that would end the script early: ${CMAKE_MATCH_2}")
  endif()
  if(NOT _text MATCHES "\n$")
    message(FATAL_ERROR "${name}: the last line has no line end")
  endif()
  set(${out} "${_text}" PARENT_SCOPE)
endfunction()

set(_script "")
foreach(part IN LISTS AT_START)
  read_part(${part} _text)
  string(APPEND _script "${_text}\n")
endforeach()

string(APPEND _script
  "# --- Compiled on first use -----------------------------------------------------------------\n"
  "# Written by the build from the parts that follow; see AUTOLOAD above.\n"
  "sub on_demand_code {\n"
  "    return '#line ' . (__LINE__ + 1) . ' \"' . __FILE__ . qq{\"\\n} . <<'${_terminator}';\n")
set(_first TRUE)
foreach(part IN LISTS ON_DEMAND)
  read_part(${part} _text)
  if(NOT _first)
    string(APPEND _script "\n")
  endif()
  set(_first FALSE)
  string(APPEND _script "${_text}")
endforeach()
string(APPEND _script "\n1;\n${_terminator}\n}\n\n__END__\n")

# Written only when it changed, so that what depends on it is not rebuilt for nothing.
set(_old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} _old)
endif()
if(NOT _old STREQUAL _script)
  file(WRITE ${OUTPUT} "${_script}")
endif()
