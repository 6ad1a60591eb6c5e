# Joins the scripts named in a list file (one file name a line, relative to
# the list's folder) into one file, in the list's order, so a page can be
# written as several scripts yet served as one. Invoked with -DLIST=<file>
# -DOUT=<file>.
get_filename_component(dir ${LIST} DIRECTORY)
file(STRINGS ${LIST} names)
set(joined "")
foreach(name ${names})
  file(READ ${dir}/${name} text)
  string(APPEND joined "${text}")
endforeach()
file(WRITE ${OUT} "${joined}")
