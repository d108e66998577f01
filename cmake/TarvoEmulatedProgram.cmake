# A cross build for another Linux runs its programs through CMAKE_CROSSCOMPILING_EMULATOR
# (qemu-user), and the machine runs none of them by itself. Each program then gets a host
# script, build/emulated/NAME, that runs it under the emulator with the script as its own
# name (argv[0]): a program that starts itself again (gtest's threadsafe death tests) or that
# a test starts (tarvo-cli, tarvo-sim) goes through the emulator too.
function(tarvo_emulated_script var target)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
  set(script ${CMAKE_BINARY_DIR}/emulated/${target})
  set(program $<TARGET_FILE:${target}>)
  # ctest names the program after the script (the emulator's way): dropped, it is given below.
  file(GENERATE OUTPUT ${script}
    CONTENT "#!/bin/sh\n[ \"\${1-}\" = \"${program}\" ] && shift\nexec ${emulator} -0 \"\$0\" ${program} \"\$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                     WORLD_READ WORLD_EXECUTE)
  set(${var} ${script} PARENT_SCOPE)
endfunction()

function(tarvo_is_emulated_linux var)
  if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR AND NOT WIN32)
    set(${var} TRUE PARENT_SCOPE)
  else()
    set(${var} FALSE PARENT_SCOPE)
  endif()
endfunction()

# tarvo_program_path(VAR TARGET): the path by which a test starts the program TARGET.
function(tarvo_program_path var target)
  tarvo_is_emulated_linux(emulated)
  if(emulated)
    tarvo_emulated_script(script ${target})
    set(${var} ${script} PARENT_SCOPE)
  else()
    set(${var} $<TARGET_FILE:${target}> PARENT_SCOPE)
  endif()
endfunction()

# tarvo_emulate_test_program(TARGET): ctest runs the test program TARGET through its script.
function(tarvo_emulate_test_program target)
  tarvo_is_emulated_linux(emulated)
  if(emulated)
    tarvo_emulated_script(script ${target})
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${script})
    # Its time bounds are widened (tests/common/TimeBound.h).
    target_compile_definitions(${target} PRIVATE TARVO_TESTS_EMULATED)
  endif()
endfunction()
