# Joins the form mailer's parts into the one mailer.cgi a web author uploads:
#   cmake -DSOURCE_DIR=DIR -DOUTPUT=FILE "-DAT_START=a.pl;b.pl" "-DON_DEMAND=c.pl;d.pl" -P assemble_mailer.cmake
# The parts compiled at every start lie in DIR/start and stand as they are; those compiled on
# first use lie in DIR/on_demand and follow
# __DATA__, where AUTOLOAD finds the part of a sub when it is first called and compiles it,
# with a #line that makes its warnings and errors name their line in the script.

function(read_part folder name out)
  file(READ ${SOURCE_DIR}/${folder}/${name} _text)
  string(REGEX MATCH "(^|\n)(__END__|__DATA__)(\r?\n|$)" _clash "${_text}")
  if(_clash)
    message(FATAL_ERROR "${name}: a line that would end the script early: ${CMAKE_MATCH_2}")
  endif()
  string(REGEX MATCH "(^|\n)## part " _clash "${_text}")
  if(_clash)
    message(FATAL_ERROR "${name}: a line starting with \"## part \", which marks where a part begins")
  endif()
  if(NOT _text MATCHES "\n$")
    message(FATAL_ERROR "${name}: the last line has no line end")
  endif()
  set(${out} "${_text}" PARENT_SCOPE)
endfunction()

set(_script "")
foreach(part IN LISTS AT_START)
  read_part(start ${part} _text)
  string(APPEND _script "${_text}\n")
endforeach()

# The glue counts its own lines: the first line after __DATA__ is __LINE__ + 9. Its text
# starts with a line end, so that every part's first line follows one.
string(APPEND _script
  "# --- Compiled on first use -----------------------------------------------------------------\n"
  "# The parts after __DATA__, which perl does not even read at start-up; the build writes them\n"
  "# there from their files, each after a line \"## part NAME LINES\". See AUTOLOAD above.\n"
  "sub on_demand_text {\n"
  "    my $first_line = __LINE__ + 9;\n"
  "    # Read into one string after a line end, with no copy of the whole text on the way.\n"
  "    my $code = \"\\n\";\n"
  "    1 while read DATA, $code, 65_536, length $code;\n"
  "    close DATA;\n"
  "    return ($code, $first_line - 1);\n"
  "}\n"
  "\n"
  "__DATA__\n")
# Each part's first line names the part and how many lines after __DATA__ come before it, by
# which AUTOLOAD numbers the part's lines without counting them.
set(_first TRUE)
set(_before 0)
foreach(part IN LISTS ON_DEMAND)
  read_part(on_demand ${part} _text)
  if(NOT _first)
    string(APPEND _script "\n")
    math(EXPR _before "${_before} + 1")
  endif()
  set(_first FALSE)
  string(APPEND _script "## part ${part} ${_before}\n${_text}")
  string(REGEX MATCHALL "\n" _line_ends "${_text}")
  list(LENGTH _line_ends _count)
  math(EXPR _before "${_before} + 1 + ${_count}")
endforeach()

# The last line, by which the script knows that it arrived whole: an upload cut off on the
# way loses it. data/mailer/start/on_demand.pl looks for it letter for letter.
string(APPEND _script "\n# --- End of the script: a copy without this line was cut short ---\n")

# Written only when it changed, so that what depends on it is not rebuilt for nothing.
set(_old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} _old)
endif()
if(NOT _old STREQUAL _script)
  file(WRITE ${OUTPUT} "${_script}")
endif()
