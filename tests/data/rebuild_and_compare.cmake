# Runs the data builder into a scratch folder and compares its data files
# with the ones the build made.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${BUILDER} --dat ${DAT_TOOL} --work ${WORK}/work --out ${WORK}/data
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the data builder failed: ${result}")
endif()
foreach(name main player exp music)
    file(SHA256 ${WORK}/data/${name}.dat again)
    file(SHA256 ${DATA}/${name}.dat built)
    if(NOT again STREQUAL built)
        message(FATAL_ERROR "${name}.dat differs between two builds")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
