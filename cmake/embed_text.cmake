# Writes a C++ source holding text files as string constants, run at build time:
#   cmake -DOUT=<file.cpp> -DINPUTS="<a.glsl|b.glsl>" -DPREFIX=<symbol prefix> -P embed_text.cmake
# (inputs separated by "|"). Each input <dir>/<name>.<ext> becomes `extern const char <PREFIX><name>[]`, with its
# bytes written as hexadecimal so that any text survives unchanged.
string(REPLACE "|" ";" INPUTS "${INPUTS}")
set(body "// Generated from the files it embeds; do not edit.\n")
foreach(in ${INPUTS})
  get_filename_component(name ${in} NAME_WE)
  file(READ ${in} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," hex "${hex}")
  string(APPEND body "extern const char ${PREFIX}${name}[];\nconst char ${PREFIX}${name}[] = {${hex}0};\n")
endforeach()
if(EXISTS ${OUT})
  file(READ ${OUT} old)
  if(old STREQUAL body)
    return()
  endif()
endif()
file(WRITE ${OUT} "${body}")
