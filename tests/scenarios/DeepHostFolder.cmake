# Runs a scenario from a host folder far beyond the 260 characters of the Windows path limit.
# The folder that a path cut at that limit would name (one of the deep folder's own parents)
# holds the module and a double of the base library: a host or module that cuts its path loads
# those and writes its files there, one that does not loads nothing from there.
#   BASE: where the deep folder starts; VORLUA, MODULE, HVBASE: the programs of the deep folder;
#   DECOY_HVBASE: the double put into the cut folder; the rest as RunScenario.cmake takes it.
set(deep ${BASE})
set(index 0)
string(LENGTH "${deep}/vorlua" length)
while(length LESS 330)
  math(EXPR index "${index} + 1")
  set(deep "${deep}/level-${index}-of-a-host-folder-beyond-the-limit")
  string(LENGTH "${deep}/vorlua" length)
endwhile()
string(SUBSTRING "${deep}/vorlua" 0 259 cut)
string(FIND "${cut}" "/" slash REVERSE)
string(SUBSTRING "${cut}" 0 ${slash} decoy)

file(REMOVE_RECURSE ${BASE})
file(MAKE_DIRECTORY ${deep})
file(COPY ${VORLUA} ${MODULE} ${HVBASE} DESTINATION ${deep})
file(COPY ${MODULE} DESTINATION ${decoy})
file(COPY ${DECOY_HVBASE} DESTINATION ${decoy})
set(ENV{VOR_DECOY_FOLDER} ${decoy})
get_filename_component(host_name ${VORLUA} NAME)
set(HOST ${deep}/${host_name})
include(${CMAKE_CURRENT_LIST_DIR}/RunScenario.cmake)
file(REMOVE_RECURSE ${BASE})
