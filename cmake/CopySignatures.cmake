# Puts the signature set the build ships into the engine's signatures folder, unless that
# folder, or the file there, is a link: a user who pointed it at another database folder
# (the system's, say) keeps that folder as it is. Nothing is ever written through a link.
#   cmake -DSOURCE=<signature file> -DDEST=<signatures folder> -P CopySignatures.cmake
get_filename_component(name ${SOURCE} NAME)
if(IS_SYMLINK ${DEST} OR IS_SYMLINK ${DEST}/${name})
  message(STATUS "signatures: ${DEST} is a link, left as it is")
  return()
endif()
file(MAKE_DIRECTORY ${DEST})
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SOURCE} ${DEST}/${name}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "signatures: cannot copy ${SOURCE} to ${DEST}")
endif()
